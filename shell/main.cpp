// numerova: the program. It runs in its program folder, the current directory
// at start.
#include "appresources.h"
#include "ppal.h"

#include <engine/error.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTranslator>

#include <cstdio>

namespace {

// The program's error handler. Until the shell's own handler (with its error
// box and report) is part of the build, the engine's silent rules decide and
// every other error reaches main() as an exception.
void instalarManejadorErrores(const QString& /*programa*/) {
    engine::setErrorHandler(engine::silentRules);
}

// Adopts new table layouts shipped as upgrade templates in the program folder.
// Answers whether the layout of `periodo` changed, which makes the main window
// back up and reindex everything once it is built. Nothing converts yet: the
// conversions come with the data layer.
bool conversionesDeArranque(const QString& /*programa*/) {
    return false;
}

int arrancar(QApplication& app) {
    // Dates as "dd-mm-yy" with years in 1950-2049, exact text comparison and code
    // page 850 on disk are fixed in the data layer itself (data/conventions.h and
    // the engine's text fields); nothing to switch on here.
    const QString programa = QDir::currentPath();

    instalarManejadorErrores(programa);
    shell::registerImages();
    shell::registerFonts();
    shell::useFormDefaultFont();

    // Without the catalogue Qt's own texts simply stay in English.
    QTranslator traductor;
    if (traductor.load(programa + "/translation/qtbase_es.qm")) app.installTranslator(&traductor);

    const bool lConverted = conversionesDeArranque(programa);

    ppal oPpal(lConverted);

    if (oPpal.checkUpdates()) {
        // The updater replaces this program, so it must not wait for us. It is
        // taken from the program folder even though the current directory is now
        // a fiscal year's, and started directly: no shell reads its path.
        QProcess::startDetached(programa + "/updater", {}, programa);
        return 0;
    }

    oPpal.resize(1000, 600);
    oPpal.show();
    const int rc = app.exec();
    shell::unregisterImages();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    try {
        return arrancar(app);
    } catch (const engine::AppError& e) {
        // An error nobody settled: say what it was and end as an abort does.
        std::fprintf(stderr, "numerova: %s\n", e.what());
        return 1;
    }
}
