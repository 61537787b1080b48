// The tag list of a CDX file, record writes kept in every tag, and each tag's own operations.

#include <unordered_set>

#include "cdx_internal.h"

namespace engine {

using namespace cdxdetail;

// ---------------------------------------------------------------------------
// Tags

void CdxFile::loadTags() {
    // Rebuilds the tag list only when it is marked stale. Each directory entry's record number is
    // the file offset of that tag's header, and its key is the tag's name.
    if (!tagsStale_) return;
    std::vector<std::pair<quint32, QString>> found;
    IndexEntry e;
    if (treeFirst(*dir_, false, &e)) {
        // Bounds the directory walk by file size: a file of N pages allows at most 64·N + 63
        // entries before the directory is reported as looping.
        quint64 guard = fileSize_ / kPageSize * 64 + 64;
        do {
            if (--guard == 0) corrupt("the tag directory loops");
            // Stored names are padded with blanks or NULs. Those are cut off here, so "NAME\0\0"
            // becomes "NAME".
            QByteArray name = e.key;
            while (!name.isEmpty() && (name.endsWith(' ') || name.endsWith('\0'))) name.chop(1);
            found.emplace_back(e.recno, QString::fromLatin1(name));
        } while (dir_->stepIn(e, true, &e));
    }
    // Sorting the pairs orders tags by header offset first, so tagAt's positions follow where the
    // headers lie in the file, not the order of the names.
    std::sort(found.begin(), found.end());
    std::vector<std::unique_ptr<CdxTag>> tags;
    for (const auto& f : found) {
        // A header must start on a page boundary, lie after the file's own header, and fit wholly
        // inside the file.
        if (f.first % kPageSize != 0 || f.first < quint32(kHeaderSize) ||
            quint64(f.first) + kHeaderSize > fileSize_)
            corrupt(QString("tag %1 has its header at offset %2, outside the file")
                        .arg(f.second)
                        .arg(f.first));
        std::unique_ptr<CdxTag> t;
        // An existing tag object whose header offset is unchanged is moved over, not rebuilt. Its
        // parsed expression, hints and pointers held by callers survive; tags that are gone are
        // destroyed when tags_ is replaced.
        for (auto& old : tags_)
            if (old && old->header_ == f.first) t = std::move(old);
        if (!t) t.reset(new CdxTag(this, f.first));
        t->name_ = f.second;
        // The header is read again even for a reused tag, because another process may have rebuilt
        // it.
        loadTagHeader(*t);
        tags.push_back(std::move(t));
    }
    tags_ = std::move(tags);
    tagsStale_ = false;
}

// Header layout as read here: root page at 0, key length at 12, option bits at 14, a descending
// flag at 502, and the key expression as NUL-terminated text starting at 512.
void CdxFile::loadTagHeader(CdxTag& t) {
    uchar h[kHeaderSize];
    readAt(t.header_, h, sizeof h);
    t.root_ = le32(h);
    // Tying the root to the current change counter lets rootOf skip rereading it until the counter
    // moves.
    t.rootCounter_ = counter_;
    t.rootDirty_ = false;
    int keyLen = le16(h + 12);
    // Keys longer than kMaxReadKeyLength would overrun the fixed buffer in stepIn, so such a
    // header is treated as corrupt.
    if (keyLen < 1 || keyLen > kMaxReadKeyLength)
        corrupt(QString("tag %1 has key length %2").arg(t.name_).arg(keyLen));
    const uchar* exprArea = h + 512;
    const uchar* end = static_cast<const uchar*>(std::memchr(exprArea, 0, 512));
    if (!end) corrupt(QString("tag %1 has an unterminated key expression").arg(t.name_));
    QString text = QString::fromLatin1(reinterpret_cast<const char*>(exprArea), int(end - exprArea));
    // The expression is parsed again only when its text or key length changed, or no parse exists.
    // Otherwise the earlier parse and problem_ are kept.
    if (t.exprText_ != text || t.keyLen_ != keyLen || !t.expr_) {
        t.exprText_ = text;
        t.keyLen_ = keyLen;
        t.expr_.reset();
        t.problem_.clear();
        t.type_ = KeyType::Character;
        try {
            t.expr_.reset(new KeyExpression(KeyExpression::parse(text, fields_)));
            t.type_ = t.expr_->type();
            // A length mismatch is recorded, not thrown: the tag still loads and can be read, but
            // expression() refuses it.
            if (t.expr_->length() != keyLen)
                t.problem_ = QString("its keys are %1 bytes long, its expression gives %2")
                                 .arg(keyLen)
                                 .arg(t.expr_->length());
        } catch (const AppError& e) {
            // A parse failure leaves expr_ empty and the type Character, so the tag stays listed
            // with its error text.
            t.problem_ = e.description;
        }
    }
    // The fill byte pads short keys in seek, stepIn and leafRun: a blank for character keys, a NUL
    // for other types.
    t.fill_ = t.type_ == KeyType::Character ? ' ' : '\0';
    // Each of these checks overwrites problem_, so only the last matching reason is reported.
    if (h[14] & kOptUnique) t.problem_ = "it keeps unique keys only";
    if (h[14] & kOptFor) t.problem_ = "it has a FOR condition";
    if (le16(h + 502) != 0) t.problem_ = "it is in descending order";
}

// Only the 4-byte root field is reread, and only when the change counter moved since the root was
// last taken.
quint32 CdxFile::rootOf(CdxTag& tag) {
    if (tag.rootCounter_ != counter_) {
        uchar b[4];
        readAt(tag.header_, b, 4);
        tag.root_ = le32(b);
        tag.rootCounter_ = counter_;
    }
    return tag.root_;
}

// A tag used by its own operations takes up its header as the file now has it: a
// tag rebuilt elsewhere may have another expression and key length.
void CdxFile::freshen(CdxTag& tag) {
    // The directory tag is left out, since its root is handled through the file header (see
    // setRoot).
    if (&tag != dir_.get() && tag.rootCounter_ != counter_) loadTagHeader(tag);
}

void CdxFile::setRoot(CdxTag& tag, quint32 page) {
    tag.root_ = page;
    tag.rootCounter_ = counter_;
    tag.rootDirty_ = true;
    // A new directory root also dirties the file header, which is where the directory's root is
    // stored.
    if (&tag == dir_.get()) headerDirty_ = true;
}

namespace {
// Tag names are compared as the bytes stored, ASCII letters in either case: other
// programs store names with bytes beyond ASCII, which a Unicode case mapping would
// change ("\xDF" upper-cases to "SS") and then never find.
bool sameTagName(const QString& stored, const QString& wanted) {
    if (stored.size() != wanted.size()) return false;
    for (int i = 0; i < stored.size(); ++i) {
        ushort a = stored[i].unicode(), b = wanted[i].unicode();
        if (a >= 'a' && a <= 'z') a = ushort(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = ushort(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}
}  // namespace

CdxTag* CdxFile::findTag(const QString& name) {
    // Only the first 10 characters count, so "CUSTOMERNAME" finds a tag stored as "CUSTOMERNA".
    const QString wanted = name.left(10);
    for (auto& t : tags_)
        if (sameTagName(t->name_, wanted)) return t.get();
    return nullptr;
}

QStringList CdxFile::tagNames() {
    // Each accessor takes a shared scope so that a stale list is reloaded under the lock. The
    // returned tags remain owned by tags_.
    Scope s(this, false);
    loadTags();
    QStringList names;
    for (auto& t : tags_) names << t->name_;
    return names;
}

int CdxFile::tagCount() {
    Scope s(this, false);
    loadTags();
    return int(tags_.size());
}

CdxTag* CdxFile::tagAt(int position) {
    Scope s(this, false);
    loadTags();
    // A position outside 0..count-1 yields null rather than an error.
    return position >= 0 && position < int(tags_.size()) ? tags_[size_t(position)].get() : nullptr;
}

CdxTag* CdxFile::tag(const QString& name) {
    Scope s(this, false);
    loadTags();
    return findTag(name);
}

void CdxFile::requireMaintainable(const CdxTag& t) const {
    if (!t.maintainable())
        throw AppError(KindExpression, kSubsystem, CdxUnmaintainable,
                       QString("Tag %1 cannot be kept up to date: %2").arg(t.name_, t.problem_), path_);
}

// A dry run under a shared lock: it evaluates every key the write would need, so an unmaintainable
// tag or an expression error shows up before any record is written. A null `before` means a new
// record, and every tag is evaluated.
void CdxFile::checkKeys(const char* before, const char* after) {
    Scope s(this, false);
    loadTags();
    QByteArray key;
    for (auto& t : tags_) {
        requireMaintainable(*t);
        if (before && t->expr_->sameKey(before, after)) continue;
        key.resize(t->keyLen_);
        t->expr_->evaluate(after, key.data());
    }
}

// Every key is computed before any tree is touched, so an evaluation error throws while nothing
// has changed. An error during the tree changes leaves the scope uncommitted, which discards them.
void CdxFile::updateRecord(quint32 recno, const char* before, const char* after) {
    Scope s(this, true);
    loadTags();
    struct Change {
        CdxTag* tag;
        QByteArray oldKey, newKey;
    };
    std::vector<Change> changes;
    for (auto& t : tags_) {
        requireMaintainable(*t);
        if (before && t->expr_->sameKey(before, after)) continue;
        // The new key buffer starts filled with blanks and then receives the evaluated key.
        Change c{t.get(), {}, QByteArray(t->keyLen_, ' ')};
        t->expr_->evaluate(after, c.newKey.data());
        if (before) {
            c.oldKey = QByteArray(t->keyLen_, ' ');
            t->expr_->evaluate(before, c.oldKey.data());
            // A tag whose evaluated key is the same for both versions of the record needs no tree
            // change.
            if (c.oldKey == c.newKey) continue;
        }
        changes.push_back(std::move(c));
    }
    for (const Change& c : changes) {
        // A null oldKey marks a new record, which gets an insertion only.
        if (!c.oldKey.isNull()) treeRemove(*c.tag, c.oldKey.constData(), recno);
        treeInsert(*c.tag, c.newKey.constData(), recno);
    }
    s.commit();
}

// ---------------------------------------------------------------------------
// CdxTag

KeyType CdxTag::keyType() const { return type_; }

const KeyExpression& CdxTag::expression() const {
    // Unusable when parsing failed or any problem was recorded.
    if (!expr_ || !problem_.isEmpty())
        throw AppError(KindExpression, kSubsystem, CdxUnmaintainable,
                       QString("Tag %1 cannot be used: %2").arg(name_, problem_), file_->path_);
    return *expr_;
}

bool CdxTag::first(IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return file_->treeFirst(*this, false, out);
}

bool CdxTag::last(IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return file_->treeFirst(*this, true, out);
}

// Compares only the first min(key length, sought length) bytes, so a shorter sought text finds the
// first key starting with it. With 10-byte keys, "SMI" matches "SMITH     ".
bool CdxTag::seek(const QByteArray& sought, IndexEntry* out, bool* found) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    const int len = keyLen_;
    const int n = std::min(len, int(sought.size()));
    // A sought text longer than the key matches only when the rest is blank.
    bool longer = false;
    // With 10-byte keys, "ABCDEFGHIJ  " still matches. "ABCDEFGHIJKL" makes every key that agrees
    // on its 10 bytes compare as below, so the search lands after them and found is false.
    for (int i = len; i < sought.size(); ++i)
        if (sought[i] != fill_) longer = true;
    auto cmp = [&](const char* k, quint32) {
        int c = std::memcmp(k, sought.constData(), size_t(n));
        if (c) return c;
        return longer ? -1 : 0;
    };
    CdxFile::Path path = file_->descend(*this, cmp);
    IndexEntry at;
    // The descent may stop past the end of a leaf. settle moves right to the first entry that
    // follows.
    bool ok = file_->settle(*this, path.back().node, path.back().idx, true, &at);
    if (found) *found = ok && cmp(at.key.constData(), at.recno) == 0;
    if (ok) *out = at;
    return ok;
}

bool CdxTag::stepIn(const IndexEntry& from, bool forward, IndexEntry* out) {
    // Every step must pass `from`. One that does not has followed a leaf linked back
    // to itself or to an earlier leaf, and a walk of such steps (goTop, then skip
    // until the end) would never end. `out` may be `from`: its place is kept aside.
    char fromKey[kMaxReadKeyLength];
    // Copied into a local buffer padded to keyLen_, because `out` may be `from` and is overwritten
    // by the step. keyLen_ never exceeds the buffer, since loadTagHeader rejects longer keys.
    const int given = std::min(int(from.key.size()), keyLen_);
    std::memcpy(fromKey, from.key.constData(), size_t(given));
    std::memset(fromKey + given, fill_, size_t(keyLen_ - given));
    const quint32 fromRecno = from.recno;
    if (!stepFrom(from, forward, out)) return false;
    const int c = compareEntry(out->key.constData(), out->recno, fromKey, fromRecno, keyLen_);
    // The result must lie strictly beyond `from` in the direction of the step; equal counts as a
    // loop.
    if (forward ? c <= 0 : c >= 0)
        file_->corrupt("the leaf pages of tag " + name_ + " loop or are out of order");
    return true;
}

bool CdxTag::stepFrom(const IndexEntry& from, bool forward, IndexEntry* out) {
    // The key is padded with the fill byte, or cut, to exactly keyLen_ bytes.
    QByteArray key = from.key.leftJustified(keyLen_, fill_, true);
    auto cmp = [&](const char* k, quint32 r) {
        return compareEntry(k, r, key.constData(), from.recno, keyLen_);
    };
    // A walk mostly steps from the entry it stood on last: its leaf is cached.
    if (cdxpage::Node* leaf = file_->cache_.find(hintLeaf_)) {
        // The hint is used only if the cached page still belongs to this tag, is a leaf, and still
        // holds `from` at the hinted index. Otherwise entries may have moved, and a descent is
        // made.
        if (leaf->owner == this && leaf->isLeaf() && hintIndex_ < leaf->count() &&
            cmp(leaf->key(hintIndex_), leaf->recnos[size_t(hintIndex_)]) == 0)
            return file_->settle(*this, leaf, hintIndex_ + (forward ? 1 : -1), forward, out);
    }
    CdxFile::Path path = file_->descend(*this, cmp);
    cdxpage::Node* leaf = path.back().node;
    int idx = path.back().idx;
    // The descent stops at the first entry not below `from`, so one step back is the previous
    // entry.
    if (!forward) return file_->settle(*this, leaf, idx - 1, false, out);
    // Forward, `from` itself is skipped when it is still there. If it was removed meanwhile, idx
    // already points at its successor.
    if (idx < leaf->count() && cmp(leaf->key(idx), leaf->recnos[size_t(idx)]) == 0) ++idx;
    return file_->settle(*this, leaf, idx, true, out);
}

bool CdxTag::next(const IndexEntry& from, IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return stepIn(from, true, out);
}

bool CdxTag::prev(const IndexEntry& from, IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return stepIn(from, false, out);
}

// Collects the next entry after `from` and every entry after it in the same leaf, in the walk's
// direction, and hands them to `read` while the lock is still held.
CdxWatch CdxTag::leafRun(const IndexEntry& from, bool forward, EntryRun* out,
                         const std::function<void(const EntryRun&)>& read) {
    out->clear();
    out->keyLength = keyLen_;
    // Before the lock: whatever this process writes or locks from here on is news
    // to the run.
    CdxWatch watch = file_->watchNow();
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    IndexEntry e;
    if (stepIn(from, forward, &e)) {
        // The step left its hint on the entry it found; the rest of that leaf follows.
        const cdxpage::Node* leaf = file_->cache_.find(hintLeaf_);
        const int step = forward ? 1 : -1;
        int i = hintIndex_ + step;
        // Forward from hint 10 in a leaf of 40 entries, i is 11 and room is 1 + 29. Backward from
        // hint 10, i is 9 and room is 1 + 10.
        const size_t room = 1 + size_t(leaf ? (forward ? leaf->count() - i : i + 1) : 0);
        out->keys.reserve(room * size_t(keyLen_));
        out->recnos.reserve(room);
        const int given = std::min(int(e.key.size()), keyLen_);
        out->keys.insert(out->keys.end(), e.key.constData(), e.key.constData() + given);
        out->keys.insert(out->keys.end(), size_t(keyLen_ - given), fill_);
        out->recnos.push_back(e.recno);
        for (; leaf && i >= 0 && i < leaf->count(); i += step) {
            const char* key = leaf->key(i);
            const quint32 recno = leaf->recnos[size_t(i)];
            // Each added entry must come strictly after the one before it in the run.
            const int c = compareEntry(key, recno, out->key(out->size() - 1), out->recnos.back(), keyLen_);
            if (forward ? c <= 0 : c >= 0)
                file_->corrupt("the leaf pages of tag " + name_ + " are out of order");
            out->keys.insert(out->keys.end(), key, key + keyLen_);
            out->recnos.push_back(recno);
        }
        // The next run steps on from the last entry of this one without a descent.
        hintIndex_ = i - step;
        read(*out);
    }
    // Taken after the scope's refresh, so the watch reflects the file as this run saw it.
    watch.counter = file_->counter_;
    return watch;
}

bool CdxTag::unchangedSince(CdxWatch* watch) { return file_->unchangedSince(watch); }

void CdxTag::insert(const QByteArray& key, quint32 recno) {
    CdxFile::Scope s(file_, true);
    file_->freshen(*this);
    // A key of the wrong length is an error here, while remove simply reports false.
    if (key.size() != keyLen_)
        throw AppError(KindArgument, kSubsystem, CdxKeyLength,
                       QString("A key of %1 bytes for tag %2 of %3-byte keys")
                           .arg(key.size())
                           .arg(name_)
                           .arg(keyLen_),
                       file_->path_);
    // An entry with the same key and record number already in the tree is left as it is.
    file_->treeInsert(*this, key.constData(), recno);
    s.commit();
}

bool CdxTag::remove(const QByteArray& key, quint32 recno) {
    CdxFile::Scope s(file_, true);
    file_->freshen(*this);
    // Returns before any change; the scope then discards nothing and writes nothing.
    if (key.size() != keyLen_) return false;
    bool removed = file_->treeRemove(*this, key.constData(), recno);
    s.commit();
    return removed;
}

void CdxTag::forEach(const std::function<bool(const IndexEntry&)>& visit) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    IndexEntry e;
    if (!file_->treeFirst(*this, false, &e)) return;
    // An entry takes at least one byte of its leaf (ours two), so more entries than
    // the file has bytes means the leaves loop.
    quint64 guard = file_->fileSize_ + 16;
    do {
        if (--guard == 0) file_->corrupt("the leaf pages of tag " + name_ + " loop");
        if (!visit(e)) return;
    } while (stepIn(e, true, &e));
}

// Gathers problems instead of stopping at the first one. A corrupt() inside the walk throws
// AppError, which is caught below and ends the check with its description added.
QStringList CdxTag::checkStructure() {
    QStringList problems;
    CdxFile::Scope s(file_, false);
    try {
        file_->freshen(*this);
        std::unordered_set<quint32> seen;
        std::vector<cdxpage::Node*> leaves;
        int leafDepth = -1;
        const int len = keyLen_;
        std::function<void(quint32, int, bool)> walk = [&](quint32 page, int depth, bool isRoot) {
            if (depth > kMaxDepth) file_->corrupt("tag " + name_ + " is deeper than any real tree");
            // A page met a second time is reported but not walked again, so a cycle cannot recurse
            // without end.
            if (!seen.insert(page).second) {
                problems << QString("page %1 is reached twice").arg(page);
                return;
            }
            cdxpage::Node* n = file_->node(*this, page);
            if (bool(n->isRoot()) != isRoot)
                problems << QString("page %1 has a wrong root mark").arg(page);
            if (!isRoot && n->count() == 0) problems << QString("page %1 is empty").arg(page);
            for (int i = 1; i < n->count(); ++i)
                if (compareEntry(n->key(i - 1), n->recnos[size_t(i) - 1], n->key(i),
                                 n->recnos[size_t(i)], len) >= 0)
                    problems << QString("page %1: entry %2 is out of order").arg(page).arg(i);
            if (n->isLeaf()) {
                // The first leaf reached sets the depth that every other leaf must share.
                if (leafDepth < 0) leafDepth = depth;
                if (depth != leafDepth)
                    problems << QString("leaf %1 lies at another depth").arg(page);
                leaves.push_back(n);
                return;
            }
            for (int i = 0; i < n->count(); ++i) {
                quint32 childPage = n->children[size_t(i)];
                walk(childPage, depth + 1, false);
                // The walk above has just loaded the child, so it is normally found in the cache;
                // if not, this check is skipped.
                cdxpage::Node* c = file_->cache_.find(childPage);
                if (!c) continue;
                // The child's greatest entry is the last entry of its last leaf.
                cdxpage::Node* m = c;
                // Follows last children through cached pages down to the rightmost leaf, at most
                // kMaxDepth steps.
                for (int guard = 0; !m->isLeaf() && m->count() > 0 && guard < kMaxDepth; ++guard) {
                    cdxpage::Node* mc = file_->cache_.find(m->children.back());
                    if (!mc) break;
                    m = mc;
                }
                if (m->isLeaf() && m->count() > 0 &&
                    compareEntry(n->key(i), n->recnos[size_t(i)], m->key(m->count() - 1),
                                 m->recnos.back(), len) != 0)
                    problems << QString("page %1: entry %2 is not its child's greatest")
                                    .arg(page)
                                    .arg(i);
            }
        };
        walk(file_->rootOf(*this), 0, true);
        // Leaves were collected left to right, so each one's expected links are its neighbours in
        // the vector, with kNoPage at both ends.
        for (size_t i = 0; i < leaves.size(); ++i) {
            quint32 left = i == 0 ? kNoPage : leaves[i - 1]->page;
            quint32 right = i + 1 == leaves.size() ? kNoPage : leaves[i + 1]->page;
            if (leaves[i]->left != left || leaves[i]->right != right)
                problems << QString("leaf %1 has wrong sibling links").arg(leaves[i]->page);
            if (i > 0 && leaves[i]->count() > 0 && leaves[i - 1]->count() > 0) {
                const cdxpage::Node* a = leaves[i - 1];
                const cdxpage::Node* b = leaves[i];
                if (compareEntry(a->key(a->count() - 1), a->recnos.back(), b->key(0), b->recnos[0],
                                 len) >= 0)
                    problems << QString("leaf %1 is out of order with the one before").arg(b->page);
            }
        }
    } catch (const AppError& e) {
        problems << e.description;
    }
    return problems;
}

}  // namespace engine
