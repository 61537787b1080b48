// The global error handler: its decisions, its texts, the report and the box.
#include "errorsys.h"
#include "dbserver.h"
#include "programfolder.h"
#include "tablas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <optional>
#include <vector>

using engine::AppError;
using engine::ErrorAction;
using errorsys::BoxButton;

namespace {

// The arguments after the file name are, in order, the operation, the OS error code and the retry,
// default and substitute flags. The same order appears in every AppError built below.
AppError makeError(int kind, int os, bool retry, bool deflt, bool subst) {
    return AppError(kind, "DBF", 1003, "Open error", "clientes.dbf", {}, os, retry, deflt,
                    subst);
}

// What an error box showed.
struct Shown {
    QString text;
    QString title;
    // The two optional buttons the error box was asked to offer; Abort is not among them because
    // the real box always shows it.
    errorsys::BoxButtons buttons;
};

// A message hook whose error box is answered by `answer`.
messages::MessageHook answering(std::function<BoxButton(const Shown&)> answer) {
    messages::MessageHook hook;
    hook.errorBox = [answer](const QString& text, const QString& title, bool retry, bool ignore) {
        // Only the error box is hooked, so confirmations and alerts fall through to whatever the
        // handler does without a hook.
        return answer(Shown{text, title, {retry, ignore}});
    };
    return hook;
}

// Installs the handler with a box that answers as told and a sender that only
// records, and puts everything back afterwards.
class Handler : public ::testing::Test {
protected:
    void SetUp() override {
        // Reinstalled for every test, with no report address, so nothing is reported unless a test
        // sets one. The lock wait of 10000 ms is long enough that a lock error inside it is
        // retried without a box.
        errorsys::MYERRORSYS(QDir::currentPath());
        errorsys::setReportAddress(QUrl());
        errorsys::setLockWaitMs(10000);
        engine::setNetErr(false);
        messages::setHook(answering([this](const Shown& shown) {
            boxes.push_back(shown);
            // Answers are consumed in order, one per box shown; once the queue is empty every
            // further box gets Ignore.
            BoxButton a = answers.empty() ? BoxButton::Ignore : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return a;
        }));
        // The sender only records the URL and body, so no test built on this fixture touches the
        // network.
        errorsys::setReportSender(
            [this](const QUrl& url, const QByteArray& body) { sent.push_back({url, body}); });
    }
    void TearDown() override {
        messages::setHook({});
        errorsys::setReportSender({});
        errorsys::setReportAddress(QUrl());
        errorsys::setLockWaitMs(10000);
        // Drops the handler that MYERRORSYS installed, so a following test without the fixture
        // starts with no handler.
        engine::setErrorHandler({});
        engine::setNetErr(false);
    }

    std::vector<Shown> boxes;
    std::vector<BoxButton> answers;
    std::vector<std::pair<QUrl, QByteArray>> sent;
};

// ------------------------------------------------------------------ decisions

TEST_F(Handler, DecidesEachKindAndFlagCombination) {
    // One row per scenario: the error's kind, OS code and flags, the lock wait in force, the
    // answer given if a box appears, the expected action, whether the net error flag ends up set,
    // and whether a box appears and with which optional buttons.
    struct Case {
        const char* what;
        int kind, os;
        bool retry, deflt, subst;
        int lockWaitMs;
        BoxButton answer;
        ErrorAction action;
        bool netErr;
        bool box;
        bool offersRetry, offersIgnore;
    };
    const BoxButton I = BoxButton::Ignore, R = BoxButton::Retry;
    // Example rows: kind 5 with substitute set gives Substitute and no box. Kind 41 with retry set
    // and a 10000 ms wait gives a silent Retry, but with a 0 ms wait it asks. Kind 21 with OS code
    // 32 and a default gives Default with the net error flag set and no box. Without a default,
    // the same error asks, offering Retry only.
    const Case cases[] = {
        {"division by zero substituted", 5, 0, false, false, true, 10000, I,
         ErrorAction::Substitute, false, false, false, false},
        {"division by zero not substitutable", 5, 0, false, true, false, 10000, I,
         ErrorAction::Default, false, true, false, true},
        {"lock error retried silently", 41, 0, true, true, false, 10000, I,
         ErrorAction::Retry, false, false, false, false},
        {"lock error, wait over: asked, Retry", 41, 0, true, true, false, 0, R,
         ErrorAction::Retry, false, true, true, true},
        {"lock error, wait over: asked, Ignore", 41, 0, true, true, false, 0, I,
         ErrorAction::Default, false, true, true, true},
        {"lock error that cannot be retried", 41, 0, false, true, false, 10000, I,
         ErrorAction::Default, false, true, false, true},
        {"sharing violation on open", 21, 32, false, true, false, 10000, I,
         ErrorAction::Default, true, false, false, false},
        {"sharing violation, retryable too", 21, 32, true, true, false, 10000, I,
         ErrorAction::Default, true, false, false, false},
        {"sharing violation without default", 21, 32, true, false, false, 10000, R,
         ErrorAction::Retry, false, true, true, false},
        {"other open error", 21, 2, false, true, false, 10000, I, ErrorAction::Default,
         false, true, false, true},
        {"append lock refused", 40, 0, false, true, false, 10000, I, ErrorAction::Default,
         true, false, false, false},
        {"append lock without default", 40, 0, true, false, false, 10000, R,
         ErrorAction::Retry, false, true, true, false},
        {"any other error, both offered, Retry", 23, 5, true, true, false, 10000, R,
         ErrorAction::Retry, false, true, true, true},
        {"any other error, both offered, Ignore", 23, 5, true, true, false, 10000, I,
         ErrorAction::Default, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // A case that expects no box leaves this answer unused; it is replaced at the next case
        // anyway.
        answers = {c.answer};
        // decide sets this flag for some cases, so it is cleared each time to keep one case from
        // leaking into the next.
        engine::setNetErr(false);
        errorsys::setLockWaitMs(c.lockWaitMs);
        AppError e = makeError(c.kind, c.os, c.retry, c.deflt, c.subst);
        EXPECT_EQ(engine::decide(e), c.action);
        EXPECT_EQ(engine::netErr(), c.netErr);
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes[0].buttons.retry, c.offersRetry);
            EXPECT_EQ(boxes[0].buttons.ignore, c.offersIgnore);
            // A table another workstation keeps is told as busy, in Spanish;
            // everything else is a run-time error.
            const bool busy = c.kind == engine::KindLock || (c.kind == 21 && c.os == 32);
            EXPECT_EQ(boxes[0].title, busy ? QStringLiteral("Tabla en uso")
                                           : QStringLiteral("A run-time error has occurred"));
            if (busy) {
                // The table is named by its file name without the extension: "clientes.dbf"
                // becomes "clientes".
                EXPECT_TRUE(boxes[0].text.startsWith("\r\nLa tabla clientes está en uso en otra terminal.\r\n"))
                    << boxes[0].text.toStdString();
            }
        }
    }
}

