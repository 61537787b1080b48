#include "errorsys.h"

#include "engine/patience.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace errorsys {

using engine::AppError;
using engine::ErrorAction;

// ---------------------------------------------------------------- decisions

Step classify(const AppError& e, bool lockWaitOver) {
    if (e.kind == engine::KindZeroDiv && e.canSubstitute) return Step::Substitute;
    if (e.kind == engine::KindLock && e.canRetry && !lockWaitOver) return Step::RetryLock;
    if (e.kind == engine::KindOpen && e.osCode == engine::OsSharingViolation && e.canDefault)
        return Step::NetFail;
    if (e.kind == engine::KindAppendLock && e.canDefault) return Step::NetFail;
    return Step::Ask;
}

BoxButtons buttonsFor(const AppError& e) {
    BoxButtons b;
    b.retry = e.canRetry;
    b.ignore = e.canDefault;
    return b;
}

ErrorAction actionFor(const AppError& e, BoxButton answer) {
    if (answer == BoxButton::Retry && e.canRetry) return ErrorAction::Retry;
    if (answer == BoxButton::Ignore && e.canDefault) return ErrorAction::Default;
    return ErrorAction::Raise;
}

// ---------------------------------------------------------------- texts

QString ERRORMESSAGE(const AppError& e) {
    QString m = e.severity > 1 ? QStringLiteral("Error ") : QStringLiteral("Warning ");
    m += e.subsystem.isEmpty() ? QStringLiteral("???") : e.subsystem;
    m += QLatin1Char('/');
    m += e.subcode != 0 ? QString::number(e.subcode) : QStringLiteral("???");
    if (!e.description.isEmpty()) m += QStringLiteral("  ") + e.description;
    if (!e.fileName.isEmpty()) m += QStringLiteral(": ") + e.fileName;
    else if (!e.operation.isEmpty()) m += QStringLiteral(": ") + e.operation;
    return m;
}

QString messageLine(const AppError& e) {
    QString m = ERRORMESSAGE(e);
    if (e.osCode != 0) m += QStringLiteral(" (DOS Error %1)").arg(e.osCode);
    return m;
}

// ---------------------------------------------------------------- the box

namespace {

// Set once the event loop has ended: from then on no box is shown.
bool g_exiting = false;

bool applicationRunning() {
    if (g_exiting || QCoreApplication::closingDown()) return false;
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

BoxButton showErrorBox(const QString& text, const QString& title, bool canRetry,
                       bool canIgnore) {
    // The report's first line says what failed; the callers below it can be many,
    // so they go into the box's detail area, which scrolls and has a fixed height:
    // the box fits the screen and its buttons stay within reach however deep the
    // chain.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    const QString headline = lines.isEmpty() ? QString() : lines.takeFirst();

    QMessageBox box;  // no parent: the window that failed may be half built
    box.setModal(true);
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(title);
    box.setText(headline);
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(QStringLiteral("background-color: white;"));
    QPushButton* abort = box.addButton(QMessageBox::Abort);
    QPushButton* retry = canRetry ? box.addButton(QMessageBox::Retry) : nullptr;
    QPushButton* ignore = canIgnore ? box.addButton(QMessageBox::Ignore) : nullptr;
    if (!lines.isEmpty()) {
        box.setDetailedText(lines.join(QLatin1Char('\n')));
        // Open from the start: where it happened is what a support call asks first.
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::ActionRole) b->click();
        // A dozen callers at a time, but never more than a third of the screen.
        if (auto* details = box.findChild<QTextEdit*>()) {
            int height = details->fontMetrics().lineSpacing() * 12 + 2 * details->frameWidth() + 8;
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                height = qMin(height, screen->availableGeometry().height() / 3);
            details->setFixedHeight(height);
        }
    }
    box.setDefaultButton(abort);
    box.exec();
    QAbstractButton* chosen = box.clickedButton();
    if (retry && chosen == retry) return BoxButton::Retry;
    if (ignore && chosen == ignore) return BoxButton::Ignore;
    return BoxButton::Abort;
}

BoxButton errorBox(const BoxRequest& request) {
    if (!applicationRunning()) return BoxButton::Abort;
    if (messages::hook().errorBox)
        return messages::hook().errorBox(request.text, request.title, request.buttons.retry,
                                         request.buttons.ignore);
    return showErrorBox(request.text, request.title, request.buttons.retry,
                        request.buttons.ignore);
}

// ---------------------------------------------------------------- the handler

namespace {

constexpr int kLockPauseMs = 10;

// One lock wait: the lock errors that follow each other without a pause. The
// engine retries at once on Retry, so the handler also paces the retries.
struct LockWait {
    int limitMs = 10000;
    QElapsedTimer lastSeen;
    QString what;
    engine::Patience patience{0, 0};

