// Opening modes, record and file locks, and concurrent appends, between two
// Table objects of this process and between this process and real child
// processes (table_child), synchronised by their answers on a pipe.
#include "table_commands.h"
#include "testsupport.h"

#include <QProcess>
#include <QFileInfo>
#include <QSet>
#include <memory>
#include <vector>

using namespace engine;
using testsupport::field;

namespace {

// Something that holds a table: a Table here, or one in a child process.
class Holder {
public:
    // Holders are owned through std::unique_ptr<Holder>, so the destructor is virtual to let
    // ~ChildHolder run and end its child.
    virtual ~Holder() = default;
    // Takes one command line and returns the one-line answer the steps compare against, such as
    // "ok", "ok 4", "refused", "neterr" or "error ...".
    virtual QString cmd(const QString& line) = 0;
};

// Runs each command on a Table of this process, so the same steps can be played against a local
// table or a child's.
class LocalHolder : public Holder {
public:
    QString cmd(const QString& line) override { return runTableCommand(table_, line); }

private:
    Table table_;
};

// Drives a table_child process: one command per line goes to its stdin, and one answer line comes
// back on its stdout.
class ChildHolder : public Holder {
public:
    ChildHolder() {
        proc_.setProgram(testsupport::binaryDir() + "/data/tests/table_child");
        // The child's stderr goes straight to the test's stderr, so the read channel carries only
        // answers and each readLine is one answer.
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        // If the child has not started within 10 s, receive answers with an error text instead of
        // waiting. The test then fails with a message and does not hang.
        started_ = proc_.waitForStarted(10000);
    }
    ~ChildHolder() override {
        // An already killed child is skipped. Otherwise it is sent "quit", and closing the write
        // channel also gives it end of input.
        if (proc_.state() != QProcess::NotRunning) {
            proc_.write("quit\n");
            proc_.closeWriteChannel();
            // A child still running after 10 s is killed, and the second wait reaps it.
            if (!proc_.waitForFinished(10000)) proc_.kill();
            proc_.waitForFinished();
        }
    }
    // Expects exactly one answer line per command. Tests that need children working at once call
    // send and receive separately instead.
    QString cmd(const QString& line) override {
        send(line);
        return receive();
    }
    // QProcess buffers writes until a wait; the child must have its command now,
    // or children meant to run together would run one after another.
    void send(const QString& line) {
        proc_.write((line + "\n").toUtf8());
        proc_.waitForBytesWritten(10000);
    }
    // Waits for the answer: the child has done the command when it arrives.
    QString receive() {
        // A child that never started would never answer, so this returns at once.
        if (!started_) return "error child did not start";
        while (!proc_.canReadLine())
            if (!proc_.waitForReadyRead(60000)) return "error child silent";
        // trimmed drops the newline, so answers compare as plain "ok".
        return QString::fromUtf8(proc_.readLine()).trimmed();
    }
    // SIGKILL: the child gets no chance to unlock or close anything.
    void kill() {
        proc_.kill();
        // Waiting here means the process is gone before the test checks that its locks were freed.
        proc_.waitForFinished();
    }

private:
    QProcess proc_;
    bool started_ = false;
};

// Says which holder, if any, is a child: none, the first (a), or the second (b).
enum class Pair { SameProcess, ChildFirst, ChildSecond };

std::pair<std::unique_ptr<Holder>, std::unique_ptr<Holder>> makePair(Pair p) {
    auto make = [](bool child) -> std::unique_ptr<Holder> {
        if (child) return std::make_unique<ChildHolder>();
        return std::make_unique<LocalHolder>();
    };
    // For ChildFirst only a is a ChildHolder; for ChildSecond only b is. SameProcess gives two
    // LocalHolders.
    return {make(p == Pair::ChildFirst), make(p == Pair::ChildSecond)};
}

const char* name(Pair p) {
    return p == Pair::SameProcess ? "two objects here" : p == Pair::ChildFirst ? "child holds" : "child opens";
}

// One command of a holder and its answer; "#" stands for the table.
struct Step {
    Holder* who;
    const char* command;
    const char* answer;
};

void play(const std::vector<Step>& steps, Holder* a, const QString& table, Pair pair) {
    int n = 0;
    for (const Step& s : steps) {
        ++n;  // counted here: the message is built only on failure
        // For example, "open # shared" becomes "open <dir>/asientos shared".
        QString command = QString(s.command).replace("#", table);
        // The failure message names the pairing, the 1-based step, the holder (found by comparing
        // pointers with a) and the command as written, still with "#".
        EXPECT_EQ(s.who->cmd(command), s.answer)
            << name(pair) << ", step " << n << ": " << (s.who == a ? "a " : "b ") << s.command;
    }
}

class LockTest : public ::testing::TestWithParam<Pair> {
protected:
    // A fresh directory for each test, removed with its table when the test object goes away.
    QTemporaryDir dir;
    QString table;
    void SetUp() override {
        table = dir.filePath("asientos");
        Table::create(table, {field("ID", 'N', 8), field("PROC", 'N', 2), field("SEQ", 'N', 6)});
        Table t;
        ASSERT_TRUE(t.open(table));
        // Records 1 to 3 get IDs 1 to 3. The steps rely on this count and on these values ("ok 3",
        // "get ID" answers).
        for (int i = 1; i <= 3; ++i) {
            t.append();
            t.setValue("ID", i);
        }
    }
};

}  // namespace