TEST(Decision, AnAnswerTheBoxDidNotOfferEndsTheProgram) {
    // `bare` offers neither Retry nor Ignore, so the only answer it accepts is Abort, and Abort
    // always means Raise.
    AppError bare = makeError(23, 0, false, false, false);
    AppError both = makeError(23, 0, true, true, false);
    EXPECT_EQ(errorsys::actionFor(bare, BoxButton::Retry), ErrorAction::Raise);
    EXPECT_EQ(errorsys::actionFor(bare, BoxButton::Ignore), ErrorAction::Raise);
    EXPECT_EQ(errorsys::actionFor(both, BoxButton::Abort), ErrorAction::Raise);
    EXPECT_EQ(errorsys::actionFor(both, BoxButton::Retry), ErrorAction::Retry);
    EXPECT_EQ(errorsys::actionFor(both, BoxButton::Ignore), ErrorAction::Default);
}

TEST_F(Handler, LockRetriesAreBoundedThenAskedWithRetry) {
    // Each wait lasts 150 ms. The first box comes after one wait and answers Retry. A second full
    // wait follows, and the second box answers Ignore, so the guarded call reports failure.
    errorsys::setLockWaitMs(150);
    answers = {BoxButton::Retry, BoxButton::Ignore};
    int attempts = 0;
    QElapsedTimer clock;
    clock.start();
    bool done = engine::guarded([&] {
        ++attempts;
        throw AppError(engine::KindLock, "DBF", 1038, "Lock error", "balance.cdx", {}, 0, true,
                       true);
    });
    EXPECT_FALSE(done);  // Ignore: the operation failed with its default
    // Retry started a second full wait before the box came back.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].buttons.retry);
    // Two full 150 ms waits have passed. Attempts exceed 2 because each wait retries silently more
    // than once.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_GT(attempts, 2);
}

