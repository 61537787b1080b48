// Every wait of the engine ends. Another holder (here a plain descriptor of its
// own, as a stuck process or another program would hold it) keeps one lock of a
// table; each operation either goes on, is refused at once, or waits the
// patience and raises the retryable lock error, and once the holder lets go it
// goes through.
#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/locks.h"
#include "engine/patience.h"
#include "engine/table.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace engine;
using testsupport::field;

namespace {

constexpr int kPatienceMs = 300;
constexpr int kIndexPatienceMs = 600;
// Generous: a wait that ended, whatever the machine's load.
constexpr int kEndedWithinMs = 8000;

// One lock byte (or range) of a file held through a descriptor of its own.
class PlainHolder {
public:
    PlainHolder(const QString& path, short type, off_t start, off_t length) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    ~PlainHolder() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

enum class Outcome { Done, Refused, Busy };

const char* text(Outcome o) { return o == Outcome::Done ? "done" : o == Outcome::Refused ? "refused" : "busy"; }

// An operation of a workstation on the table: true when it went through, false
// when refused (a refused open or lock, a refused append).
using Operation = std::function<bool(const QString& dbf)>;

bool openAs(const QString& dbf, OpenMode mode) {
    Table t;
    return t.open(dbf, mode);
}

bool appending(const QString& dbf, bool memo) {
    Table t;
    if (!t.open(dbf, OpenMode::Shared)) return false;
    QVector<QPair<int, QVariant>> values{{1, 7}};
    if (memo) values.append({2, QStringLiteral("una nota")});
    return t.append(values);
}

bool lockingRecord(const QString& dbf) {
    Table t;
    return t.open(dbf, OpenMode::Shared) && t.lockRecord(1);
}

bool lockingFile(const QString& dbf) {
    Table t;
    return t.open(dbf, OpenMode::Shared) && t.lockFile();
}

// A keyed field of record 1 written: the index files change with it.
bool writingKey(const QString& dbf) {
    Table t;
    if (!t.open(dbf, OpenMode::Shared)) return false;
    t.goTo(1);
    if (!t.lockRecord()) return false;
    t.setValue(1, 9);
    return true;
}

Outcome run(const Operation& op, const QString& dbf, qint64* elapsedMs) {
    QElapsedTimer clock;
    clock.start();
    Outcome o = Outcome::Refused;
    try {
        o = op(dbf) ? Outcome::Done : Outcome::Refused;
    } catch (const AppError& e) {
        if (e.kind != KindLock || !e.canRetry) throw;
        EXPECT_FALSE(e.fileName.isEmpty()) << "the busy error names the file";
        o = Outcome::Busy;
    }
    *elapsedMs = clock.elapsed();
    return o;
}

class Waits : public ::testing::Test {
protected:
    void SetUp() override {
        setLockPatience(kPatienceMs);
        setIndexLockPatience(kIndexPatienceMs);
        // The program's handler asks again for a while after a lock error; here
        // the engine's own wait is measured, so a lock error is raised at once.
        previous_ = setErrorHandler([](const AppError& e) {
            if (e.kind == KindLock) return ErrorAction::Raise;
            return silentRules(e);
        });
    }
    void TearDown() override {
        setErrorHandler(previous_);
        setLockPatience(1000);
        setIndexLockPatience(5000);
    }

