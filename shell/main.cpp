// numerova: the program. It runs in its program folder, the current directory
// at start.
#include "appresources.h"
#include "pickers.h"
#include "ppal.h"

#include <conventions.h>
#include <conversion.h>
#include <dataman.h>
#include <engine/error.h>
#include <engine/table.h>
#include <errorsys.h>
#include <messages.h>
#include <actualiza.h>
#include <progreso.h>
#include <zipcopia.h>
#include <version.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Errors raised in handlers connected outside the wiring (a dialog's own
// connections, timers) meet the error handler here instead of unwinding through
// the event loop, which no exception may cross.
class Aplicacion : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        bool result = false;
        engine::runHandler([&] { result = QApplication::notify(receiver, event); });
        return result;
    }
};

// Started by numerova-launcher to be remembered in this folder, the program says
// on the socket the launcher names that its window stands over the folder's
// tables: only then does the launcher make it the folder the menu opens, so one
// the program cannot open never becomes it. Told once, and to nothing it starts.
void avisarQueAbrio() {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("NUMEROVA_AVISO_INICIO", &ok);
    if (!ok) return;
    qunsetenv("NUMEROVA_AVISO_INICIO");
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    const char abrio = 'A';
    // A launcher gone meanwhile is no reason to end the program.
    (void)!::send(fd, &abrio, 1, MSG_NOSIGNAL);
    ::close(fd);
}

// The layout conversions, the main window and the event loop.
int abrirVentana(Aplicacion& app, const QString& programa) {
    // The main window takes the current directory for the program folder; a try
    // that failed may have left it in a fiscal year's folder.
    QDir::setCurrent(programa);
    engine::setSearchPath(QString());
    // New table layouts shipped as upgrade templates, applied only after a backup
    // of the tables as they are. When `periodo` changed, the main window backs up
    // and reindexes everything once it is built.
    const bool lConverted = conversion::runStartupConversions(programa, [&programa] {
        Progreso ventana(nullptr, "Copia de seguridad", "Copia de seguridad antes de actualizar las tablas...");
        copias::Opciones o;
        o.avance = [&ventana](const QString& detalle) { ventana.mostrar(detalle); };
        const copias::Resultado r =
            copias::crearCopia(programa, QDateTime::currentDateTime(), o, copias::kSufijoPrevia);
        return r.ok() ? QString() : r.error;
    });

    ppal oPpal(lConverted);
    avisarQueAbrio();

    if (oPpal.checkUpdates()) {
        // The updater replaces this program, so it must not wait for us. It is
        // the one installed beside this program, never one in the shared program
        // folder, runs in the program folder even though the current directory
        // is now a fiscal year's, and is started directly: no shell reads its path.
        actualiza::iniciarActualizador(programa);
        return 0;
    }

    oPpal.resize(1000, 600);
    oPpal.show();
    return app.exec();
}

int arrancar(Aplicacion& app) {
    // Dates as "dd-mm-yy" with years in 1950-2049, exact text comparison and code
    // page 850 on disk are fixed in the data layer itself (data/conventions.h and
    // the engine's text fields). The locale is the one thing to switch on: Qt's
    // own widgets (date edits, calendars) follow it, and the program is Spanish
    // whatever the system's language.
    conventions::useProgramLocale();
    const QString programa = QDir::currentPath();

    errorsys::MYERRORSYS(programa);
    // Code without windows (the conversions, the data layer) reaches the user
    // through the same message boxes as the windows; run-time errors get the
    // handler's own box (white, Abort as the default button).
    messages::MessageHook boxes = dataman::messageBoxes();
    boxes.errorBox = errorsys::showErrorBox;
    messages::setHook(boxes);
    // The engine tells of a recovery record it set aside where it finds it, with a
    // table's locks held: the box waits for the event loop, so that no other
    // workstation waits for the user to read it.
    engine::setNoticeHandler([](const QString& text) {
        QMetaObject::invokeMethod(
            qApp, [text] { messages::alerta(text, QStringLiteral("Recuperación de tablas")); },
            Qt::QueuedConnection);
    });
    shell::registerImages();
    shell::registerFonts();
    shell::useFormDefaultFont();
    // The journal's, the listings' and the adjustment's dialogs choose accounts,
    // entries and templates in the chart's pickers.
    accounts::entregarSelectores();

    // Without the catalogue Qt's own texts simply stay in English.
    QTranslator traductor;
    if (traductor.load(programa + "/translation/qtbase_es.qm")) app.installTranslator(&traductor);

    // An error while the tables are converted or the main window is built gets the
    // error box as any other does; Retry runs this part again (a conversion that
    // completed removed its template, so it does not run twice). The start is one
    // operation: its lock waits are bounded together, and its retry does not ask
    // again what the user already answered.
    engine::UserOperation arranque;
    for (bool otraVez = false;; otraVez = true) {
        if (otraVez) arranque.retrying();
        try {
            const int rc = abrirVentana(app, programa);
            shell::unregisterImages();
            return rc;
        } catch (const engine::AppError& e) {
            if (engine::decide(e) != engine::ErrorAction::Retry) return 1;
        }
    }
}