TEST_F(Handler, ALockThatComesFreeEndsTheWaitWithoutABox) {
    int attempts = 0;
    bool done = engine::guarded([&] {
        // The fifth attempt succeeds, well inside the 10000 ms wait from SetUp, so the lock error
        // never reaches a box.
        if (++attempts < 5)
            throw AppError(engine::KindLock, "DBF", 1038, "Lock error", "balance.cdx", {}, 0,
                           true, true);
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(attempts, 5);
    EXPECT_TRUE(boxes.empty());
}

// One operation of the user waits about the handler's limit for its locks,
// whatever each attempt took before its lock error came (the engine already waits
// a second for a record or file lock, five for an index lock, or retries at once),
// then the box names the table and offers Retry; a silent retry never asks again
// what the user answered, and the operation completes once the lock goes. The
// clock is the test's: each attempt moves it as long as the engine's wait would.
TEST_F(Handler, AnOperationsLockWaitEndsInTheBusyBoxHoweverItsAttemptsAreSpaced) {
    struct Case {
        const char* what;
        // How far each attempt moves the fake clock; it stands for the time the engine's own lock
        // wait would take.
        qint64 attemptMs;
    };
    const Case cases[] = {
        {"attempts back to back", 10},
        {"a record or file lock: a second each", 1100},
        {"an index lock: five seconds each", 5000},
    };
    // Set so that the final check can show the busy table is still not sent as a report.
    errorsys::setReportAddress(QUrl("https://reports.example/error"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // A fake clock read by the handler through setLockClock, which makes the timing
        // deterministic whatever the real time taken.
        qint64 now = 0;
        QVector<qint64> boxedAt;
        errorsys::setLockClock([&] { return now; });
        messages::MessageHook hook = answering([&](const Shown& shown) {
            boxes.push_back(shown);
            // Records the fake time of each box so the spacing between boxes can be checked.
            boxedAt.append(now);
            return BoxButton::Retry;
        });
        int questions = 0, notices = 0, attempts = 0;
        // Counters only; the checks further down expect each to be asked once, since retries
        // replay the first answers.
        hook.confirmar = [&](const QString&, const QString&, QObject*) { ++questions; return true; };
        hook.alerta = [&](const QString&, const QString&, QObject*) { ++notices; };
        messages::setHook(hook);
        // Another workstation holds asientos for 30 s; the handler asks first.
        const bool completed = engine::runHandler([&] {
            ++attempts;
            if (!messages::confirmar("¿Crear asientos de cierre?", "Cierre")) return;
            messages::alerta("Se crearán los asientos de cierre", "Cierre");
            now += c.attemptMs;
            // The holder lets go at 30000 ms. At 1100 ms per attempt, attempt 27 reaches 29700 and
            // throws, and attempt 28 reaches 30800 and completes. At 5000 ms, the sixth attempt
            // reaches exactly 30000 and completes.
            if (now < 30000)
                throw AppError(engine::KindLock, "JOURNAL", 20, "En uso", "/p/1/2024/asientos.dbf",
                               "lock", 0, true);
        });
        // The real clock is restored before the checks, so a failed assertion does not leave the
        // fake clock in place for later cases.
        errorsys::setLockClock({});
        EXPECT_TRUE(completed);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(notices, 1);
        EXPECT_GT(attempts, 3);
        // Within about 10 s of waiting, then again 10 s after each Retry.
        ASSERT_GE(boxedAt.size(), 2);
        // The first box comes near the 10000 ms limit from SetUp; the window of 8000 to 12000 ms
        // allows for how the attempts fall around it.
        EXPECT_GE(boxedAt[0], 8000);
        EXPECT_LE(boxedAt[0], 12000);
        EXPECT_LE(boxedAt[1] - boxedAt[0], 12000);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Tabla en uso"));
        EXPECT_TRUE(boxes[0].text.startsWith("\r\nLa tabla asientos está en uso en otra terminal.\r\n"))
            << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].buttons.retry);
        // The busy box offers Retry without Ignore for these lock errors.
        EXPECT_FALSE(boxes[0].buttons.ignore);
        EXPECT_TRUE(sent.empty());  // a busy table is no fault to report
    }
}

// The same with the engine's own spacing, on the real clock and a short limit:
// every attempt waits out the record lock's patience (a little over a second)
// before its error, and the box still comes within the limit's reach.
TEST_F(Handler, AttemptsSpacedByTheEnginesOwnPatienceStillEndInTheBox) {
    testsupport::ProgramFolder folder;
    // A table inside the temporary program folder that ProgramFolder provides.
    const QString asientos = QDir(folder.path()).filePath("0/asientos");
    dbserver otra(asientos);
    ASSERT_TRUE(otra.isOpen());
    // `otra` holds the table lock, standing in for another workstation, until attempt 5 closes it.
    ASSERT_TRUE(otra.Lock());
    // Each conPaciencia call keeps trying for about 1100 ms before it gives up. That is longer
    // than the record lock's usual second, so each attempt takes a noticeable share of the 2500 ms
    // limit.
    tablas::setPacienciaBloqueo(1100);
    // With attempts of about 1.1 s each, the 2500 ms limit runs out after two or three attempts.
    // The queued Retry starts a new wait, and attempt 5 then gets the lock because `otra` was
    // closed.
    errorsys::setLockWaitMs(2500);
    answers = {BoxButton::Retry};
    int attempts = 0;
    const bool completed = engine::runHandler([&] {
        // Each attempt opens its own handle on the table, as a fresh run of the operation would.
        dbserver t(asientos);
        ++attempts;
        // The lock goes after a handful of attempts whether or not a box came.
        if (attempts == 5) otra.close();
        if (!tablas::conPaciencia([&] { return t.Lock(); }))
            throw AppError(engine::KindLock, "JOURNAL", 20, "En uso", asientos + ".dbf", "lock", 0, true);
    });
    // Put back to 1000 because SetUp does not reset it and later tests rely on it.
    tablas::setPacienciaBloqueo(1000);
    EXPECT_TRUE(completed);
    ASSERT_EQ(boxes.size(), 1u);
    // At most five attempts, since the fifth finds the lock released.
    EXPECT_LE(attempts, 5);
    EXPECT_TRUE(boxes[0].text.contains("La tabla asientos está en uso en otra terminal.")) << boxes[0].text.toStdString();
}

// What a retry keeps: the answers of the attempt before, in their order; a
// question the handler did not ask before is asked; another operation asks anew.
TEST_F(Handler, ARetryKeepsTheAnswersOfItsOperationOnly) {
    QStringList asked;
    messages::MessageHook hook = answering([](const Shown&) { return BoxButton::Retry; });
    hook.confirmar = [&](const QString& text, const QString&, QObject*) {
        asked << text;
        // Every question is answered yes except "¿Borrar?", so the replayed answers can be told
        // apart.
        return text != "¿Borrar?";
    };
    messages::setHook(hook);
    int attempts = 0;
    std::vector<bool> got;
    // Trace: attempt 1 asks both questions (true, false) and throws. Attempt 2 replays true and
    // false without asking, asks "¿Algo nuevo?" (true) and throws. Attempt 3 replays true and
    // false and completes, which gives the seven values expected below.
    engine::runHandler([&] {
        ++attempts;
        got.push_back(messages::confirmar("¿Renumerar?", "t"));
        got.push_back(messages::confirmar("¿Borrar?", "t"));
        if (attempts == 2) got.push_back(messages::confirmar("¿Algo nuevo?", "t"));
        if (attempts < 3)
            throw AppError(engine::KindLock, "CDX", 1014, "held", "balance.cdx", "lock", 0, true);
    });
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(asked, QStringList({"¿Renumerar?", "¿Borrar?", "¿Algo nuevo?"}));
    EXPECT_EQ(got, std::vector<bool>({true, false, true, false, true, true, false}));
    // A separate runHandler call is a new operation, so it asks again and `asked` grows to four
    // entries.
    engine::runHandler([&] { messages::confirmar("¿Renumerar?", "t"); });
    EXPECT_EQ(asked.size(), 4);
}

TEST_F(Handler, ErrorsOfTheHandlersOwnWorkAreNotReportedAgain) {
    errorsys::setReportAddress(QUrl("https://reports.example/error"));
    // The sender fails with an error of its own; a lock error inside the handler
    // is not waited on either.
    int lockAttempts = 0;
    // The sender raises errors of its own: a lock error that must get a single attempt, then a
    // write error that must neither open a box nor be reported again.
    errorsys::setReportSender([&](const QUrl&, const QByteArray&) {
        bool lockDone = engine::guarded([&] {
            ++lockAttempts;
            throw AppError(engine::KindLock, "DBF", 1038, "Lock error", "x.cdx", {}, 0, true,
                           true);
        });
        EXPECT_FALSE(lockDone);
        throw AppError(engine::KindWrite, "NET", 7, "Send failed");
    });
    answers = {BoxButton::Ignore};
    // Kind 23 with a default gets a box; the queued Ignore turns that into Default.
    AppError e = makeError(23, 0, false, true, false);
    EXPECT_EQ(engine::decide(e), ErrorAction::Default);
    EXPECT_EQ(lockAttempts, 1);
    ASSERT_EQ(boxes.size(), 1u);  // the first error's box only
    // The first line of the box text is the message line, preceded by CR LF.
    EXPECT_TRUE(boxes[0].text.startsWith("\r\nError DBF/1003  Open error: clientes.dbf"));

    // An error raised while the box is up is settled without a second box.
    messages::setHook(answering([&](const Shown& shown) {
        boxes.push_back(shown);
        // Decided while the outer box is open, this inner error gets Default with no box of its
        // own, so `boxes` ends with one entry.
        AppError inner = makeError(23, 0, false, true, false);
        EXPECT_EQ(engine::decide(inner), ErrorAction::Default);
        return BoxButton::Ignore;
    }));
    boxes.clear();
    EXPECT_EQ(engine::decide(e), ErrorAction::Default);
    EXPECT_EQ(boxes.size(), 1u);
}

// ------------------------------------------------------------------ texts

TEST(Texts, MessageLine) {
    struct Case {
        int severity;
        const char* subsystem;
        int subcode;
        const char* description;
        const char* file;
        const char* operation;
        int os;
        const char* expected;
    };
    const Case cases[] = {
        {2, "DBF", 1003, "Open error", "clientes.dbf", "", 0,
         "Error DBF/1003  Open error: clientes.dbf"},
        {2, "DBF", 1003, "Open error", "clientes.dbf", "", 32,
         "Error DBF/1003  Open error: clientes.dbf (DOS Error 32)"},
        {1, "DBF", 1003, "Open error", "clientes.dbf", "", 0,
         "Warning DBF/1003  Open error: clientes.dbf"},
        {2, "", 0, "Open error", "", "", 0, "Error ???" "/???  Open error"},
        {2, "BASE", 1081, "Argument error", "", "+", 0, "Error BASE/1081  Argument error: +"},
        {2, "BASE", 1081, "Argument error", "a.dbf", "+", 0,
         "Error BASE/1081  Argument error: a.dbf"},
        {2, "FORM", 1001, "", "", "Q_btnFoo", 2, "Error FORM/1001: Q_btnFoo (DOS Error 2)"},
        {2, "FORM", 1001, "", "", "", 0, "Error FORM/1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        AppError e(engine::KindArgument, c.subsystem, c.subcode, c.description, c.file,
                   c.operation, c.os);
        // Set after construction because the constructor takes no severity.
        e.severity = c.severity;
        EXPECT_EQ(errorsys::messageLine(e), QString::fromUtf8(c.expected));
    }
}

TEST(Texts, ReportTextIsCrLfLinesFromTheRaiserOutwards) {
    // Each line starts with CR LF: the message first, then one "Called from" line per caller from
    // the innermost outward.
    EXPECT_EQ(errorsys::reportText("Error DBF/1003  Open error: x.dbf (DOS Error 32)",
                                   {"dbserver::dbserver(120)", "ppal::init(88)", "main(14)"}),
              QStringLiteral("\r\nError DBF/1003  Open error: x.dbf (DOS Error 32)"
                             "\r\nCalled from dbserver::dbserver(120)"
                             "\r\nCalled from ppal::init(88)"
                             "\r\nCalled from main(14)"));
    // With no callers the text is the message line alone.
    EXPECT_EQ(errorsys::reportText("Error X/1", {}), QStringLiteral("\r\nError X/1"));
}

}  // namespace

