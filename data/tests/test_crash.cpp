// Kill points: a writer (crash_child) is killed just before each of its writes in
// turn (killwrite preloaded); after each, this process opens the table shared and
// writes it, every tag must hold against the records, every record be found by a
// seek of its key in every tag, and the killed operation be wholly there or wholly
// absent, step by step, never short of a step the writer reported done.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <memory>

#include "crash_rows.h"
#include "engine/tableindex.h"
#include "testsupport.h"

using namespace engine;

namespace {

using Rows = QStringList;  // "CODE|NAME|SEQ|NOTE" per record

QString rowText(const crashrows::Row& r, int fields = 4) {
    return QStringList{fields > 0 ? r.code : QString(), fields > 1 ? r.name : QString(),
                       fields > 2 ? QString::number(r.seq) : QString("0"),
                       fields > 3 ? r.note : QString()}
        .join('|');
}

QString current(const Table& t) {
    return QStringList{t.value("CODE").toString().trimmed(), t.value("NAME").toString().trimmed(),
                       t.value("SEQ").toString(), t.value("NOTE").toString()}
        .join('|');
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine = dir.filePath("pristine");
        work = dir.filePath("work");
        QDir().mkpath(pristine);
        QDir().mkpath(work);
        Table::create(pristine + "/crash.dbf", crashrows::fields());
        Table t;
        ASSERT_TRUE(t.open(pristine + "/crash.dbf", OpenMode::Exclusive));
        for (int i = 1; i <= crashrows::kInitialRows; ++i) {
            const crashrows::Row r = crashrows::initial(i);
            t.append();
            t.setValue("CODE", r.code);
            t.setValue("NAME", r.name);
            t.setValue("SEQ", r.seq);
            t.setValue("NOTE", r.note);
            before << rowText(r);
        }
        t.createTags(crashrows::tags());
        t.close();
    }

    void restore(bool withIndex) {
        for (const QString& f : QDir(work).entryList(QDir::Files)) QFile::remove(work + "/" + f);
        for (const QString& f : QDir(pristine).entryList(QDir::Files))
            if (withIndex || !f.endsWith(".cdx")) {
                ASSERT_TRUE(QFile::copy(pristine + "/" + f, work + "/" + f));
            }
    }

    struct Run {
        bool killed = false;
        int reported = 0;  // the last step the writer printed as done
        int writes = -1;   // counted writes, when it was not killed
    };

