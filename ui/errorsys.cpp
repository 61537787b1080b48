#include "errorsys.h"

#include "resultado.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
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

// The lock waits of the operations running (engine::UserOperation): one operation
// waits for its locks about limitMs in all, counted from its first lock error
// until it ends or the user answers the box, however its attempts are spaced.
// Each attempt already waited in the engine before its error came (a second for
// a record or file lock, five for an index): the first attempt's wait, which
// came before the first error, is taken as long as the latest one's, so an
// operation whose attempts each wait five seconds is asked after ten, not
// fifteen. Errors back to back (the engine retrying at once) are paced here.
struct LockWaits {
    int limitMs = 10000;
    std::function<qint64()> clock;  // milliseconds; tests space the attempts without waiting

    struct Wait {
        qint64 first = 0;
        qint64 last = 0;
    };
    QHash<quint64, Wait> waits;

    qint64 now() const {
        if (clock) return clock();
        static QElapsedTimer monotonic;
        if (!monotonic.isValid()) monotonic.start();
        return monotonic.elapsed();
    }

    // True once the current operation has waited its limit; until then it pauses
    // a moment before the engine retries.
    bool over() {
        for (auto it = waits.begin(); it != waits.end();)
            it = engine::operationRunning(it.key()) ? std::next(it) : waits.erase(it);
        const qint64 t = now();
        auto found = waits.find(engine::currentOperation());
        if (found == waits.end()) found = waits.insert(engine::currentOperation(), Wait{t, t});
        Wait& w = found.value();
        // What the engine waited in this attempt: the gap since the last error
        // less the handler's own pause.
        const qint64 pause = clock ? 0 : kLockPauseMs;
        const qint64 engineWait = qMax<qint64>(0, t - w.last - pause);
        w.last = t;
        if (t - w.first + engineWait >= limitMs) return true;
        if (pause) QThread::usleep(pause * 1000);
        return false;
    }
    // The user answered: the operation's next wait is a whole one again.
    void restart() { waits.remove(engine::currentOperation()); }
} g_lockWaits;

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

ErrorAction answered(const AppError& e, const BoxRequest& request);

bool tableBusy(const AppError& e) {
    // A lock call the system refused for another reason than a holder is a fault.
    const bool refusedCall = e.subcode == engine::IoLock && (e.subsystem == QLatin1String("DBF") ||
                                                             e.subsystem == QLatin1String("FPT"));
    // An open refused by a holder that the operation cannot do without, and an
    // operation on a table whose open a holder refused (tablas::enUso), are the
    // same condition.
    const bool heldOpen = (e.kind == engine::KindOpen || e.kind == engine::KindNotOpen) &&
                          e.osCode == engine::OsSharingViolation;
    return (e.kind == engine::KindLock && !refusedCall) || heldOpen;
}

ErrorAction handle(const AppError& e) {
    switch (classify(e, e.kind == engine::KindLock && e.canRetry && g_lockWaits.over())) {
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

    BoxRequest request;
    request.buttons = buttonsFor(e);
    if (tableBusy(e)) {
        // Another workstation keeps the table: an expected condition, told in
        // Spanish and not reported as a fault; the engine's words stay below it
        // for whoever looks into it.
        request.text = QStringLiteral("\r\n") + tablaEnUso(e.fileName) + QStringLiteral("\r\n") +
                       messageLine(e);
        request.title = QString::fromUtf8(kBusyBoxTitle);
        return answered(e, request);
    }

    QString report;
    try {
        report = reportText(e);
        REGISTRARERROR(report);
    } catch (...) {
        // The report's own failure is not reported; the user is still asked.
        if (report.isEmpty()) report = QStringLiteral("\r\n") + messageLine(e);
    }

    request.text = report;
    request.title = QString::fromLatin1(kBoxTitle);
    return answered(e, request);
}

ErrorAction answered(const AppError& e, const BoxRequest& request) {
    BoxButton answer = BoxButton::Abort;
    try {
        answer = errorBox(request);
    } catch (...) {
        answer = BoxButton::Abort;
    }

    ErrorAction action = actionFor(e, answer);
    if (action == ErrorAction::Raise) endProgram();
    if (e.kind == engine::KindLock) g_lockWaits.restart();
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
    g_lockWaits.limitMs = ms;
    g_lockWaits.waits.clear();
}

void setLockClock(std::function<qint64()> clock) {
    g_lockWaits.clock = std::move(clock);
    g_lockWaits.waits.clear();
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