// Outside the anonymous namespace so the report names it plainly.
namespace fixture {
// Filled in by raiseHere with the line that constructs the AppError, which is the line right after
// the assignment, hence __LINE__ + 1.
int g_raiseLine = 0;
// Kept out of line so that its frame shows in the captured chain.
__attribute__((noinline)) AppError raiseHere() {
    g_raiseLine = __LINE__ + 1;
    AppError e(engine::KindWrite, "DBF", 1011, "Write error", "asimovim.dbf");
    return e;
}
__attribute__((noinline)) AppError throughCaller() {
    AppError e = fixture::raiseHere();
    asm volatile("");  // keeps the call from becoming a tail call
    return e;
}
}  // namespace fixture

namespace {

TEST(Texts, CallersAreOurOwnFunctionsWithFileAndLineUpToMain) {
    // The source path that every reported caller is expected to end with.
    const QString here = QStringLiteral("ui/tests/errors_tests.cpp");
    // Raised directly, and raised in a handler that the toolkit calls: its frames
    // (signal dispatch, the button's own code) are left out.
    AppError direct = fixture::throughCaller();
    std::optional<AppError> viaToolkit;
    QPushButton button;
    // The lambda runs through Qt's signal dispatch, so toolkit frames lie between the test body
    // and throughCaller.
    QObject::connect(&button, &QPushButton::clicked, [&] { viaToolkit = fixture::throughCaller(); });
    button.click();
    ASSERT_TRUE(viaToolkit);

    for (const AppError* e : {&direct, &*viaToolkit}) {
        // The caller chain is captured when the AppError is built, not when it is thrown;
        // callerNames renders it as "function(line) file".
        const QStringList callers = errorsys::callerNames(e->callers);
        SCOPED_TRACE(callers.join('\n').toStdString());
        ASSERT_GE(callers.size(), 3);
        EXPECT_EQ(callers[0], QStringLiteral("fixture::raiseHere(%1) %2").arg(fixture::g_raiseLine).arg(here));
        EXPECT_TRUE(callers[1].startsWith("fixture::throughCaller(")) << callers[1].toStdString();
        EXPECT_TRUE(callers.last().startsWith("main(")) << callers.last().toStdString();
        for (const QString& c : callers) {
            // Each frame ends with this file, so frames from the toolkit and the test framework
            // are left out. No frame has a zero line number.
            EXPECT_TRUE(c.endsWith(QLatin1String(" ") + here)) << c.toStdString();
            EXPECT_FALSE(c.contains(QLatin1String("(0)"))) << c.toStdString();
        }
    }

    // This overload builds the message line itself and appends the error's own caller chain.
    QString report = errorsys::reportText(direct);
    EXPECT_TRUE(report.startsWith(
        QStringLiteral("\r\nError DBF/1011  Write error: asimovim.dbf\r\nCalled from "
                       "fixture::raiseHere(%1) %2\r\n")
            .arg(fixture::g_raiseLine)
            .arg(here)));
}

// ------------------------------------------------------------------ the report

TEST(Report, Base64IsWrappedAt76WithCrLfAfterEveryLine) {
    // The report is 8 bytes of "\r\nError " plus `length` bytes, and 57 bytes fill one
    // 76-character base64 line. So 48, 49 and 50 give 56, 57 and 58 bytes, on either side of one
    // full line. Likewise 106 and 107 give 114 and 115 bytes, exactly two full lines and one byte
    // beyond. A length of 1 gives a single short line.
    for (int length : {1, 48, 49, 50, 106, 107}) {
        SCOPED_TRACE(length);
        QString report = QStringLiteral("\r\nError ") + QString(length, QLatin1Char('x'));
        QByteArray wrapped = errorsys::reportBase64(report);
        // CR LF followed by "Error": the leading line end shows as "DQp".
        EXPECT_TRUE(wrapped.startsWith("DQpFcnJvci"));
        EXPECT_TRUE(wrapped.endsWith("\r\n"));
        QList<QByteArray> lines = wrapped.split('\n');
        // The text ends with CR LF, so splitting on LF leaves an empty last piece.
        ASSERT_EQ(lines.takeLast(), QByteArray());
        QByteArray joined;
        for (int i = 0; i < lines.size(); ++i) {
            ASSERT_TRUE(lines[i].endsWith('\r'));
            QByteArray line = lines[i].chopped(1);
            // Every line but the last is exactly 76 characters; the last holds 1 to 76.
            if (i + 1 < lines.size()) EXPECT_EQ(line.size(), 76);
            else EXPECT_TRUE(line.size() > 0 && line.size() <= 76);
            joined += line;
        }
        // The lines, joined without their line ends, decode back to the report's UTF-8 bytes.
        EXPECT_EQ(QByteArray::fromBase64(joined), report.toUtf8());
    }
}

TEST(Report, BodyIsTheFiveFormFieldsFullyEncoded) {
    errorsys::Installation who{" 0042 ", "20-12345678-6", "Pérez & Hijos S.A."};
    // The five fields come in a fixed order, and every value is percent-encoded, with a space as
    // %20 and not "+". The serial number loses its surrounding spaces. The wrapped base64 message
    // keeps its trailing CR LF, which is encoded too.
    QByteArray body = errorsys::reportBody(who, "PC-01", "\r\nError X/1");
    EXPECT_EQ(body,
              "serie=0042&cuit=20-12345678-6&nombre=P%C3%A9rez%20%26%20Hijos%20S.A."
              "&workstat=PC-01&mensaje=DQpFcnJvciBYLzE%3D%0D%0A");
}

TEST_F(Handler, ReportIsSentOnlyToAConfiguredHttpsAddress) {
    const QString report = QStringLiteral("\r\nError X/1");
    // No address is set yet, so nothing is sent.
    errorsys::REGISTRARERROR(report);
    EXPECT_TRUE(sent.empty()) << "no address configured";

    // setReportAddress refuses anything but https and returns false. As the sends that follow
    // show, the previous empty address stays in force.
    EXPECT_FALSE(errorsys::setReportAddress(QUrl("http://reports.example/error.php")));
    errorsys::REGISTRARERROR(report);
    EXPECT_TRUE(sent.empty()) << "plain http refused";

    EXPECT_FALSE(errorsys::setReportAddress(QUrl("reports.example/error.php")));
    errorsys::REGISTRARERROR(report);
    EXPECT_TRUE(sent.empty()) << "an address without scheme refused";

    ASSERT_TRUE(errorsys::setReportAddress(QUrl("https://reports.example/error.php")));
    errorsys::REGISTRARERROR(report);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, QUrl("https://reports.example/error.php"));
    EXPECT_TRUE(sent[0].first.query().isEmpty()) << "the report travels in the body";
    QUrlQuery fields(QString::fromLatin1(sent[0].second));
    EXPECT_EQ(fields.queryItemValue("mensaje", QUrl::FullyDecoded),
              QString::fromLatin1(errorsys::reportBase64(report)));
    // The workstation field is the machine's host name.
    EXPECT_EQ(fields.queryItemValue("workstat", QUrl::FullyDecoded),
              QSysInfo::machineHostName());
}

