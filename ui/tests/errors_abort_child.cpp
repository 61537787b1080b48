// A tiny program for the abort tests: it installs the error handler, shows a
// window, raises an error and lets the box hook give the answer named on the
// command line. It reports on stdout what the parent test needs to see.
//
//   errors_abort_child abort              the box answers Abort
//   errors_abort_child retry-not-offered  the box answers Retry, which it did not offer
//   errors_abort_child after-exit         the error comes after the event loop ended
//   errors_abort_child report-stuck       Abort while the report waits on a server
//                                         that never answers
//   errors_abort_child real-box           no hook: the real box, for an error raised
//                                         deep in a handler the toolkit runs
#include "errorsys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

class Window : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        say("window closed");
        QWidget::closeEvent(event);
    }
};

void raiseFatal() {
    engine::guarded([] {
        throw engine::AppError(engine::KindCorrupt, "DBF", 1012, "Corruption detected",
                               "asientos.dbf");
    });
    say("operation went on");
}

// Deep enough that a box listing every frame would not fit any screen.
__attribute__((noinline)) void descend(int depth) {
    if (depth == 0)
        throw engine::AppError(engine::KindOpen, "CDX", 1020, "Index file not found",
                               QDir::current().filePath("12/2024/planctas.cdx"), "addIndex", 2,
                               true);
    descend(depth - 1);
    asm volatile("");  // keeps the call from becoming a tail call
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    errorsys::MYERRORSYS(QDir::currentPath());
    messages::MessageHook hook;
    hook.errorBox = [mode](const QString&, const QString&, bool retry, bool ignore) {
        std::printf("box retry=%d ignore=%d\n", int(retry), int(ignore));
        std::fflush(stdout);
        return mode == QLatin1String("retry-not-offered") ? errorsys::BoxButton::Retry
                                                          : errorsys::BoxButton::Abort;
    };
    if (mode != QLatin1String("real-box")) messages::setHook(hook);

    // Accepts connections and never says a word.
    QTcpServer silent;
    if (mode == QLatin1String("report-stuck")) {
        silent.listen(QHostAddress::LocalHost);
        errorsys::setReportAddress(
            QUrl(QStringLiteral("https://127.0.0.1:%1/error.php").arg(silent.serverPort())));
    }

    Window window;
    window.show();
    if (mode == QLatin1String("after-exit")) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        say("loop ended");
        raiseFatal();
        return 0;
    }
    if (mode == QLatin1String("real-box"))
        QTimer::singleShot(0, &app, [] { engine::runHandler([] { descend(40); }); });
    else
        QTimer::singleShot(0, &app, [] { raiseFatal(); });
    int code = app.exec();
    std::printf("loop ended with %d\n", code);
    return 0;
}