    // A shared table with a memo field, an index on ID and one record.
    QString makeTable() {
        const QString dbf = dir_.filePath(QString("t%1.dbf").arg(++tables_));
        Table::create(dbf, {field("ID", 'N', 8), field("NOTA", 'M')});
        Table t;
        EXPECT_TRUE(t.open(dbf, OpenMode::Exclusive));
        t.createTags({{"ID", "Str(ID,8)"}});
        t.append({{1, 1}, {2, QStringLiteral("primera")}});
        t.close();
        return dbf;
    }

private:
    QTemporaryDir dir_;
    int tables_ = 0;
    ErrorHandler previous_;
};

}  // namespace

TEST_F(Waits, EveryOperationEndsWhateverLockAnotherHolderKeeps) {
    struct Held {
        const char* name;
        bool onMemo;
        short type;
        off_t start, length;
    };
    const Held held[] = {
        {"open lock, exclusive", false, F_WRLCK, kOpenLock, 1},
        {"open lock, shared", false, F_RDLCK, kOpenLock, 1},
        {"header lock, exclusive", false, F_WRLCK, kHeaderLock, 1},
        {"header lock, shared", false, F_RDLCK, kHeaderLock, 1},
        {"index lock, exclusive", false, F_WRLCK, kIndexLock, 1},
        {"index lock, shared", false, F_RDLCK, kIndexLock, 1},
        {"record 1", false, F_WRLCK, kRecordLockBase + 1, 1},
        {"file lock", false, F_WRLCK, kRecordLockBase, kFileLockLength},
        {"memo lock", true, F_WRLCK, kHeaderLock, 1},
    };
    const struct {
        const char* name;
        Operation op;
    } ops[] = {
        {"open shared", [](const QString& f) { return openAs(f, OpenMode::Shared); }},
        {"open exclusive", [](const QString& f) { return openAs(f, OpenMode::Exclusive); }},
        {"append", [](const QString& f) { return appending(f, false); }},
        {"append with memo", [](const QString& f) { return appending(f, true); }},
        {"record lock", lockingRecord},
        {"file lock", lockingFile},
        {"index write", writingKey},
    };
    constexpr Outcome D = Outcome::Done, R = Outcome::Refused, B = Outcome::Busy;
    // One row per lock held, one column per operation, in the orders above.
    const Outcome expected[][7] = {
        {R, R, R, R, R, R, R},  // another's exclusive open keeps everyone out
        {D, R, D, D, D, D, D},  // another's shared open only an exclusive one
        {D, D, B, B, D, D, D},  // the header lock only appends
        {D, D, B, B, D, D, D},
        {B, B, B, B, B, B, B},  // the index lock held exclusively: an open reads the index
        {D, D, B, B, D, D, B},  // held shared: every change of a key
        {D, D, D, D, R, R, R},  // the record's lock its lock, the file lock and its write
        {D, D, R, R, R, R, R},  // the file lock every lock and append
        {D, D, D, B, D, D, D},  // the memo lock an append that stores a memo
    };
    for (size_t h = 0; h < std::size(held); ++h) {
        for (size_t o = 0; o < std::size(ops); ++o) {
            const QString dbf = makeTable();
            const QString file = held[h].onMemo ? io::sibling(dbf, ".fpt") : dbf;
            PlainHolder holder(file, held[h].type, held[h].start, held[h].length);
            ASSERT_TRUE(holder.held()) << held[h].name;
            qint64 ms = 0;
            const Outcome got = run(ops[o].op, dbf, &ms);
            EXPECT_STREQ(text(got), text(expected[h][o])) << held[h].name << " held, " << ops[o].name;
            EXPECT_LT(ms, kEndedWithinMs) << held[h].name << " held, " << ops[o].name;
            holder.release();
            EXPECT_STREQ(text(run(ops[o].op, dbf, &ms)), text(D))
                << ops[o].name << " once the " << held[h].name << " was let go";
        }
    }
}

// The order check itself: a wait for a lock earlier in the order than one this
// thread holds stops the process; a wait in the order, or after letting go, does not.
TEST(LockOrder, AWaitOutOfOrderStopsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    qputenv("NUMEROVA_LOCK_ORDER", "1");
    EXPECT_DEATH(
        {
            lockorder::granted(LockRank::Index, 7);
            lockorder::beforeWait(LockRank::Header, 7, "t.dbf");
        },
        "Lock order broken: a wait for the header lock of t.dbf");
    EXPECT_DEATH(
        {
            lockorder::granted(LockRank::Header, 7);
            lockorder::beforeWait(LockRank::Header, 8, "u.dbf");
        },
        "Lock order broken");
    EXPECT_EXIT(
        {
            lockorder::granted(LockRank::Memo, 6);
            lockorder::released(LockRank::Memo, 6);
            lockorder::granted(LockRank::Header, 7);
            lockorder::beforeWait(LockRank::Index, 7, "t.dbf");
            lockorder::granted(LockRank::Index, 7);
            lockorder::released(LockRank::Index, 7);
            lockorder::released(LockRank::Header, 7);
            lockorder::beforeWait(LockRank::Memo, 6, "t.fpt");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