TEST_F(Handler, TheHandlerReportsBeforeAskingOnlyWhenConfigured) {
    answers = {BoxButton::Ignore, BoxButton::Ignore};
    AppError e = makeError(23, 0, false, true, false);
    // With no report address the box still appears, but nothing is sent.
    engine::decide(e);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(boxes.size(), 1u);

    errorsys::setReportAddress(QUrl("https://reports.example/error.php"));
    engine::decide(e);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(boxes.size(), 2u);
    QUrlQuery fields(QString::fromLatin1(sent[0].second));
    QByteArray mensaje = fields.queryItemValue("mensaje", QUrl::FullyDecoded).toLatin1();
    // The report and the box carry the same text; the report's base64, once its CR LF line breaks
    // are removed, decodes to the box text.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(mensaje.replace("\r\n", ""))),
              boxes[1].text);
}

TEST_F(Handler, TheInstallationFieldsComeFromTheProgramsTables) {
    testsupport::ProgramFolder folder;
    folder.addClient(3, "PRIMERO", "Primer Cliente S.A.", 111220, {});
    folder.addClient(7, "EST-7", "Estudio Pérez & Asoc.", 111220, {});
    {
        dbserver usuario(QDir(folder.path()).filePath("usuario"));
        usuario.setOrder("id");
        for (int id : {3, 7}) {
            // Both client rows must exist and be locked before their CUIT field is set.
            ASSERT_TRUE(usuario.seek(qlonglong(id)));
            ASSERT_TRUE(usuario.RLock());
            usuario.set("CUIT", id == 3 ? "30-11111111-8" : "20-12345678-6");
        }
    }
    // These values are set before MYERRORSYS is given a program folder, and the checks show that
    // they are not what gets sent.
    errorsys::setInstallation({"no", "de", "las tablas"});
    errorsys::MYERRORSYS(folder.path());
    ASSERT_TRUE(errorsys::setReportAddress(QUrl("https://reports.example/error.php")));
    // Reads serie, cuit and nombre from the last body sent; an empty send list fails the check and
    // yields empty fields.
    auto fieldsSent = [&] {
        EXPECT_FALSE(sent.empty());
        const QUrlQuery q(QString::fromLatin1(sent.empty() ? QByteArray() : sent.back().second));
        return QStringList{q.queryItemValue("serie", QUrl::FullyDecoded),
                           q.queryItemValue("cuit", QUrl::FullyDecoded),
                           q.queryItemValue("nombre", QUrl::FullyDecoded)};
    };

    // No row for this workstation yet: the first client.
    errorsys::REGISTRARERROR("\r\nError X/1");
    EXPECT_EQ(fieldsSent(), (QStringList{"PRIMERO", "30-11111111-8", "Primer Cliente S.A."}));

    // The client this workstation works on, as config says at the time of the report.
    {
        // The scope closes the table before the next report, which shows the report reads config
        // at the moment it is sent.
        dbserver config(QDir(folder.path()).filePath("config"));
        ASSERT_TRUE(config.Append());
        config.set("WORKSTAT", QSysInfo::machineHostName());
        config.set("ULTCLIENTE", qlonglong(7));
    }
    errorsys::REGISTRARERROR("\r\nError X/1");
    EXPECT_EQ(fieldsSent(), (QStringList{"EST-7", "20-12345678-6", "Estudio Pérez & Asoc."}));

    // Cleared so that later tests do not read this test's folder or installation.
    errorsys::setReportFolder(QString());
    errorsys::setInstallation({});
}

