// dbserver: aliases, field access by name and the zero rule, blanking, counting under
// a filter, seek on the first tag, and an object whose open was refused.
#include "dbserver.h"

#include <QRegularExpression>

#include "engine/table.h"
#include "engine/tableindex.h"
#include "testsupport.h"

using namespace engine;
using testsupport::field;

namespace {

class DbserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        setNetErr(false);
        // A chart with its codes, a blank (free) record and the program's index.
        Table::create(path("planctas.dbf"), {field("CODIGO", 'C', 15), field("DETALLE", 'M', 10),
                                              field("ALIAS", 'N', 3), field("ALTA", 'D', 8),
                                              field("ACTIVA", 'L', 1)});
        Table t;
        ASSERT_TRUE(t.open(path("planctas.dbf"), OpenMode::Exclusive));
        const char* codes[] = {"2.0.0.00.00", "1.0.0.00.00", "1.2.0.00.00", "", "1.1.0.00.00", "1.1.1.00.00"};
        int alias = 0;
        for (const char* c : codes) {
            t.append();
            t.setValue("CODIGO", c);
            if (*c) {
                t.setValue("ALIAS", ++alias);
                t.setValue("ALTA", QDate(2024, 3, alias));
                t.setValue("ACTIVA", true);
                t.setValue("DETALLE", QString("Cuenta %1").arg(c));
            }
        }
        t.createTags({{"codigo", "codigo"}, {"alias", "alias"}});
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(DbserverTest, AliasesCountUpForTablesOfOneName) {
    dbserver a(path("planctas"), path("planctas"));
    EXPECT_EQ(a.calias, QString("planctas"));
    dbserver b(path("planctas"), path("planctas"));
    dbserver c(path("planctas"), path("planctas"));
    const QRegularExpression numbered("^planctas(\\d+)$");
    auto mb = numbered.match(b.calias), mc = numbered.match(c.calias);
    ASSERT_TRUE(mb.hasMatch()) << b.calias.toStdString();
    ASSERT_TRUE(mc.hasMatch()) << c.calias.toStdString();
    EXPECT_EQ(mc.captured(1).toInt(), mb.captured(1).toInt() + 1);  // one run-wide counter

    // Each object keeps its own place.
    a.goTop();
    b.goBottom();
    EXPECT_EQ(a.fieldget("CODIGO").toString().trimmed(), QString(""));
    EXPECT_EQ(b.fieldget("CODIGO").toString().trimmed(), QString("2.0.0.00.00"));

    // Once the first is closed, its name is free again.
    a.close();
    dbserver d(path("planctas"), path("planctas"));
    EXPECT_EQ(d.calias, QString("planctas"));
}

TEST_F(DbserverTest, FieldsByNameAndTheZeroRule) {
    dbserver db(path("planctas"), path("planctas"));
    ASSERT_TRUE(db.seek("1.1.1"));
    ASSERT_TRUE(db.RLock());
    struct Case {
        const char* field;
        QVariant written;  // what fieldPut writes and returns
        QVariant reads;    // what the field then holds
    } cases[] = {
        {"CODIGO", QString(), QString()},
        {"DETALLE", QString(), QString()},
        {"ALTA", QDate(), QDate()},
        {"ACTIVA", false, false},
        {"alias", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(db.fieldPut(c.field, 0), c.written);
        EXPECT_EQ(db.fieldget(c.field).toString().trimmed(), c.reads.toString().trimmed());
    }
    // Other values go in unchanged.
    EXPECT_EQ(db.fieldPut("ALIAS", 7), QVariant(7));
    EXPECT_EQ(db.get("alias").toInt(), 7);
    EXPECT_EQ(db.set("Codigo", "9.9").toString(), QString("9.9"));
    // A name the table lacks reads as no value and writes nothing.
    EXPECT_FALSE(db.fieldget("NOSUCH").isValid());
    EXPECT_FALSE(db.fieldPut("NOSUCH", 5).isValid());
    EXPECT_FALSE(db.get("NOSUCH").isValid());
    EXPECT_FALSE(db.fieldget(0).isValid());
    EXPECT_FALSE(db.fieldget(99).isValid());

    EXPECT_EQ(db.toQdate(4), QDate());         // empty date
    EXPECT_EQ(db.toQdate(3), QDate(2000, 1, 1));  // a number is no date
    db.goTop();
    db.seek("1.0");
    EXPECT_EQ(db.toQdate(4), QDate(2024, 3, 2));
}

// Several fields at once: each as fieldPut writes it, and a value that does not
// fit writes none of them.
TEST_F(DbserverTest, SeveralFieldsAtOnceAreAllWrittenOrNone) {
    dbserver db(path("planctas"), path("planctas"));
    ASSERT_TRUE(db.seek("1.1.1"));
    ASSERT_TRUE(db.RLock());
    const quint32 here = db.RecNo();
    db.fieldsPut({{"DETALLE", 0}, {"ALTA", 0}, {"ACTIVA", 0}, {"NOSUCH", 5}, {"alias", 7}});
    db.goTop();
    db.goTo(here);
    EXPECT_EQ(db.get("CODIGO").toString().trimmed(), QString("1.1.1.00.00"));
    EXPECT_EQ(db.get("DETALLE").toString(), QString());
    EXPECT_EQ(db.toQdate(4), QDate());
    EXPECT_FALSE(db.get("ACTIVA").toBool());
    EXPECT_EQ(db.get("ALIAS").toInt(), 7);

    EXPECT_THROW(db.fieldsPut({{"CODIGO", "9.9"}, {"ALIAS", 12345}}), AppError);
    db.goTo(here);
    EXPECT_EQ(db.get("CODIGO").toString().trimmed(), QString("1.1.1.00.00"));

    ASSERT_TRUE(db.Append({{"CODIGO", "3.0"}, {"DETALLE", "Nueva"}, {"ALIAS", 9}, {"ALTA", 0}, {"NOSUCH", 1}}));
    EXPECT_EQ(db.RecNo(), 7u);
    db.goTo(7);
    EXPECT_EQ(db.get("CODIGO").toString().trimmed(), QString("3.0"));
    EXPECT_EQ(db.get("DETALLE").toString(), QString("Nueva"));
    EXPECT_EQ(db.get("ALIAS").toInt(), 9);
    EXPECT_TRUE(db.seek("3.0"));  // its key went with it
    EXPECT_THROW(db.Append({{"CODIGO", "4.0"}, {"ALIAS", 12345}}), AppError);
    db.clearFilter();
    EXPECT_EQ(db.RecCount(), 7u);
}

TEST_F(DbserverTest, BlankingCountingAndSeeking) {
    dbserver db(path("planctas"), path("planctas"));
    // A seek on the first tag finds the first code beginning with the text.
    ASSERT_TRUE(db.seek("1.1"));
    EXPECT_EQ(db.RecNo(), 5u);
    EXPECT_FALSE(db.seek("1.3"));
    EXPECT_TRUE(db.Eof());

    db.setfilter([](const dbserver& r) { return !r.fieldget("CODIGO").toString().trimmed().isEmpty(); },
                 "!empty(codigo)");
    ASSERT_TRUE(db.seek("1.2"));
    EXPECT_EQ(db.RecCount(), 5u);
    EXPECT_EQ(db.RecNo(), 3u);  // counting left the record where it was

    ASSERT_TRUE(db.RLock());
    db.delRec();
    EXPECT_EQ(db.RecCount(), 4u);  // the blanked record no longer passes
    db.clearFilter();
    EXPECT_EQ(db.RecCount(), 6u);  // without a filter blank records count
    db.goTo(3);
    EXPECT_EQ(db.fieldget("CODIGO").toString().trimmed(), QString());
    EXPECT_EQ(db.fieldget("ALIAS").toInt(), 0);
    EXPECT_EQ(db.toQdate(4), QDate());
    EXPECT_FALSE(db.fieldget("ACTIVA").toBool());

    // The blank key of the first tag finds a free record to reuse.
    ASSERT_TRUE(db.seek(QString(15, ' ')));
    EXPECT_EQ(db.RecNo(), 3u);

    db.setOrder("nosuchtag");  // natural order, no error
    db.goTop();
    EXPECT_EQ(db.RecNo(), 1u);
}

TEST_F(DbserverTest, VaciarBlanksEveryRecordWhateverTheOrder) {
    // On a number tag with negative keys the blank key (0) is not the lowest: a
    // blanked record jumps forward past records not yet visited.
    Table::create(path("balance.dbf"), {field("MES", 'N', 4), field("DEBE", 'N', 12, 2)});
    {
        Table t;
        ASSERT_TRUE(t.open(path("balance.dbf"), OpenMode::Exclusive));
        for (int v : {-5, -3, 7, -1, 2}) {
            t.append();
            t.setValue("MES", v);
            t.setValue("DEBE", 10);
        }
        t.createTags({{"mes", "mes"}});
    }
    dbserver db(path("balance"), path("balance"));
    db.vaciar();
    EXPECT_TRUE(db.Eof());
    for (db.goTop(); !db.Eof(); db.skip()) {
        EXPECT_EQ(db.fieldget("MES").toInt(), 0) << db.RecNo();
        EXPECT_EQ(db.fieldget("DEBE").toInt(), 0) << db.RecNo();
    }
    EXPECT_EQ(db.RecCount(), 5u);
    db.unlock();
    db.close();
    Table t;
    ASSERT_TRUE(t.open(path("balance.dbf"), OpenMode::ReadOnly));
    EXPECT_EQ(t.indexes()->check(), QStringList());
}

TEST_F(DbserverTest, AnObjectWhoseOpenWasRefusedNeverActs) {
    dbserver holder(path("planctas"), path("planctas"));
    dbserver refused(path("planctas"), path("planctas"), false);  // exclusive: refused
    EXPECT_TRUE(netErr());
    EXPECT_FALSE(refused.isOpen());
    const std::function<void()> ops[] = {
        [&] { refused.goTop(); },
        [&] { refused.Eof(); },
        [&] { refused.fieldget("CODIGO"); },
        [&] { refused.fieldPut("CODIGO", "x"); },
        [&] { refused.seek("1"); },
        [&] { refused.Append(); },
        [&] { refused.RecCount(); },
        [&] { refused.vaciar(); },
    };
    for (const auto& op : ops) {
        AppError e = testsupport::errorOf(op);
        EXPECT_EQ(e.kind, KindNotOpen);
        EXPECT_TRUE(e.canRetry);
    }
    refused.close();  // does nothing
    refused.close();
    // The holder's table is untouched.
    holder.goTop();
    EXPECT_FALSE(holder.Eof());
}

// A handler of the user interface that fails with a retryable error: run again
// only while it has written nothing, so Retry never makes a change twice.
TEST_F(DbserverTest, AHandlerIsRunAgainOnRetryOnlyWhileItHasWrittenNothing) {
    struct Case {
        const char* what;
        bool writesBeforeFailing;
        int expectedRuns;
        bool expectedRetryOffered;
        quint32 expectedRecords;
    };
    const Case cases[] = {
        {"fails before any write", false, 2, true, 7},
        {"fails after a write", true, 1, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        std::vector<bool> retryOffered, ignoreOffered;
        setErrorHandler([&](const AppError& e) {
            retryOffered.push_back(e.canRetry);
            ignoreOffered.push_back(e.canDefault);
            return e.canRetry ? ErrorAction::Retry : ErrorAction::Default;
        });
        const bool completed = runHandler([&] {
            ++runs;
            dbserver t(path("planctas"), path("planctas"));
            if (runs == 1 && !c.writesBeforeFailing)
                throw AppError(KindNotOpen, "TEST", 1, "not yet", {}, {}, 0, true);
            ASSERT_TRUE(t.Append());
            t.set("CODIGO", QString("3.0.0.00.00"));
            if (runs == 1) throw AppError(KindNotOpen, "TEST", 1, "half-way", {}, {}, 0, true);
        });
        setErrorHandler({});
        EXPECT_EQ(runs, c.expectedRuns);
        ASSERT_EQ(retryOffered.size(), 1u);
        EXPECT_EQ(retryOffered[0], c.expectedRetryOffered);
        EXPECT_TRUE(ignoreOffered[0] || c.expectedRetryOffered) << "a handler stopped half-way can be left";
        EXPECT_EQ(completed, c.expectedRetryOffered);
        dbserver t(path("planctas"), path("planctas"));
        EXPECT_EQ(t.RecCount(), c.expectedRecords) << "one new record each, never two";
    }
}

}  // namespace
