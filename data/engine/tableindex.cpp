#include "tableindex.h"

#include "bytes.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codepage.h"
#include "error.h"
#include "fileio.h"
#include "locks.h"
#include "newfile.h"

namespace engine {

namespace {
const char* const kSubsystem = "CDX";

QString canonical(const QString& path) {
    QFileInfo fi(path);
    QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// The index file a name given by a caller stands for: ".cdx" added when the name has
// no extension; looked for as given, beside the table, then along the search path,
// without regard to case.
QString resolveIndexPath(const QString& name, const QString& tablePath) {
    QString file = QFileInfo(name).suffix().isEmpty() ? name + ".cdx" : name;
    QStringList candidates{file};
    if (QFileInfo(file).isRelative()) {
        candidates << QFileInfo(tablePath).dir().filePath(QFileInfo(file).fileName());
        for (const QString& folder : searchPath()) candidates << QDir(folder).filePath(file);
    }
    for (const QString& c : candidates) {
        const QString found = io::findIgnoringCase(c);
        if (!found.isEmpty()) return found;
    }
    return {};
}

// Marks an index file out of step with the records, as a writer that died with no
// redo entry for it would have left it: the next sole opener rebuilds it. Not
// through a link, and only a plain file.
void markForRebuild(const QString& path) {
    if (path.isEmpty()) return;
    const int fd = io::openFile(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    uchar mark[4];
    putLe32(mark, 0xFFFFFFFFu);
    const bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pwrite(fd, mark, 4, 16) == 4;
    const int err = errno;
    ::close(fd);
    if (!written && S_ISREG(st.st_mode))
        throw AppError(KindWrite, kSubsystem, CdxWrite, "The index file could not be written", path, "write", err);
}

AppError rebuildNeeded(const QString& table) {
    return AppError(KindLock, kSubsystem, CdxRebuildNeeded,
                    "Los índices de la tabla deben reconstruirse después de una escritura interrumpida; "
                    "se reconstruyen la próxima vez que se abra la tabla sin que nadie más la use",
                    table, "index", OsSharingViolation, true);
}
}  // namespace

// The table's index lock held exclusively over every open index file of the table.
class TableIndex::Held {
public:
    // `locked`: the caller took the index lock already.
    explicit Held(TableIndex& index, bool locked = false) : index_(index) {
        if (!locked) CdxFile::lockIndex(index.table_.fd_, true, index.table_.path_);
        try {
            for (auto& f : index.files_) {
                f->beginHeld();
                ++begun_;
            }
        } catch (...) {
            release();
            throw;
        }
    }
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    void release() {
        for (size_t i = 0; i < begun_; ++i) index_.files_[i]->endHeld();
        begun_ = 0;
        CdxFile::unlockIndex(index_.table_.fd_);
    }
    TableIndex& index_;
    size_t begun_ = 0;
};

// The table's order over one tag. Positions are record numbers; the place of a
// record in the tag is its key as this object holds the record.
//
// A shared table's walk reads ahead: one step takes, under one hold of the index
// lock, the rest of the leaf it reaches and the records of those entries with the
// count; the next steps are served from them while the index file's change counter
// stands. Any change of the file or of the table's records moves that counter
// (cdx.h), and the walk then reads afresh from the entry it stands on. A step sees
// at once what this process wrote through any of its tables, and another
// workstation's writes made more than about a millisecond before it (or before a
// lock this process took since): the counter is read from the file only that often
// (CdxFile::unchangedSince), and always when a leaf is read.
class TableIndex::TagOrder : public RecordOrder {
public:
    TagOrder(TableIndex& index, Table& table, CdxTag* tag) : index_(index), table_(table), tag_(tag) {}

    quint32 first() override {
        index_.applyPending();
        forgetAhead();
        return land(tag_->first(&last_));
    }
    quint32 last() override {
        index_.applyPending();
        forgetAhead();
        return land(tag_->last(&last_));
    }
    quint32 next(quint32 recno) override { return step(recno, true); }
    quint32 prev(quint32 recno) override { return step(recno, false); }

    const char* stepped(quint32 recno) override {
        if (aheadAt_ == 0 || ahead_.recnos[aheadAt_ - 1] != recno) return nullptr;
        const int at = aheadOffsets_[aheadAt_ - 1];
        return at < 0 ? nullptr : aheadBytes_.constData() + at;
    }

    // This object's writes to the record it stands on move its place with them
    // (the record sits at its new place in the order).
    void standOn(const IndexEntry& at) {
        forgetAhead();
        last_ = at;
    }

    void recordWritten(quint32 recno, const QByteArray& after) {
        forgetAhead();
        if (last_.recno == recno && tag_->maintainable()) last_.key = tag_->expression().evaluate(after);
    }

    void forgetAhead() {
        keyOfLast();
        ahead_.clear();
        aheadAt_ = 0;
    }

private:
    quint32 step(quint32 recno, bool forward) {
        index_.applyPending();
        if (aheadAt_ < ahead_.size() && aheadForward_ == forward && last_.recno == recno &&
            tag_->unchangedSince(&aheadWatch_)) {
            standOnAhead(aheadAt_++);
            return last_.recno;
        }
        forgetAhead();
        IndexEntry from;
        if (!placeOf(recno, &from)) return 0;
        if (!table_.readsAhead()) return land(forward ? tag_->next(from, &last_) : tag_->prev(from, &last_));
        // Kept only once the records are read too: a failed read leaves nothing to serve.
        try {
            aheadWatch_ =
                tag_->leafRun(from, forward, &ahead_, [this](const EntryRun& run) { readRecords(run); });
        } catch (...) {
            ahead_.clear();
            throw;
        }
        if (ahead_.empty()) return land(false);
        aheadForward_ = forward;
        aheadAt_ = 1;
        standOnAhead(0);
        return last_.recno;
    }

    // Under the index lock: every write of a record or of the count holds it too.
    void readRecords(const EntryRun& run) {
        table_.reloadCount();
        const quint32 count = table_.header_.recordCount;
        const int len = table_.header_.recordLength;
        recnos_.clear();
        aheadOffsets_.clear();
        for (const quint32 recno : run.recnos) {
            // An entry beyond the count is no record yet (Table::settle).
            const bool there = recno >= 1 && recno <= count;
            aheadOffsets_.push_back(there ? int(recnos_.size()) * len : -1);
            if (there) recnos_.push_back(recno);
        }
        table_.readRecords(recnos_, aheadBytes_);
    }

    // The walk stands on entry `at` of the read-ahead; its key is copied out only
    // when asked for (keyOfLast), most steps never needing it.
    void standOnAhead(size_t at) {
        last_.recno = ahead_.recnos[at];
        lastInAhead_ = int(at);
    }
    void keyOfLast() {
        if (lastInAhead_ < 0) return;
        last_.key = ahead_.keyAt(size_t(lastInAhead_));
        lastInAhead_ = -1;
    }

    quint32 land(bool found) {
        forgetAhead();
        if (!found) last_ = IndexEntry{};
        return found ? last_.recno : 0;
    }
    bool placeOf(quint32 recno, IndexEntry* place) {
        place->recno = recno;
        // Standing on the record's entry, go on from that entry: it is where the
        // walk is, even when the record's bytes no longer give its key (another
        // workstation changed it, or a writer died between the index and the
        // record), and stepping on from the record's own key would then circle
        // back or skip.
        keyOfLast();
        if (last_.recno == recno && !last_.key.isEmpty()) {
            place->key = last_.key;
            return true;
        }
        // A tag we cannot key, or an entry of a record not in the table yet, that
        // the walk does not stand on: its place is unknown.
        if (!tag_->maintainable() || recno > table_.header_.recordCount) return false;
        QByteArray bytes;
        if (!table_.eof() && table_.recNo() == recno)
            bytes = table_.recordBytes();
        else
            table_.readRecord(recno, bytes);
        place->key = tag_->expression().evaluate(bytes);
        return true;
    }

    TableIndex& index_;
    Table& table_;
    CdxTag* tag_;
    IndexEntry last_;
    // The read-ahead: entries in the walk's direction, the first aheadAt_ of them
    // stepped to, read under aheadWatch_; the records of those within the count
    // at their offsets in aheadBytes_ (-1: none).
    EntryRun ahead_;
    size_t aheadAt_ = 0;
    // Where in ahead_ the key of last_ is, while last_.key is not yet set (-1: it is).
    int lastInAhead_ = -1;
    bool aheadForward_ = true;
    CdxWatch aheadWatch_;
    QByteArray aheadBytes_;
    std::vector<int> aheadOffsets_;
    std::vector<quint32> recnos_;
};

TableIndex::TableIndex(Table& table) : table_(table) {}
TableIndex::~TableIndex() {
    // A file still holding changes writes them as it closes; this object is no longer
    // there to be asked about them.
    for (auto& f : files_) f->setRecovery(nullptr);
}

CdxFile* TableIndex::openFile(const QString& path, bool readOnly) {
    const QString wanted = canonical(path);
    for (auto& f : files_)
        if (canonical(f->path()) == wanted) return f.get();
    auto file = CdxFile::open(path, table_.fields(), readOnly, table_.fd_, this);
    file->setSoleUser(table_.mode_ == OpenMode::Exclusive);
    files_.push_back(std::move(file));
    return files_.back().get();
}

CdxFile* TableIndex::createFile(const QString& path) {
    auto file = CdxFile::create(path, table_.fields());
    file->setLockDescriptor(table_.fd_);
    file->setSoleUser(table_.mode_ == OpenMode::Exclusive);
    file->setRecovery(this);
    files_.push_back(std::move(file));
    CdxFile* created = files_.back().get();
    // A session already marked takes the new file into its mark.
    if (sessionSequence_ && !building_) {
        sessionSequence_ = 0;
        armRebuild();
    }
    return created;
}

CdxTag* TableIndex::findTag(const QString& name) const {
    if (name.trimmed().isEmpty()) return nullptr;
    for (auto& f : files_)
        if (CdxTag* t = f->tag(name.trimmed())) return t;
    return nullptr;
}

void TableIndex::setControlling(CdxTag* tag) {
    controlling_ = tag;
    order_.reset(tag ? new TagOrder(*this, table_, tag) : nullptr);
}

RecordOrder* TableIndex::order() { return order_.get(); }

void TableIndex::forgetWalk() {
    if (order_) order_->forgetAhead();
}

void TableIndex::standOn(const IndexEntry& at) {
    if (order_) order_->standOn(at);
}

bool TableIndex::soughtKey(const CdxTag* tag, const QVariant& value, QByteArray* key) {
    const int type = value.userType();
    const bool number = type == QMetaType::Int || type == QMetaType::UInt ||
                        type == QMetaType::LongLong || type == QMetaType::ULongLong ||
                        type == QMetaType::Double || type == QMetaType::Float ||
                        type == qMetaTypeId<Decimal>();
    switch (tag->keyType()) {
        case KeyType::Character:
            if (type == QMetaType::QString) {
                *key = toCp850(value.toString());
                return true;
            }
            if (type == QMetaType::QByteArray) {
                *key = value.toByteArray();
                return true;
            }
            return false;
        case KeyType::Numeric:
            if (!number) return false;
            *key = type == qMetaTypeId<Decimal>() ? numberKey(value.value<Decimal>())
                                                  : numberKey(value.toDouble());
            return true;
        case KeyType::Date:
            if (type != QMetaType::QDate) return false;
            *key = dateKey(value.toDate());
            return true;
        case KeyType::Logical:
            if (type != QMetaType::Bool) return false;
            *key = logicalKey(value.toBool());
            return true;
    }
    return false;
}

void TableIndex::flush() {
    applyPending();
    for (auto& f : files_) f->flush();
}

void TableIndex::recordChanging(quint32 recno, const QByteArray& before, const QByteArray& after) {
    // An exclusive table's writes; a shared table's go through writeShared(). The
    // walk moves with the record only once the index has taken the change: a refused
    // write leaves the record, and so its entry, where they were.
    for (auto& f : files_) f->checkKeys(before.isEmpty() ? nullptr : before.constData(), after.constData());
    if (pending_.recno == recno) {
        pending_.after = after;
    } else {
        applyPending();
        pending_ = Pending{recno, before, after};
    }
    if (order_) order_->recordWritten(recno, after);
}

void TableIndex::applyPending() {
    if (!pending_.recno) return;
    const Pending p = std::move(pending_);
    pending_ = Pending{};
    for (auto& f : files_)
        f->updateRecord(p.recno, p.before.isEmpty() ? nullptr : p.before.constData(), p.after.constData());
}

RedoFile& TableIndex::redo() {
    if (!redo_) redo_ = std::make_unique<RedoFile>(table_.path_, table_.header_);
    return *redo_;
}

quint32 TableIndex::nextSequence() {
    lastSequence_ = lastSequence_ + 1 == 0 ? 1 : lastSequence_ + 1;
    return lastSequence_;
}

void TableIndex::forgetAll() {
    for (auto& f : files_) f->forget();
    table_.forgetCache();
}

void TableIndex::settleInterrupted() {
    RedoEntry entry;
    bool armed = redo().readArmed(&entry, &lastSequence_);
    if (armed && !redo().begun(entry)) {
        armed = false;
        if (redo().refusal().isEmpty()) redo().disarm();
    }
    if (!redo().refusal().isEmpty()) refuseRedo();
    bool marked = false;
    for (auto& f : files_) marked = marked || f->mark() != 0;
    if (!armed && !marked) return;
    if (armed && entry.kind == RedoEntry::Redo) {
        if (!redo().replay(entry)) refuseRedo();
        redo().disarm();
        marked = false;
        for (auto& f : files_) {
            f->noteWritten();
            f->forget();
            f->beginHeld();
            marked = marked || f->mark() != 0;
        }
        table_.forgetCache();
        if (!marked) return;
    }
    throw rebuildNeeded(table_.path_);
}

void TableIndex::refuseRedo() {
    for (auto& f : files_) markForRebuild(f->path());
    const QString told = redo().setAside();
    forgetAll();
    notice(told);
    throw rebuildNeeded(table_.path_);
}

bool TableIndex::settle() {
    // Not waited for: a busy index only costs the read-ahead.
    if (!tryLock(table_.fd_, LockRank::Index, io::LockKind::Exclusive, kIndexLock, 1, table_.path_)) return false;
    try {
        Held held(*this, true);
        settleInterrupted();
        return true;
    } catch (const AppError&) {
        return false;
    }
}

void TableIndex::completeInterrupted(CdxFile& file, quint32 sequence) {
    RedoEntry entry;
    const bool armed = redo().readArmed(&entry, &lastSequence_);
    if (!redo().refusal().isEmpty()) refuseRedo();
    if (!armed || entry.kind != RedoEntry::Redo || entry.sequence != sequence)
        throw rebuildNeeded(table_.path_);
    if (!redo().replay(entry)) refuseRedo();
    redo().disarm();
    for (auto& f : files_) {
        f->noteWritten();
        if (f.get() != &file) f->forget();
    }
    table_.forgetCache();
}

void TableIndex::armRebuild() {
    RedoEntry entry;
    redo().readArmed(&entry, &lastSequence_);
    // Set aside and told; no rebuild for it: the files this session marks are
    // rebuilt unless it ends clean, and an exclusive table's files are its own.
    if (!redo().refusal().isEmpty()) notice(redo().setAside());
    entry = RedoEntry{};
    entry.kind = RedoEntry::Rebuild;
    entry.sequence = nextSequence();
    for (auto& f : files_) {
        RebuildFile r;
        r.file = redo().relativeName(f->path());
        for (const QString& name : f->tagNames()) {
            r.tagNames << name;
            r.expressions << f->tag(name)->expressionText();
        }
        entry.rebuild.push_back(r);
    }
    redo().arm(entry);
    sessionSequence_ = entry.sequence;
    for (auto& f : files_) f->writeMark(entry.sequence);
}

void TableIndex::markOutOfStep() {
    if (!sessionSequence_ && !files_.empty()) armRebuild();
}

void TableIndex::beforeUnjournaledWrite() {
    wroteUnjournaled_ = true;
    if (table_.mode_ == OpenMode::Exclusive || building_) markOutOfStep();
}

void TableIndex::sessionDone() {
    if (!sessionSequence_) return;
    for (auto& f : files_) f->writeMark(0);
    if (table_.mode_ == OpenMode::Exclusive)
        redo().remove();
    else
        redo().disarm();
    sessionSequence_ = 0;
}

void TableIndex::writeShared(quint32 recno, const QByteArray& before, const QByteArray& after,
                             quint32 newCount) {
    writeShared(recno, before, after, 1, newCount);
}

void TableIndex::writeShared(quint32 recno, const QByteArray& before, const QByteArray& after, int n,
                             quint32 newCount) {
    const int len = table_.header_.recordLength;
    const off_t recordAt = off_t(table_.header_.headerLength) + off_t(recno - 1) * len;
    QByteArray record = after;
    if (newCount) record.append('\x1A');  // a new last record carries the end-of-file byte
    QByteArray count;
    if (newCount) {
        count.resize(7);
        encodeCountAndDate(newCount, today(), count.data());
    }
    Held held(*this);
    settleInterrupted();
    const char* old = before.isEmpty() ? nullptr : before.constData();
    // One file's refusal must find the others unchanged: each file checks its own
    // keys before it changes, so with several files all check first.
    // So must a later record of several.
    if (files_.size() > 1 || n > 1)
        for (int i = 0; i < n; ++i)
            for (auto& f : files_) f->checkKeys(old, after.constData() + qint64(i) * len);
    for (int i = 0; i < n; ++i)
        for (auto& f : files_) f->updateRecord(recno + quint32(i), old, after.constData() + qint64(i) * len);

    RedoEntry entry;
    entry.sequence = nextSequence();
    entry.files << redo().relativeName(table_.path_);
    std::vector<std::pair<CdxFile*, FileChanges>> changes;
    try {
        std::vector<CdxFile*> keysKept;
        for (auto& f : files_) {
            FileChanges c;
            if (!f->takeChanges(entry.sequence, &c)) {
                keysKept.push_back(f.get());
                continue;
            }
            entry.files << redo().relativeName(f->path());
            changes.emplace_back(f.get(), std::move(c));
        }
        // A walk of another opener keeps the records it read with a leaf while the
        // file's counter stands: the record changes, so must the counter.
        for (CdxFile* f : keysKept) f->bumpCounter();
        if (changes.empty()) {
            // No key changed: the record (and count) alone, each one write.
            io::writeAt(table_.fd_, record.constData(), record.size(), recordAt, table_.path_);
            if (newCount) io::writeAt(table_.fd_, count.constData(), count.size(), 1, table_.path_);
        } else {
            for (size_t k = 0; k < changes.size(); ++k)
                for (PageImage& p : changes[k].second.pages)
                    entry.ranges.push_back({int(k) + 1, p.offset, std::move(p.bytes)});
            entry.ranges.push_back({0, quint64(recordAt), record});
            if (newCount) entry.ranges.push_back({0, 1, count});
            for (size_t k = 0; k < changes.size(); ++k)
                entry.ranges.push_back({int(k) + 1, 0, changes[k].second.finalHeader.bytes});
            redo().arm(entry);
            for (auto& c : changes) c.first->writeImage(c.second.markedHeader);
            for (const RedoRange& r : entry.ranges) {
                if (r.file == 0)
                    io::writeAt(table_.fd_, r.bytes.constData(), r.bytes.size(), off_t(r.offset),
                                table_.path_);
                else
                    changes[size_t(r.file) - 1].first->writeImage({r.offset, r.bytes});
            }
            redo().disarm();
        }
    } catch (...) {
        // What this process holds in memory may now be ahead of the files.
        forgetAll();
        throw;
    }
    if (order_) order_->recordWritten(recno + quint32(n - 1), after.right(len));
}

void TableIndex::buildShared(CdxFile* file, const QVector<TagDefinition>& tags,
                             const RecordSource& records, size_t count) {
    Held held(*this);
    settleInterrupted();
    markOutOfStep();
    building_ = true;
    wroteUnjournaled_ = false;
    try {
        file->createTags(tags, records, count);
        for (auto& f : files_) f->writeHeld();
    } catch (...) {
        // A build refused before its first write left nothing to mend; one that
        // wrote keeps its mark, and the files are rebuilt at the next open.
        building_ = false;
        forgetAll();
        if (!wroteUnjournaled_) sessionDone();
        throw;
    }
    building_ = false;
    sessionDone();
}

QStringList TableIndex::check() {
    applyPending();
    QStringList problems;
    const quint32 count = table_.recCount();
    for (auto& f : files_) {
        const QString file = QFileInfo(f->path()).fileName();
        // By position, not by name: a name another program stored need not come
        // back from a lookup, and a tag that is gone is no tag to check.
        for (int i = 0, n = f->tagCount(); i < n; ++i) {
            CdxTag* tag = f->tagAt(i);
            if (!tag) continue;
            const QString where = file + " " + tag->name() + ": ";
            if (!tag->maintainable()) {
                problems << where + tag->problem();
                continue;
            }
            for (const QString& p : tag->checkStructure()) problems << where + p;
            // What the records say, sorted as the tag must be.
            std::vector<std::pair<QByteArray, quint32>> expected;
            expected.reserve(count);
            QByteArray bytes;
            for (quint32 r = 1; r <= count; ++r) {
                table_.readRecord(r, bytes);
                try {
                    expected.emplace_back(tag->expression().evaluate(bytes), r);
                } catch (const AppError& e) {
                    problems << where + QString("record %1 has no key: %2").arg(r).arg(e.description);
                }
            }
            std::sort(expected.begin(), expected.end());
            size_t at = 0;
            IndexEntry previous;
            bool first = true;
            tag->forEach([&](const IndexEntry& e) {
                if (!first && std::make_pair(e.key, e.recno) <= std::make_pair(previous.key, previous.recno))
                    problems << where + QString("record %1 is out of order").arg(e.recno);
                first = false;
                previous = e;
                while (at < expected.size() && expected[at] < std::make_pair(e.key, e.recno)) {
                    problems << where + QString("record %1 is missing").arg(expected[at].second);
                    ++at;
                }
                if (at < expected.size() && expected[at] == std::make_pair(e.key, e.recno))
                    ++at;
                else
                    problems << where + QString("key \"%1\" of record %2 matches no record")
                                            .arg(fromCp850(keyDisplay(tag->keyType(), e.key)))
                                            .arg(e.recno);
                return problems.size() < 1000;
            });
            for (; at < expected.size() && problems.size() < 1000; ++at)
                problems << where + QString("record %1 is missing").arg(expected[at].second);
        }
    }
    return problems;
}

// ---------------------------------------------------------------------------
// Table's index members

void Table::attachIndex() {
    index_.reset();
    const QString cdx = resolveIndexPath(io::sibling(path_, ".cdx"), path_);
    if (cdx.isEmpty()) return;
    auto index = std::make_unique<TableIndex>(*this);
    index->openFile(cdx, mode_ == OpenMode::ReadOnly);
    index_ = std::move(index);
    addObserver(index_.get());
}

void Table::detachIndex() {
    order_ = nullptr;
    if (!index_) return;
    removeObserver(index_.get());
    std::unique_ptr<TableIndex> index = std::move(index_);
    index->flush();
}

void Table::addIndex(const QString& name) {
    requireOpen("addIndex");
    if (name.trimmed().isEmpty()) return;
    const QString path = resolveIndexPath(name.trimmed(), path_);
    if (path.isEmpty())
        throw AppError(KindOpen, kSubsystem, CdxNotFound, "Index file not found", name.trimmed(),
                       "addIndex", ENOENT);
    if (!index_) {
        index_ = std::make_unique<TableIndex>(*this);
        addObserver(index_.get());
    }
    CdxFile* file = index_->openFile(path, mode_ == OpenMode::ReadOnly);
    if (!index_->controlling() && file->tagCount() > 0) {
        index_->setControlling(file->tagAt(0));
        order_ = index_->order();
    }
}

void Table::setOrderTag(const QString& name) {
    requireOpen("setOrder");
    CdxTag* tag = index_ ? index_->findTag(name) : nullptr;
    if (index_) index_->setControlling(tag);
    order_ = tag ? index_->order() : nullptr;
}

QString Table::orderTag() const { return index_ && index_->controlling() ? index_->controlling()->name() : QString(); }

bool Table::seek(const QVariant& value, bool soft) {
    requireOpen("seek");
    forgetWalk();
    readCount();
    bof_ = false;
    CdxTag* tag = index_ ? index_->controlling() : nullptr;
    if (!tag)
        throw AppError(KindArgument, kSubsystem, CdxNoOrder, "Seek without an index order", path_, "seek");
    index_->applyPending();
    QByteArray sought;
    IndexEntry at;
    bool any = TableIndex::soughtKey(tag, value, &sought) && tag->seek(sought, &at);
    // Entries of records beyond the count are no records yet (see settle), and an
    // entry whose record no longer has its key is stale (a foreign writer's, or one
    // of a damaged file): the walk goes on to the next entry, so that a stale one
    // never hides a record that matches.
    bool loaded = false;  // the record of `at` is current and holds its key
    while (any) {
        if (at.recno <= header_.recordCount) {
            if (!tag->maintainable()) break;
            load(at.recno);
            if (tag->expression().evaluate(record_) == at.key) {
                loaded = true;
                break;
            }
        }
        const IndexEntry from = at;
        any = tag->next(from, &at);
    }
    if (!any) {
        setEof();
        return false;
    }
    // The walk goes on from the entry found, not from an entry of this record that an
    // earlier walk stood on before another workstation changed its key.
    index_->standOn(at);
    // Under a filter the seek lands on the first record from there that passes; it is
    // found only when that record, as it is now, still begins with what was sought.
    const bool stayed = loaded && passesFilter();
    if (!stayed) settle(at.recno, true);
    if (eof_) return false;
    bool found;
    if (tag->maintainable()) {
        const QByteArray key = stayed ? at.key : tag->expression().evaluate(record_);
        const int n = std::min(key.size(), sought.size());
        found = key.left(n) == sought.left(n);
        for (int i = n; i < sought.size() && found; ++i) found = sought[i] == ' ';
    } else {
        found = recno_ == at.recno && at.key.startsWith(sought);
    }
    if (!found && !soft) setEof();
    return found;
}

void Table::createTags(const QVector<TagDefinition>& tags) {
    requireWritable("index");
    if (mode_ == OpenMode::Shared && !fileLock_)
        throw AppError(KindUnlocked, kSubsystem, CdxUnlocked,
                       "An index is built on a table opened exclusively or locked whole", path_,
                       "index");
    flushPending();
    CdxFile* file = nullptr;
    const QString own = io::sibling(path_, ".cdx");
    const QString existing = resolveIndexPath(own, path_);
    if (!index_) {
        index_ = std::make_unique<TableIndex>(*this);
        addObserver(index_.get());
    }
    index_->applyPending();
    file = existing.isEmpty() ? index_->createFile(own) : index_->openFile(existing, false);
    const quint32 count = readCount();
    // A build may pass over the records several times (cdx.h); each pass reads the
    // file in large blocks, every record being on disk after flushPending().
    if (mode_ == OpenMode::Shared) {
        index_->buildShared(file, tags, diskRecords(count), count);
    } else {
        index_->markOutOfStep();
        file->createTags(tags, diskRecords(count), count);
    }
    // The file is the table's own index from here on: other programs open it
    // with the table only when the header says so.
    writeStructuralIndexFlag(fd_, true, path_);
}

TableIndex* Table::indexes() const { return index_.get(); }

QString Table::fileWithAnotherName() const {
    std::vector<std::pair<int, QString>> files{{fd_, path_}, {memo_.descriptor(), memo_.fileName()}};
    if (index_)
        for (int i = 0; i < index_->fileCount(); ++i)
            files.emplace_back(index_->file(i)->descriptor(), index_->file(i)->path());
    for (const auto& f : files) {
        struct stat st {};
        if (f.first >= 0 && ::fstat(f.first, &st) == 0 && st.st_nlink > 1) return f.second;
    }
    return {};
}

std::function<void(const std::function<void(quint32, const char*)>&)> Table::diskRecords(quint32 count) {
    return [this, count](const RecordVisitor& visit) {
        const qint64 len = header_.recordLength;
        const quint32 perBlock = quint32(qMax<qint64>(1, (qint64(1) << 20) / len));
        QByteArray block;
        for (quint32 first = 1; first <= count; first += perBlock) {
            const quint32 n = qMin(perBlock, count - first + 1);
            block.resize(int(n * len));
            io::readAt(fd_, block.data(), n * len, off_t(header_.headerLength) + off_t(first - 1) * len, path_);
            for (quint32 i = 0; i < n; ++i) visit(first + i, block.constData() + i * len);
        }
    };
}

void Table::rebuildIndexFile(const QString& path, const QVector<TagDefinition>& tags) {
    // Built whole beside the old file and put in its place (newfile.h).
    const QFileInfo info(path);
    // The folder is held by the NewFile alone from here: as few descriptors as the
    // redo record's replay before it.
    io::NewFile fresh = io::NewFile::createScratch(io::Folder(info.absolutePath()), info.fileName() + ".new");
    if (!fresh.isOpen())
        throw AppError(KindWrite, kSubsystem, CdxWrite, fresh.failure(), path + ".new", "create", fresh.error());
    {
        auto file = CdxFile::create(fresh, path, fields());
        file->setSoleUser(true);
        file->createTags(tags, diskRecords(header_.recordCount), header_.recordCount);
        file->flush();
    }
    QString why;
    if (!fresh.replace(info.fileName(), &why))
        throw AppError(KindWrite, kSubsystem, CdxWrite, why, path, "rename", fresh.error());
}

void Table::settleAtOpen() {
    if (mode_ == OpenMode::ReadOnly) return;
    RedoFile redo(path_, header_);
    RedoEntry entry;
    quint32 sequence;
    const QString cdx = resolveIndexPath(io::sibling(path_, ".cdx"), path_);
    auto markOf = [&](const QString& file) -> quint32 {
        if (file.isEmpty()) return 0;
        // A FIFO or a link put under the index's name is no index: never waited on
        // or followed here (its open below refuses it).
        const int fd = io::openFile(file, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) return 0;
        uchar b[4] = {};
        const bool read = ::pread(fd, b, 4, 16) == 4;
        ::close(fd);
        return read ? le32(b) : 0;
    };
    const bool shared = mode_ == OpenMode::Shared;
    bool armed = redo.readArmed(&entry, &sequence);
    if (!armed && redo.refusal().isEmpty() && !markOf(cdx)) {
        cutUncountedTail();
        return;
    }
    if (shared) CdxFile::lockIndex(fd_, true, path_);
    bool openLockRaised = false;
    // What the user is told, once the locks are released.
    QString told;
    auto refuse = [&] {
        // Marked first: killed before the record is set aside, the next comer meets
        // the record again; after, the mark still calls for the rebuild.
        markForRebuild(cdx);
        told = redo.setAside();
        armed = false;
    };
    try {
        armed = redo.readArmed(&entry, &sequence);
        if (armed && !redo.begun(entry)) {
            armed = false;
            if (redo.refusal().isEmpty()) redo.disarm();
        }
        if (!redo.refusal().isEmpty()) refuse();
        if (armed && entry.kind == RedoEntry::Redo) {
            if (redo.replay(entry))
                redo.disarm();
            else
                refuse();
            armed = false;
        }
        cutUncountedTail();
        forgetCache();
        std::vector<std::pair<QString, QVector<TagDefinition>>> rebuild;
        if (armed) {
            for (const RebuildFile& f : entry.rebuild) {
                QVector<TagDefinition> tags;
                for (int i = 0; i < f.tagNames.size(); ++i) tags.push_back({f.tagNames[i], f.expressions[i]});
                rebuild.emplace_back(redo.absoluteName(f.file), tags);
            }
        } else if (markOf(cdx)) {
            // A mark with no redo entry for it: the file's own tags, built afresh.
            rebuild.emplace_back(cdx, CdxFile::definitionsOf(cdx, fields()));
        }
        if (!rebuild.empty()) {
            if (shared) {
                if (!io::tryLock(fd_, io::LockKind::Exclusive, kOpenLock, 1, path_)) throw rebuildNeeded(path_);
                openLockRaised = true;
            }
            for (const auto& r : rebuild) rebuildIndexFile(r.first, r.second);
            if (armed) redo.disarm();
        }
        if (!shared) redo.remove();
    } catch (...) {
        if (openLockRaised) io::tryLock(fd_, io::LockKind::Shared, kOpenLock, 1, path_);
        if (shared) CdxFile::unlockIndex(fd_);
        if (!told.isEmpty()) notice(told);
        throw;
    }
    if (openLockRaised) io::tryLock(fd_, io::LockKind::Shared, kOpenLock, 1, path_);
    if (shared) CdxFile::unlockIndex(fd_);
    if (!told.isEmpty()) notice(told);
}

}  // namespace engine