TEST(Report, TheAddressComesFromTheEnvironmentAtInstall) {
    qputenv("NUMEROVA_ERROR_REPORT_URL", "https://reports.example/e");
    // MYERRORSYS reads the address from NUMEROVA_ERROR_REPORT_URL when it installs the handler.
    errorsys::MYERRORSYS(QDir::currentPath());
    EXPECT_EQ(errorsys::reportAddress(), QUrl("https://reports.example/e"));
    qputenv("NUMEROVA_ERROR_REPORT_URL", "http://reports.example/e");
    errorsys::MYERRORSYS(QDir::currentPath());
    // An http value is refused here just as setReportAddress refuses it, leaving no address.
    EXPECT_TRUE(errorsys::reportAddress().isEmpty());
    qunsetenv("NUMEROVA_ERROR_REPORT_URL");
    errorsys::setReportAddress(QUrl());
    engine::setErrorHandler({});
}

// A local HTTPS server with a certificate made for the test. It keeps what the
// client sent once the TLS handshake succeeded.
class TlsServer : public QTcpServer {
public:
    bool setUp(const QString& folder) {
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
        // Fails when openssl cannot run, takes longer than 30 s or exits with an error.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return false;
        QFile certFile(folder + "/cert.pem"), keyFile(folder + "/key.pem");
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
        cert = QSslCertificate(&certFile, QSsl::Pem);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        return !cert.isNull() && !key.isNull() && listen(QHostAddress::LocalHost);
    }
    QUrl url() const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/reportes/error").arg(serverPort()));
    }

    QSslCertificate cert;
    QSslKey key;
    QByteArray received;