const char kAyuda[] =
    "Uso: numerova [--help | --version]\n"
    "\n"
    "Contabilidad por partida doble. El programa trabaja en la carpeta del\n"
    "programa, que es el directorio actual al iniciarlo: allí están sus tablas.\n"
    "Desde el menú del escritorio lo inicia numerova-launcher, que elige esa\n"
    "carpeta (numerova-launcher --help).\n"
    "\n"
    "  --help     muestra esta ayuda y termina\n"
    "  --version  muestra la versión y termina\n"
    "\n"
    "NUMEROVA_TERMINAL da el nombre de esta terminal cuando varias comparten\n"
    "una carpeta del programa; sin ella se usa el nombre del equipo.\n";

// Asked from a terminal or by a packaging check, where there may be no display:
// answered before the application object, which needs one. The exit status when
// answered (0, or 2 for anything else on the command line, as the launcher and
// numerova-db refuse theirs), -1 to go on.
int respondioOpcion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("numerova %s\n", NUMEROVA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kAyuda, stdout);
            return 0;
        }
        std::fprintf(stderr, "numerova: argumento no válido: %s\n%s", argv[i], kAyuda);
        return 2;
    }
    return -1;
}

// Qt ends the process with an abort when its platform cannot start (no display
// to connect to), after a few lines in English. While the application object is
// built, what Qt says is held back: a platform that starts gets it told as Qt
// would have, one that does not gets one line that says what is missing, and the
// program ends as one that could not run.
struct SinPantalla {
    static QStringList& retenidos() {
        static QStringList r;
        return r;
    }
    static void retener(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
        if (tipo != QtFatalMsg) {
            retenidos() << qFormatLogMessage(tipo, contexto, texto);
            return;
        }
        const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
        QByteArray causa;
        if (!plataforma.isEmpty() && !plataforma.startsWith("xcb"))
            causa = "no se pudo iniciar la plataforma gráfica " + plataforma;
        else if (display.isEmpty())
            causa = "la variable DISPLAY no indica ninguna";
        else
            causa = "no se pudo conectar con DISPLAY=" + display;
        std::fprintf(stderr, "numerova: no hay una pantalla donde abrir la ventana (%s)\n", causa.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    SinPantalla() { qInstallMessageHandler(retener); }
    ~SinPantalla() {
        qInstallMessageHandler(nullptr);
        for (const QString& t : retenidos()) std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
        retenidos().clear();
    }
};

std::unique_ptr<Aplicacion> crearAplicacion(int& argc, char** argv) {
    SinPantalla retencion;
    return std::make_unique<Aplicacion>(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (const int rc = respondioOpcion(argc, argv); rc >= 0) return rc;
    const std::unique_ptr<Aplicacion> aplicacion = crearAplicacion(argc, argv);
    Aplicacion& app = *aplicacion;
    // The desktop matches the window to the installed entry and shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(NUMEROVA_APP_ID));
    try {
        return arrancar(app);
    } catch (const engine::AppError& e) {
        // An error nobody settled: say what it was and end as an abort does.
        std::fprintf(stderr, "numerova: %s\n", e.what());
        return 1;
    }
}