    // True once the same lock error has come back for limitMs; until then it
    // pauses before the engine retries.
    bool over(const AppError& e) {
        QString now = e.fileName + QLatin1Char('\n') + e.operation + QLatin1Char('\n') +
                      QString::number(e.subcode);
        if (!lastSeen.isValid() || lastSeen.elapsed() > 1000 || now != what) restart();
        what = now;
        lastSeen.start();
        return !patience.pause();
    }
    void restart() { patience = engine::Patience(limitMs, kLockPauseMs * 1000); }
} g_lockWait;

constexpr int kFlushOnAbortMs = 3000;

bool g_inHandler = false;

[[noreturn]] void endProgram() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (applicationRunning()) app->closeAllWindows();
    }
    QCoreApplication::exit(1);
    bool reportsDone = flushReports(kFlushOnAbortMs);
    std::fflush(nullptr);
    // A report still stuck in the network would be torn down under the feet of
    // the program's own destructors; leave without running them.
    if (!reportsDone) std::_Exit(1);
    std::exit(1);
}

ErrorAction handle(const AppError& e) {
    switch (classify(e, e.kind == engine::KindLock && e.canRetry && g_lockWait.over(e))) {
        case Step::Substitute:
            return ErrorAction::Substitute;
        case Step::RetryLock:  // paced by the lock wait
            return ErrorAction::Retry;
        case Step::NetFail:
            engine::setNetErr(true);
            return ErrorAction::Default;
        case Step::Ask:
            break;
    }

    QString report;
    try {
        report = reportText(e);
        REGISTRARERROR(report);
    } catch (...) {
        // The report's own failure is not reported; the user is still asked.
        if (report.isEmpty()) report = QStringLiteral("\r\n") + messageLine(e);
    }

    BoxRequest request;
    request.text = report;
    request.title = QString::fromLatin1(kBoxTitle);
    request.buttons = buttonsFor(e);
    BoxButton answer = BoxButton::Abort;
    try {
        answer = errorBox(request);
    } catch (...) {
        answer = BoxButton::Abort;
    }

    ErrorAction action = actionFor(e, answer);
    if (action == ErrorAction::Raise) endProgram();
    if (action == ErrorAction::Retry && e.kind == engine::KindLock) g_lockWait.restart();
    return action;
}

}  // namespace

ErrorAction DEFERROR(const AppError& e) {
    if (g_inHandler) {
        // Raised by the handler's own work (building or sending the report, the
        // box): never reported again and never waited on.
        switch (classify(e, true)) {
            case Step::Substitute: return ErrorAction::Substitute;
            case Step::NetFail: engine::setNetErr(true); return ErrorAction::Default;
            case Step::RetryLock:
            case Step::Ask: break;
        }
        return e.canDefault ? ErrorAction::Default : ErrorAction::Raise;
    }
    g_inHandler = true;
    struct Reset {
        ~Reset() { g_inHandler = false; }
    } reset;
    return handle(e);
}

void setLockWaitMs(int ms) {
    g_lockWait.limitMs = ms;
    g_lockWait.restart();
}

void MYERRORSYS(const QString& programFolder) {
    // The handler keeps nothing in the program folder: no log file is written
    // beside tables that several workstations share. Its tables say who the
    // installation is in each report.
    setReportFolder(programFolder);
    g_exiting = false;
    static QPointer<QCoreApplication> watched;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && watched != app) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_exiting = true; });
        watched = app;
    }
    const QByteArray configured = qgetenv("NUMEROVA_ERROR_REPORT_URL");
    if (!configured.isEmpty() && !setReportAddress(QUrl(QString::fromUtf8(configured))))
        std::fprintf(stderr, "NUMEROVA_ERROR_REPORT_URL is not an https address; "
                             "error reports will not be sent\n");
    engine::setErrorHandler(&DEFERROR);
}

}  // namespace errorsys