protected:
    // Each connection gets its own TLS socket, parented to the server so that it is deleted with
    // it.
    void incomingConnection(qintptr fd) override {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(fd);
        socket->setLocalCertificate(cert);
        socket->setPrivateKey(key);
        // Data arrives only after the handshake has succeeded. It accumulates in `received` across
        // connections, so a refused handshake leaves `received` empty.
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            received += socket->readAll();
            int headerEnd = received.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            int length = 0;
            for (const QByteArray& line : received.left(headerEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            // The body starts 4 bytes after the header's end; the reply waits until all
            // Content-Length bytes of it are in.
            if (received.size() < headerEnd + 4 + length) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }
};

// The server answers from this thread's event loop while the report's own
// thread waits for it.
void waitForReports() {
    QElapsedTimer clock;
    clock.start();
    // Each flushReports call waits up to 10 ms. Between calls, this thread's events run so that
    // the server can answer, and the loop gives up after 20 s.
    while (!errorsys::flushReports(10) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(Report, TheRealSenderPostsOverVerifiedTls) {
    QTemporaryDir folder;
    TlsServer server;
    ASSERT_TRUE(server.setUp(folder.path()));
    // Saved so that the trusting configuration made below can be undone.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    // An empty sender puts the program's own network sender back in place of the recording one.
    errorsys::setReportSender({});
    const errorsys::Installation who{"0042", "20-12345678-6", "Estudio"};
    errorsys::setInstallation(who);
    const QString report = QStringLiteral("\r\nError DBF/1003  Open error: x.dbf");

    // A certificate that nobody vouches for: the handshake is refused and the
    // server never sees the request.
    ASSERT_TRUE(errorsys::setReportAddress(server.url()));
    errorsys::REGISTRARERROR(report);
    waitForReports();
    EXPECT_TRUE(server.received.isEmpty()) << server.received.toStdString();

    // Once the certificate is trusted the report arrives, in a POST body.
    QSslConfiguration trusting = original;
    // Adds the test certificate to the default configuration's CA list; the second report then
    // succeeds, so the sender uses that default.
    trusting.setCaCertificates(trusting.caCertificates() << server.cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    errorsys::REGISTRARERROR(report);
    waitForReports();
    QSslConfiguration::setDefaultConfiguration(original);
    errorsys::setReportAddress(QUrl());
    errorsys::setInstallation({});

    const QByteArray& got = server.received;
    EXPECT_TRUE(got.startsWith("POST /reportes/error HTTP/1.1\r\n")) << got.toStdString();
    EXPECT_TRUE(got.contains("application/x-www-form-urlencoded"));
    // The POST body is exactly what reportBody builds for this installation and this host.
    EXPECT_EQ(got.mid(got.indexOf("\r\n\r\n") + 4),
              errorsys::reportBody(who, QSysInfo::machineHostName(), report));
}

// ------------------------------------------------------------------ the box

TEST(Box, TheRealBoxIsAModalCriticalBoxWithAbortAsDefault) {
    struct Case {
        bool retry, ignore;
        QMessageBox::StandardButton click;
        BoxButton expected;
    };
    const Case cases[] = {
        {false, false, QMessageBox::Abort, BoxButton::Abort},
        {true, true, QMessageBox::Retry, BoxButton::Retry},
        {true, true, QMessageBox::Ignore, BoxButton::Ignore},
        {false, true, QMessageBox::NoButton, BoxButton::Abort},  // dismissed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.click));
        errorsys::BoxRequest request;
        request.text = QStringLiteral("\r\nError X/1");
        request.title = QString::fromLatin1(errorsys::kBoxTitle);
        request.buttons = {c.retry, c.ignore};
        bool inspected = false;
        // Runs once errorBox has entered its modal loop, so the active modal widget is the box
        // itself.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspected = true;
            EXPECT_EQ(box->parentWidget(), nullptr);
            EXPECT_TRUE(box->isModal());
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->windowTitle(), request.title);
            // The box text drops the report's leading CR LF.
            EXPECT_EQ(box->text(), QStringLiteral("Error X/1"));
            EXPECT_EQ(box->styleSheet(), QStringLiteral("background-color: white;"));
            QMessageBox::StandardButtons expected = QMessageBox::Abort;
            if (c.retry) expected |= QMessageBox::Retry;
            if (c.ignore) expected |= QMessageBox::Ignore;
            EXPECT_EQ(box->standardButtons(), expected);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Abort));
            // A dismissed box is rejected; any other case clicks the chosen button.
            if (c.click == QMessageBox::NoButton) box->reject();
            else box->button(c.click)->click();
        });
        EXPECT_EQ(errorsys::errorBox(request), c.expected);
        EXPECT_TRUE(inspected);
    }
}