TEST_P(LockTest, OpeningModes) {
    const struct {
        const char *first, *second, *expected;
    } cases[] = {
        {"exclusive", "exclusive", "neterr"}, {"exclusive", "shared", "neterr"},
        {"exclusive", "readonly", "neterr"},  {"shared", "exclusive", "neterr"},
        {"shared", "shared", "ok"},           {"shared", "readonly", "ok"},
        {"readonly", "exclusive", "neterr"},  {"readonly", "readonly", "ok"},
    };
    // Each case lists the first holder's mode, the second's, and what the second holder's open
    // must answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(GetParam())) + ": " + c.first + " then " + c.second);
        // Each case gets new holders, so nothing stays open from the previous case.
        auto [a, b] = makePair(GetParam());
        ASSERT_EQ(a->cmd(QString("open %1 %2").arg(table, c.first)), "ok");
        EXPECT_EQ(b->cmd(QString("open %1 %2").arg(table, c.second)), c.expected);
        // After a refusal, b must have nothing open. Once a closes, the same open that was refused
        // must succeed.
        if (QString(c.expected) == "neterr") {
            // A refused open leaves nothing open.
            EXPECT_TRUE(b->cmd("count").startsWith("error 43"));
            EXPECT_EQ(a->cmd("close"), "ok");
            EXPECT_EQ(b->cmd(QString("open %1 %2").arg(table, c.second)), "ok") << "closing released it";
        }
    }
}

TEST_P(LockTest, RecordAndFileLocks) {
    auto [a, b] = makePair(GetParam());
    // Trace: a holds record 1, so b is refused it and may not write it. b's lock on record 2
    // blocks a's file lock until b unlocks. While a has the file lock, b cannot lock, flock or
    // append. Locking record 2 drops a's lock on 1. b's append takes record 4, so a is refused it.
    // a's close frees record 2 for b.
    const std::vector<Step> steps{
        {a.get(), "open # shared", "ok"},  {b.get(), "open # shared", "ok"},
        {a.get(), "goto 1", "ok"},         {a.get(), "rlock", "ok"},
        {b.get(), "goto 1", "ok"},         {b.get(), "rlock", "refused"},
        {b.get(), "set ID 9", "error 42 Write of field ID without a lock on record 1"},
        {b.get(), "goto 2", "ok"},         {b.get(), "rlock", "ok"},
        {a.get(), "flock", "refused"},     // b holds record 2
        {b.get(), "unlock", "ok"},         {a.get(), "flock", "ok"},
        {b.get(), "goto 3", "ok"},         {b.get(), "rlock", "refused"},
        {b.get(), "flock", "refused"},
        {b.get(), "append", "neterr"},     // its lock is refused: nothing appended
        {b.get(), "count", "ok 3"},
        {a.get(), "goto 2", "ok"},         {a.get(), "set ID 22", "ok"},
        {a.get(), "unlock", "ok"},
        {a.get(), "goto 1", "ok"},         {a.get(), "rlock", "ok"},
        {a.get(), "goto 2", "ok"},         {a.get(), "rlock", "ok"},  // releases record 1
        {b.get(), "goto 1", "ok"},         {b.get(), "rlock", "ok"},
        {b.get(), "goto 2", "ok"},         {b.get(), "rlock", "refused"},
        {b.get(), "get ID", "ok 22"},      // a's write is seen
        {b.get(), "append", "ok 4"},       {b.get(), "set ID 4", "ok"},
        {a.get(), "count", "ok 4"},        {a.get(), "goto 4", "ok"},
        {a.get(), "get ID", "ok 4"},       {a.get(), "rlock", "refused"},
        {a.get(), "close", "ok"},          // releases record 2
        {b.get(), "goto 2", "ok"},         {b.get(), "rlock", "ok"},
        {b.get(), "flock", "ok"},
    };
    play(steps, a.get(), table, GetParam());
}