    Run runChild(const QString& op, int killAt) {
        const testsupport::KilledRun k =
            testsupport::runKilledAt(testsupport::binaryDir() + "/data/tests/crash_child", {op, work + "/crash.dbf"}, killAt);
        Run r;
        for (const QByteArray& line : k.out.split('\n'))
            if (line.startsWith("done ")) r.reported = line.mid(5).toInt();
        r.killed = k.killed;
        r.writes = k.writes;
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
        }
        return r;
    }

    // Opens the table as the next workstation does, then as checkTable().
    Rows openWriteAndCheck() {
        Table t;
        try {
            if (!t.open(work + "/crash.dbf", OpenMode::Shared)) {
                ADD_FAILURE() << "the open was refused";
                return {};
            }
        } catch (const AppError& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        return checkTable(t);
    }

    // Reads the records, writes the table, and checks every tag; returns the records
    // as read before the write. The tags must be all there or none.
    Rows checkTable(Table& t) {
        Rows rows;
        try {
            rows = rowsOf(t);
            // Read through every tag before writing: a reader finds the tags whole too.
            if (t.indexes())
                for (const TagDefinition& d : crashrows::tags()) {
                    CdxTag* tag = t.indexes()->findTag(d.name);
                    if (!tag) continue;
                    std::vector<std::pair<QByteArray, quint32>> expected;
                    for (quint32 r = 1; r <= t.recCount(); ++r) {
                        t.goTo(r);
                        expected.emplace_back(tag->expression().evaluate(t.recordBytes()), r);
                    }
                    std::sort(expected.begin(), expected.end());
                    std::vector<std::pair<QByteArray, quint32>> walked;
                    t.setOrderTag(d.name);
                    for (t.goTop(); !t.eof() && walked.size() <= expected.size(); t.skip())
                        walked.emplace_back(tag->expression().evaluate(t.recordBytes()), t.recNo());
                    EXPECT_TRUE(walked == expected) << "tag " << d.name.toStdString() << " read before writing";
                }
            t.setOrderTag(QString());
            EXPECT_TRUE(t.append());
            t.setValue("CODE", "V00001");
            t.setValue("NAME", "Verifier");
            t.unlockAll();
            int tags = 0;
            for (const TagDefinition& d : crashrows::tags())
                if (t.indexes() && t.indexes()->findTag(d.name)) ++tags;
            EXPECT_TRUE(tags == 0 || tags == crashrows::tags().size()) << tags << " tags";
            if (!tags) return rows;
            const QStringList problems = t.indexes()->check();
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
            for (const TagDefinition& d : crashrows::tags()) {
                CdxTag* tag = t.indexes()->findTag(d.name);
                if (!tag) continue;
                t.setOrderTag(d.name);
                for (quint32 r = 1; r <= t.recCount(); ++r) {
                    t.goTo(r);
                    const QByteArray key = tag->expression().evaluate(t.recordBytes());
                    bool found = t.seek(QVariant(key));
                    // Equal keys (blank records) sort by record number.
                    while (found && !t.eof() && t.recNo() != r &&
                           tag->expression().evaluate(t.recordBytes()) == key)
                        t.skip();
                    if (!found || t.recNo() != r) {
                        ADD_FAILURE() << "record " << r << " not found by its key in tag "
                                      << d.name.toStdString();
                        break;  // one record tells; the others would repeat it
                    }
                }
            }
            t.close();
        } catch (const AppError& e) {
            ADD_FAILURE() << e.what();
        }
        return rows;
    }

    enum class Next {
        Opens,      // the next workstation opens the table after the kill
        HadItOpen,  // it had the table open (shared) all along, its pages in memory
        LocksItWhole  // as HadItOpen, then takes the file lock and reads ahead: what
                      // it reads must be what a workstation opening the table reads
    };

    Rows rowsOf(Table& t) {
        Rows rows;
        for (quint32 r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            rows << current(t);
        }
        return rows;
    }

    // Every kill point of `op`: `outcome` says whether the records found are a state
    // the operation may leave, given the last step reported done.
    void sweep(const QString& op, const std::function<void(const Rows&, int reported)>& outcome,
               Next next = Next::Opens, bool withIndex = true) {
        restore(withIndex);
        const Run full = runChild(op, 0);
        ASSERT_FALSE(full.killed);
        ASSERT_GT(full.writes, 0);
        RecordProperty(("kill_points_" + op).toStdString(), full.writes);
        for (int n = 1; n <= full.writes; ++n) {
            SCOPED_TRACE(QString("%1, killed before write %2 of %3").arg(op).arg(n).arg(full.writes).toStdString());
            restore(withIndex);
            Table holder;
            if (next != Next::Opens) {
                ASSERT_TRUE(holder.open(work + "/crash.dbf", OpenMode::Shared));
                holder.setOrderTag("NAMESEQ");
                for (holder.goTop(); !holder.eof(); holder.skip()) {
                }
            }
            const Run r = runChild(op, n);
            EXPECT_TRUE(r.killed);
            if (next == Next::LocksItWhole) {
                ASSERT_TRUE(holder.lockFile());
                const Rows held = rowsOf(holder);
                Table other;
                ASSERT_TRUE(other.open(work + "/crash.dbf", OpenMode::Shared));
                EXPECT_EQ(held, rowsOf(other));
                EXPECT_EQ(held, rowsOf(holder));
                other.close();
                holder.unlockAll();
            }
            outcome(next == Next::Opens ? openWriteAndCheck() : checkTable(holder), r.reported);
        }
    }

    // For operations of a few steps: the records must be one of `states` (the state
    // after step i at position i), at least the one reported.
    void sweepSteps(const QString& op, const QVector<Rows>& states, Next next = Next::Opens,
                    bool withIndex = true) {
        sweep(op, [&](const Rows& rows, int reported) {
            const int at = states.indexOf(rows);
            EXPECT_GE(at, 0) << "a state the operation never makes:\n"
                             << rows.join("\n").toStdString();
            EXPECT_GE(at, reported);
        }, next, withIndex);
    }

    QTemporaryDir dir;
    QString pristine, work;
    Rows before;
};

TEST_F(CrashTest, ASharedAppendIsWhollyThereOrAbsentAtEveryKillPoint) {
    QVector<Rows> states{before};
    for (int fields = 0; fields <= 4; ++fields) states << before + Rows{rowText(crashrows::appended(), fields)};
    for (Next next : {Next::Opens, Next::HadItOpen}) sweepSteps("append", states, next);
}

TEST_F(CrashTest, AKeyChangeIsWhollyThereOrAbsentAtEveryKillPoint) {
    const int i = int(crashrows::kChangedRecord) - 1;
    const crashrows::Row old = crashrows::initial(i + 1);
    crashrows::Row code = old;
    code.code = crashrows::changed().code;
    crashrows::Row both = code;
    both.name = crashrows::changed().name;
    Rows one = before, two = before;
    one[i] = rowText(code);
    two[i] = rowText(both);
    for (Next next : {Next::Opens, Next::HadItOpen}) sweepSteps("keychange", {before, one, two}, next);
}

// Several fields in one call are one change, whatever their tags and memos.
TEST_F(CrashTest, AWholeRecordWriteIsWhollyThereOrAbsentAtEveryKillPoint) {
    const Rows appended = before + Rows{rowText(crashrows::appended())};
    const int i = int(crashrows::kChangedRecord) - 1;
    crashrows::Row r = crashrows::initial(i + 1);
    r.code = crashrows::changed().code;
    r.name = crashrows::changed().name;
    r.note = crashrows::longNote();
    Rows rewritten = before;
    rewritten[i] = rowText(r);
    for (Next next : {Next::Opens, Next::HadItOpen}) {
        sweepSteps("appendwhole", {before, appended}, next);
        for (const char* op : {"rewrite", "rewritelocked"}) sweepSteps(op, {before, rewritten}, next);
    }
    sweepSteps("rewrite", {before, rewritten}, Next::LocksItWhole);
}