TEST(Box, ADeepChainScrollsInTheDetailsAndTheBoxFitsTheScreen) {
    QStringList callers;
    // Sixty callers: far more lines than the box could show at once, which forces the details to
    // scroll.
    for (int i = 0; i < 60; ++i) callers << QStringLiteral("ns::Class::function%1(%2) data/file.cpp").arg(i).arg(100 + i);
    errorsys::BoxRequest request;
    request.text = errorsys::reportText(
        QStringLiteral("Error CDX/1020  Index file not found: /home/estudio/numerova/12/2024/planctas.cdx"),
        callers);
    request.title = QString::fromLatin1(errorsys::kBoxTitle);
    request.buttons = {true, true};
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspected = true;
        EXPECT_EQ(box->text(), QStringLiteral("Error CDX/1020  Index file not found: "
                                              "/home/estudio/numerova/12/2024/planctas.cdx"));
        // The message goes in the box text, and the caller chain goes in the details, one "Called
        // from" line each.
        EXPECT_EQ(box->detailedText(), "Called from " + callers.join("\nCalled from "));
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().height();
        auto* details = box->findChild<QTextEdit*>();
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isVisible()) << "the details are open from the start";
        EXPECT_TRUE(details->verticalScrollBar()->maximum() > 0) << "the chain scrolls";
        // Every button stays within the screen's available area.
        for (auto which : {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}) {
            QAbstractButton* b = box->button(which);
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(screen.contains(at)) << int(which);
        }
        box->button(QMessageBox::Retry)->click();
    });
    // showErrorBox takes the text, title and two flags directly and gives the same answer as
    // errorBox.
    EXPECT_EQ(errorsys::showErrorBox(request.text, request.title, true, true), BoxButton::Retry);
    EXPECT_TRUE(inspected);
}

// ------------------------------------------------------------------ abort

struct ChildRun {
    int exitCode;
    QProcess::ExitStatus status;
    QString out;
};

ChildRun runChild(const QString& mode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child show its window without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Removed so that the child sends a report only in the mode that sets its own address.
    env.remove("NUMEROVA_ERROR_REPORT_URL");
    child.setProcessEnvironment(env);
    // ERRORS_ABORT_CHILD supplies the child program's path; the mode is its only argument.
    child.start(QStringLiteral(ERRORS_ABORT_CHILD), {mode});
    EXPECT_TRUE(child.waitForFinished(30000));
    return {child.exitCode(), child.exitStatus(), QString::fromUtf8(child.readAllStandardOutput())};
}

TEST(Abort, EndsTheProgramWithCodeOneAfterClosingItsWindows) {
    struct Case {
        const char* mode;
        const char* expectedOut;
    };
    // Each case also expects exit code 1 after a normal exit. "window closed" shows that the
    // window was closed before the end. In report-stuck the report never gets an answer, yet the
    // child still ends within the 30 s that runChild waits.
    const Case cases[] = {
        {"abort", "box retry=0 ignore=0\nwindow closed\n"},
        // An answer the box did not offer is taken as Abort.
        {"retry-not-offered", "box retry=0 ignore=0\nwindow closed\n"},
        // After the event loop no box is shown and the answer is Abort.
        {"after-exit", "loop ended\n"},
        // A report that cannot get through delays the end only for a while.
        {"report-stuck", "box retry=0 ignore=0\nwindow closed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ChildRun run = runChild(QString::fromLatin1(c.mode));
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, QString::fromLatin1(c.expectedOut));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, because the platform is chosen then; the
    // widget and box tests then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