// The holder of the file lock reads ahead and keeps the count: what it reads must
// still be what it wrote, and once it lets go, what others write.
TEST_P(LockTest, AFileLockHolderReadsItsOwnWritesAndOthersAfterUnlock) {
    auto [a, b] = makePair(GetParam());
    // b reads record 3 before a takes the file lock. a moves away and back before reading, so each
    // value is read again. After a unlocks, b changes record 3 and appends record 5, and a must
    // see both, not what it read earlier.
    const std::vector<Step> steps{
        {a.get(), "open # shared", "ok"}, {b.get(), "open # shared", "ok"},
        {b.get(), "goto 3", "ok"},        {b.get(), "get ID", "ok 3"},
        {a.get(), "flock", "ok"},         {a.get(), "goto 1", "ok"},
        {a.get(), "goto 2", "ok"},        {a.get(), "set ID 22", "ok"},
        {a.get(), "goto 1", "ok"},        {a.get(), "goto 2", "ok"},
        {a.get(), "get ID", "ok 22"},     {a.get(), "append", "ok 4"},
        {a.get(), "set ID 4", "ok"},      {a.get(), "count", "ok 4"},
        {a.get(), "goto 4", "ok"},        {a.get(), "get ID", "ok 4"},
        {b.get(), "count", "ok 4"},       {b.get(), "goto 2", "ok"},
        {b.get(), "get ID", "ok 22"},     {a.get(), "unlock", "ok"},
        {b.get(), "goto 3", "ok"},        {b.get(), "rlock", "ok"},
        {b.get(), "set ID 33", "ok"},     {b.get(), "append", "ok 5"},
        {b.get(), "set ID 5", "ok"},      {b.get(), "unlock", "ok"},
        {a.get(), "count", "ok 5"},       {a.get(), "flock", "ok"},
        {a.get(), "goto 3", "ok"},        {a.get(), "get ID", "ok 33"},
        {a.get(), "goto 5", "ok"},        {a.get(), "get ID", "ok 5"},
    };
    play(steps, a.get(), table, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Holders, LockTest,
                         ::testing::Values(Pair::SameProcess, Pair::ChildFirst, Pair::ChildSecond),
                         [](const ::testing::TestParamInfo<Pair>& p) {
                             // The generator gives each instance a readable name such as
                             // ChildFirst in the test name.
                             return p.param == Pair::SameProcess ? "SameProcess"
                                    : p.param == Pair::ChildFirst ? "ChildFirst"
                                                                  : "ChildSecond";
                         });

TEST(Locks, RefusedOpenHereSetsTheNetworkErrorFlag) {
    QTemporaryDir dir;
    Table::create(dir.filePath("t"), {field("ID", 'N', 4)});
    Table first, second;
    ASSERT_TRUE(first.open(dir.filePath("t")));  // exclusive by default
    EXPECT_FALSE(second.open(dir.filePath("t"), OpenMode::Shared));
    // netErr() is a flag, not a return value, so it is checked right after the refused open.
    EXPECT_TRUE(netErr());
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_TRUE(second.open(dir.filePath("t"), OpenMode::Shared));
    EXPECT_FALSE(netErr()) << "a successful open clears the flag";
}

// Each case leaves a child holding the table in a different way, kills it, and expects this
// process to get every lock.
TEST(Locks, KilledHolderReleasesItsLocks) {
    QTemporaryDir dir;
    const QString table = dir.filePath("t");
    Table::create(table, {field("ID", 'N', 4)});
    {
        Table t;
        ASSERT_TRUE(t.open(table));
        // One record, so goTo(1) and the record lock have a record to work on.
        t.append();
    }
    const struct {
        const char* open;
        const char* lock;
    } cases[] = {{"exclusive", nullptr}, {"shared", "flock"}, {"shared", "rlock"}};
    for (const auto& c : cases) {
        ChildHolder child;
        ASSERT_EQ(child.cmd(QString("open %1 %2").arg(table, c.open)), "ok");
        if (c.lock) {
            ASSERT_EQ(child.cmd(c.lock), "ok");
        }
        Table t;
        // Under the child's exclusive open even a shared open is refused, and t stays closed.
        if (QString(c.open) == "exclusive") EXPECT_FALSE(t.open(table, OpenMode::Shared));
        else {
            ASSERT_TRUE(t.open(table, OpenMode::Shared));
            // The child's file or record lock must refuse this record lock first; otherwise the
            // later success would prove nothing.
            EXPECT_FALSE(t.lockRecord());
        }
        child.kill();
        // Only the exclusive case reaches here with t closed.
        if (!t.isOpen()) {
            ASSERT_TRUE(t.open(table, OpenMode::Shared)) << c.open;
        }
        t.goTo(1);
        EXPECT_TRUE(t.lockRecord()) << c.open << " " << (c.lock ? c.lock : "");
        EXPECT_TRUE(t.lockFile());
    }
}

// Four workstations append at once: every record arrives once, none is
// overwritten, and the header counts them all.
TEST(Locks, FourProcessesAppendingLoseNothing) {
    QTemporaryDir dir;
    const QString table = dir.filePath("asimovim");
    Table::create(table, {field("PROC", 'N', 2), field("SEQ", 'N', 6), field("RELLENO", 'C', 20)});
    // Four processes times 10000 gives 40000 records in all.
    const int perProcess = 10000;
    std::vector<std::unique_ptr<ChildHolder>> children;
    for (int p = 1; p <= 4; ++p) {
        children.push_back(std::make_unique<ChildHolder>());
        ASSERT_EQ(children.back()->cmd(QString("open %1 shared").arg(table)), "ok");
    }
    // All four get their command before any answer is awaited, so they run together.
    for (int p = 1; p <= 4; ++p) children[p - 1]->send(QString("fill %1 %2").arg(p).arg(perProcess));
    // Answers are read in process order, but each child fills independently, so a slow first child
    // only delays the reading.
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(children[p - 1]->receive(), "ok") << "process " << p;
    // Destroying the holders quits the children, so no process has the table open when it is read
    // below.
    children.clear();

    Table t;
    ASSERT_TRUE(t.open(table, OpenMode::ReadOnly));
    EXPECT_EQ(t.recCount(), quint32(4 * perProcess));
    QSet<qint64> seen;
    int duplicates = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        // Each record gets a unique key PROC*1000000+SEQ; for example, process 3 record 42 gives
        // 3000042. SEQ is N(6), so it stays below 1000000 and keys from different processes cannot
        // collide.
        const qint64 key = t.value("PROC").toLongLong() * 1000000 + t.value("SEQ").toLongLong();
        if (seen.contains(key)) ++duplicates;
        seen.insert(key);
    }
    EXPECT_EQ(duplicates, 0);
    // Stops at the first lost record so that a bad run does not report thousands of failures.
    for (int p = 1; p <= 4; ++p)
        for (int s = 1; s <= perProcess; ++s)
            if (!seen.contains(qint64(p) * 1000000 + s)) {
                ADD_FAILURE() << "record " << p << "/" << s << " lost";
                return;
            }
    const qint64 size = QFileInfo(t.fileName()).size();
    // Header, then each record at its fixed length, then one trailing byte; a lost or overlapping
    // append would change the size.
    EXPECT_EQ(size, t.header().headerLength + qint64(4 * perProcess) * t.header().recordLength + 1);
}