TEST_F(CrashTest, AMemoRewriteIsWhollyThereOrAbsentAtEveryKillPoint) {
    const int i = int(crashrows::kMemoRecord) - 1;
    crashrows::Row r = crashrows::initial(i + 1);
    r.note = crashrows::longNote();
    Rows after = before;
    after[i] = rowText(r);
    for (Next next : {Next::Opens, Next::HadItOpen}) sweepSteps("memo", {before, after}, next);
}

TEST_F(CrashTest, TagBuildsLeaveTheRecordsAndWholeTagsAtEveryKillPoint) {
    for (const char* op : {"rebuild", "sharedbuild"}) sweepSteps(op, {before});
    sweepSteps("firstbuild", {before}, Next::Opens, false);  // the index file is new
}

// Other programs read a table whose writer died in the middle of a change (its
// index file marked): the table by its count, the index as a whole tree of the keys
// before or after the change; and after the next open, every record's key.
TEST_F(CrashTest, OtherProgramsReadATableLeftInTheMiddleOfAChange) {
    const QString indexDump = QStandardPaths::findExecutable("index_dump");
    if (indexDump.isEmpty()) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) is not installed";
    auto codes = [&] {
        const testsupport::RunResult r = testsupport::run(indexDump, {"--type=char", work + "/crash.cdx", "CODE"});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.out.trimmed().split('\n').size();
    };
    auto dbfreadCount = [&] {
        const testsupport::RunResult r = testsupport::python(
            "import sys, dbfread; print(len(dbfread.DBF(sys.argv[1], load=True).records))",
            {work + "/crash.dbf"});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.out.trimmed().toInt();
    };
    bool marked = false;
    for (int n = 1; n < 40 && !marked; ++n) {
        restore(true);
        runChild("append", n);
        marked = testsupport::readFile(work + "/crash.cdx").mid(16, 4) != QByteArray(4, '\0');
    }
    ASSERT_TRUE(marked) << "no kill point leaves the index file marked";
    const int keys = codes(), records = dbfreadCount();
    EXPECT_TRUE(keys == crashrows::kInitialRows || keys == crashrows::kInitialRows + 1) << keys;
    EXPECT_TRUE(records == crashrows::kInitialRows || records == crashrows::kInitialRows + 1) << records;

    openWriteAndCheck();  // completes the change and appends one record
    EXPECT_EQ(codes(), crashrows::kInitialRows + 2);
    EXPECT_EQ(dbfreadCount(), crashrows::kInitialRows + 2);
}

// A tag build killed half-way leaves the index files to be rebuilt from the records,
// which needs the table alone: while another workstation has it open, an opener and
// that workstation get the retryable error; the first open after it closed rebuilds.
TEST_F(CrashTest, ARebuildWaitsForTheTableToBeFree) {
    std::unique_ptr<Table> holderOpen;
    bool marked = false;
    for (int n = 1; n < 40 && !marked; ++n) {
        holderOpen.reset(new Table);
        restore(true);
        ASSERT_TRUE(holderOpen->open(work + "/crash.dbf", OpenMode::Shared));
        runChild("sharedbuild", n);
        marked = testsupport::readFile(work + "/crash.cdx").mid(16, 4) != QByteArray(4, '\0');
    }
    ASSERT_TRUE(marked) << "no kill point leaves the index file marked";
    for (const AppError& e : {testsupport::errorOf([&] {
                                  Table other;
                                  other.open(work + "/crash.dbf", OpenMode::Shared);
                              }),
                              testsupport::errorOf([&] {
                                  holderOpen->setOrderTag("CODE");
                                  holderOpen->goTop();
                              })}) {
        EXPECT_EQ(e.kind, KindLock) << e.what();
        EXPECT_TRUE(e.canRetry);
    }
    holderOpen.reset();
    EXPECT_EQ(openWriteAndCheck(), before);
}

// An exclusive appender's records reach the file in batches before its keys do; what
// reached it is kept, keyed, each record whole but the last, whose fields are written
// one by one after its batch.
TEST_F(CrashTest, AnExclusiveBulkAppendKeepsKeyedRecordsAtEveryKillPoint) {
    sweep("bulk", [&](const Rows& rows, int) {
        ASSERT_GE(rows.size(), before.size());
        EXPECT_EQ(rows.mid(0, before.size()), before);
        const int added = rows.size() - before.size();
        for (int k = 0; k < added; ++k) {
            const QString& got = rows[before.size() + k];
            if (got == rowText(crashrows::bulk(k), 3)) continue;
            bool partial = false;
            for (int fields = 0; fields < 3; ++fields)
                partial = partial || got == rowText(crashrows::bulk(k), fields);
            EXPECT_TRUE(partial && k == added - 1) << "record " << before.size() + k + 1 << ": "
                                                   << got.toStdString();
        }
    });
}

}  // namespace
