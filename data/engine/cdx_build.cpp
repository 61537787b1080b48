// Building whole tags from the records of a table.


#include "cdx_internal.h"

namespace engine {

using namespace cdxdetail;

// Writes a whole tree for sorted entries at the end of the file: leaves filled to
// kBuiltLeafArea left to right, then each interior level over the one below, up to a
// single root.
void CdxFile::bulkLoad(CdxTag& tag, std::vector<char>& keys, std::vector<quint32>& recnos) {
    const int len = tag.keyLen_;
    const size_t count = recnos.size();
    const char fill = tag.fill_;

    // Leaf boundaries: entries [starts[k], starts[k+1]).
    std::vector<size_t> starts{0};
    {
        int stored = 0, prevTrail = 0;
        quint32 maxRecno = 0;
        size_t first = 0;
        for (size_t i = 0; i < count; ++i) {
            const char* k = keys.data() + i * size_t(len);
            int dup = i == first ? 0 : dupOf(k - len, prevTrail, k, len);
            int trail = std::min(trailOf(k, len, fill), len - dup);
            quint32 m = std::max(maxRecno, recnos[i]);
            int n = int(i - first) + 1;
            if (n > 1 && n * leafShape(len, m).bytes + stored + (len - dup - trail) > kBuiltLeafArea) {
                starts.push_back(i);
                first = i;
                stored = 0;
                m = recnos[i];
                dup = 0;
                trail = trailOf(k, len, fill);
            }
            stored += len - dup - trail;
            prevTrail = trail;
            maxRecno = m;
        }
    }
    starts.push_back(count);
    size_t leaves = std::max<size_t>(1, starts.size() - 1);

    // Upper levels hold at most a quarter of the leaves' number of pages (>= 4 per page).
    if (fileSize_ + (leaves + leaves / 2 + 8) * kPageSize > 0xFFFFFFFFull)
        throw AppError(KindWrite, kSubsystem, CdxFull, "The index file would pass 4 GB", path_);
    std::vector<uchar> buffer;
    auto flushBuffer = [&]() {
        writeAt(fileSize_, buffer.data(), buffer.size());
        fileSize_ += buffer.size();
        buffer.clear();
    };

    // One level of pages; `entries` of the level above are collected as we go.
    struct Up {
        std::vector<char> keys;
        std::vector<quint32> recnos, children;
    };
    Up up;
    auto writeLevel = [&](size_t pages, bool leafLevel, const auto& fillNode) {
        quint32 first = quint32(fileSize_);
        Up next;
        for (size_t k = 0; k < pages; ++k) {
            Node n;
            n.keyLen = len;
            n.attr = leafLevel ? 2 : 0;
            if (pages == 1) n.attr |= 1;
            n.page = first + quint32(k * kPageSize);
            n.left = k == 0 ? kNoPage : n.page - kPageSize;
            n.right = k + 1 == pages ? kNoPage : n.page + kPageSize;
            fillNode(k, n);
            buffer.resize(buffer.size() + kPageSize);
            if (!cdxpage::encode(n, fill, buffer.data() + buffer.size() - kPageSize))
                corrupt("a built page overflowed");
            if (n.count() > 0) {
                next.keys.insert(next.keys.end(), n.key(n.count() - 1), n.key(n.count() - 1) + len);
                next.recnos.push_back(n.recnos.back());
                next.children.push_back(n.page);
            }
            if (buffer.size() >= (size_t(1) << 20)) flushBuffer();
        }
        flushBuffer();
        up = std::move(next);
        return first;
    };

    quint32 root = writeLevel(leaves, true, [&](size_t k, Node& n) {
        if (count == 0) return;
        size_t a = starts[k], b = starts[k + 1];
        n.keys.assign(keys.begin() + std::ptrdiff_t(a * size_t(len)),
                      keys.begin() + std::ptrdiff_t(b * size_t(len)));
        n.recnos.assign(recnos.begin() + std::ptrdiff_t(a), recnos.begin() + std::ptrdiff_t(b));
    });
    std::vector<char>().swap(keys);
    std::vector<quint32>().swap(recnos);
    const size_t cap = size_t(cdxpage::interiorCapacity(len));
    while (up.recnos.size() > 1) {
        Up below = std::move(up);
        size_t entries = below.recnos.size();
        size_t pages = (entries + cap - 1) / cap;
        // Spread entries evenly so the last page is not left nearly empty.
        size_t per = (entries + pages - 1) / pages;
        root = writeLevel(pages, false, [&](size_t k, Node& n) {
            size_t a = k * per, b = std::min(entries, a + per);
            n.keys.assign(below.keys.begin() + std::ptrdiff_t(a * size_t(len)),
                          below.keys.begin() + std::ptrdiff_t(b * size_t(len)));
            n.recnos.assign(below.recnos.begin() + std::ptrdiff_t(a),
                            below.recnos.begin() + std::ptrdiff_t(b));
            n.children.assign(below.children.begin() + std::ptrdiff_t(a),
                              below.children.begin() + std::ptrdiff_t(b));
        });
    }
    setRoot(tag, root);
}

// ---------------------------------------------------------------------------
// Building tags from the records

CdxTag* CdxFile::createTag(const QString& name, const QString& expression,
                           const RecordSource& records) {
    createTags({TagDefinition{name, expression}}, records);
    return tag(name);
}

// One tag of a build: its definition and, while they are held, its sorted keys.
struct CdxFile::TagBuild {
    QString stored;
    KeyExpression expr;
    std::vector<char> keys;
    std::vector<quint32> recnos;
    bool held = false;   // its keys are gathered in this pass
    bool built = false;
};

namespace {

// Sorts one tag's gathered keys as (first eight key bytes, position) pairs, which
// settle most comparisons without reaching into the keys; the order found is then
// applied to the keys in place, so that a tag's keys are never held twice.
void sortKeys(std::vector<char>& keys, std::vector<quint32>& recnos, size_t len,
              std::vector<char>& scratch) {
    const size_t count = recnos.size();
    char* k = keys.data();
    quint32* r = recnos.data();
    struct Sortable {
        quint64 prefix;
        quint32 at;
    };
    std::vector<Sortable> order(count);
    const size_t head = std::min<size_t>(8, len);
    for (size_t i = 0; i < count; ++i) {
        uchar bytes[8] = {};
        std::memcpy(bytes, k + i * len, head);
        quint64 v = 0;
        for (uchar c : bytes) v = (v << 8) | c;
        order[i] = Sortable{v, quint32(i)};
    }
    std::sort(order.begin(), order.end(), [&](const Sortable& x, const Sortable& y) {
        if (x.prefix != y.prefix) return x.prefix < y.prefix;
        if (len > 8) {
            int c = std::memcmp(k + size_t(x.at) * len + 8, k + size_t(y.at) * len + 8, len - 8);
            if (c) return c < 0;
        }
        return r[x.at] < r[y.at];
    });
    for (size_t i = 0; i < count; ++i) {
        if (order[i].at == i) continue;
        std::memcpy(scratch.data(), k + i * len, len);
        const quint32 firstRecno = r[i];
        size_t j = i;
        for (;;) {
            const size_t from = order[j].at;
            order[j].at = quint32(j);
            if (from == i) {
                std::memcpy(k + j * len, scratch.data(), len);
                r[j] = firstRecno;
                break;
            }
            std::memcpy(k + j * len, k + from * len, len);
            r[j] = r[from];
            j = from;
        }
    }
}

}  // namespace

// Names checked and stored upper case, expressions parsed: a refusal here changes
// nothing.
bool isTagName(const QString& name) {
    bool valid = !name.isEmpty() && (name[0].isLetter() || name[0] == '_');
    for (QChar c : name) valid = valid && c.unicode() < 128 && (c.isLetterOrNumber() || c == '_');
    return valid;
}

std::vector<CdxFile::TagBuild> CdxFile::parseDefinitions(const QVector<TagDefinition>& defs) const {
    std::vector<TagBuild> builds;
    for (const TagDefinition& d : defs) {
        const QString stored = d.name.toUpper().left(10);
        if (!isTagName(stored))
            throw AppError(KindArgument, kSubsystem, CdxTagName,
                           QString("\"%1\" is not a tag name").arg(d.name), path_);
        for (const TagBuild& b : builds)
            if (b.stored == stored)
                throw AppError(KindArgument, kSubsystem, CdxTagName,
                               QString("Tag %1 is given twice").arg(stored), path_);
        builds.push_back(TagBuild{stored, KeyExpression::parse(d.expression, fields_), {}, {}, false, false});
    }
    return builds;
}

// One pass over the records: gathers and sorts the keys of every tag not yet built,
// as many as fit buildBudget_; the tags left out wait for a later pass. `checkAll`
// computes the keys of those tags all the same, so that a record that cannot be
// keyed refuses the build before anything changes. `*recordCount`, when not 0,
// sizes the key arrays; it is set to the records seen.
void CdxFile::gatherKeys(std::vector<TagBuild>& builds, const RecordSource& records,
                         bool checkAll, size_t* recordCount) {
    std::vector<char> scratch(static_cast<size_t>(kMaxReadKeyLength));
    for (TagBuild& b : builds) {
        b.held = !b.built;
        if (b.held && *recordCount > 0) {
            b.keys.reserve(*recordCount * size_t(b.expr.length()));
            b.recnos.reserve(*recordCount);
        }
    }
    size_t seen = 0;
    records([&](quint32 recno, const char* record) {
        ++seen;
        size_t bytes = 0;
        TagBuild* lastHeld = nullptr;
        int held = 0;
        for (TagBuild& b : builds) {
            if (b.held) {
                size_t at = b.keys.size();
                b.keys.resize(at + size_t(b.expr.length()));
                b.expr.evaluate(record, b.keys.data() + at);
                b.recnos.push_back(recno);
                bytes += b.keys.capacity() + b.recnos.capacity() * sizeof(quint32);
                lastHeld = &b;
                ++held;
            } else if (checkAll && !b.built) {
                b.expr.evaluate(record, scratch.data());
            }
        }
        if (bytes > buildBudget_ && held > 1) {
            // The last tag held waits for a later pass.
            lastHeld->held = false;
            std::vector<char>().swap(lastHeld->keys);
            std::vector<quint32>().swap(lastHeld->recnos);
        }
    });
    *recordCount = seen;
    for (TagBuild& b : builds)
        if (b.held) sortKeys(b.keys, b.recnos, size_t(b.expr.length()), scratch);
}

// The tag a build goes into: the tag of that name with its tree freed, or a new one
// whose header is placed at the end of the file and entered in the directory.
CdxTag* CdxFile::placeTag(const TagBuild& b) {
    CdxTag* t = findTag(b.stored);
    if (t) {
        freeTree(*t);
    } else {
        quint32 header = quint32(fileSize_);
        if (fileSize_ + kHeaderSize > 0xFFFFFFFFull)
            throw AppError(KindWrite, kSubsystem, CdxFull, "The index file is full (4 GB)", path_);
        fileSize_ += kHeaderSize;
        QByteArray dirKey = b.stored.toLatin1().leftJustified(dir_->keyLen_, ' ', true);
        treeInsert(*dir_, dirKey.constData(), header);
        tags_.emplace_back(new CdxTag(this, header));
        t = tags_.back().get();
        t->name_ = b.stored;
    }
    t->exprText_ = b.expr.text();
    t->keyLen_ = b.expr.length();
    t->type_ = b.expr.type();
    t->fill_ = t->type_ == KeyType::Character ? ' ' : '\0';
    t->problem_.clear();
    t->expr_.reset(new KeyExpression(b.expr));
    return t;
}

// The header is written at once: a new one lies beyond what any other process has
// read, and a replaced one changes only under this lock with the counter moving on
// at commit.
void CdxFile::writeTagHeader(const CdxTag& t) {
    uchar h[kHeaderSize] = {};
    putLe32(h, t.root_);
    putLe16(h + 12, quint32(t.keyLen_));
    h[14] = kOptCompact | kOptCompound;
    h[15] = 1;
    QByteArray text = t.exprText_.toLatin1();
    putLe16(h + 504, quint32(text.size() + 2));
    putLe16(h + 506, 1);
    putLe16(h + 510, quint32(text.size() + 1));
    std::memcpy(h + 512, text.constData(), size_t(text.size()));
    writeAt(t.header_, h, sizeof h);
}

void CdxFile::createTags(const QVector<TagDefinition>& defs, const RecordSource& records,
                         size_t expectedRecords) {
    std::vector<TagBuild> builds = parseDefinitions(defs);
    if (builds.empty()) return;
    size_t recordCount = expectedRecords;  // else known after the first pass
    gatherKeys(builds, records, true, &recordCount);

    Scope s(this, true);
    loadTags();
    // Built pages and tag headers reach the file before the commit, so the counter
    // moves on first: a build that fails half-way must still make the others drop
    // the pages they hold.
    if (!soleUser_) {
        headerDirty_ = true;
        writeDirty();
    }
    for (TagBuild& b : builds) {
        if (!b.held) gatherKeys(builds, records, false, &recordCount);
        b.built = true;
        CdxTag* t = placeTag(b);
        bulkLoad(*t, b.keys, b.recnos);
        writeTagHeader(*t);
    }
    s.commit();
}

}  // namespace engine
