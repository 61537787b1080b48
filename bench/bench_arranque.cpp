// bench_arranque: start-up and the listings' filter dialogs on a large year,
// beside the same on an empty one, in the same run (offscreen).
//
//   bench_arranque [ENTRIES] [RUNS]      (default 100,000 entries, 31 runs)
//
// Two program folders from bench_diario's generator (generador.h), the same
// chart in both: one year of ENTRIES entries with its monthly totals, and one
// without entries.
//   start-up   the program's start as main() makes it (conversions, main window,
//              shown) up to the first moment its event loop is idle, in a fresh
//              process each time, timed from the fork; RUNS of them.
//   dialogs    the listings page's test for an entry, then the journal-book and
//              trial-balance filter dialogs built and shown; 4 x RUNS of them.
// Each side is timed by the lower quartile of its runs. A start takes a few
// hundredths of a second and the dialogs a few thousandths, and on a machine busy
// building any one run can take several times as long, waiting for a processor:
// a wait only ever adds time, so the runs the machine left alone are the lower
// ones, and a median of alternated runs still swung by a third either way with
// both sides doing the same work. The start-up's processor time (user and system,
// which no wait counts) is printed beside it, as a median.
// The last lines read "ratio NAME VALUE", the large year over the empty one.
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstring>

#include "appresources.h"
#include "conventions.h"
#include "conversion.h"
#include "diario.h"
#include "filtro.h"
#include "filtros.h"
#include "generador.h"
#include "informes.h"
#include "medidas.h"
#include "ppal.h"

using namespace generador;
using medidas::cuartilInferior;
using medidas::mediana;

namespace {

// A year of `entries` entries (none for 0) with its totals; runs in a child so
// that the writing leaves nothing in this process.
void generar(const QString& root, int entries) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const QString year = prepararAnio(root);
        const QStringList hojas = escribirPlan(year);
        if (entries > 0) escribirAsientos(year, hojas, entries, QDir(root).filePath("diario.ledger"));
        _exit(journal::Diario(root, 1, 2024).recalcularBalance().ok() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the year of %d entries could not be generated\n", entries);
        std::exit(1);
    }
}

// The child of one start: what main() does up to an idle main window, then a
// byte down `aviso` and an exit that skips the teardown.
[[noreturn]] void arrancar(const char* programa, int aviso) {
    int argc = 1;
    char nombre[] = "numerova";
    char* argv[] = {nombre, nullptr};
    QApplication app(argc, argv);
    conventions::useProgramLocale();
    QDir::setCurrent(QString::fromLocal8Bit(programa));
    const QString carpeta = QDir::currentPath();
    shell::registerImages();
    shell::registerFonts();
    shell::useFormDefaultFont();
    QTranslator traductor;
    if (traductor.load(carpeta + "/translation/qtbase_es.qm")) app.installTranslator(&traductor);
    engine::setSearchPath(QString());
    const bool convertido = conversion::runStartupConversions(carpeta, [] { return QString(); });
    ppal ventana(convertido);
    ventana.resize(1000, 600);
    ventana.show();
    QTimer::singleShot(0, &app, [&] {
        const char listo = ventana.nPeriodoActual == 2024 ? 'y' : 'n';
        (void)!write(aviso, &listo, 1);
        _exit(0);
    });
    app.exec();
    _exit(1);
}

struct Arranque {
    double segundos = 0;
    double cpu = 0;  // user and system
    long picoKb = 0;
};

// One start in a fresh process: from the fork to the idle window.
Arranque unArranque(const char* self, const QString& programa) {
    int tubo[2];
    if (pipe(tubo) != 0) std::exit(1);
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        close(tubo[0]);
        const QByteArray p = QFile::encodeName(programa), fd = QByteArray::number(tubo[1]);
        execl(self, self, "--arrancar", p.constData(), fd.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(tubo[1]);
    char listo = 0;
    const bool leido = read(tubo[0], &listo, 1) == 1;
    const double segundos = t.nsecsElapsed() / 1e9;
    close(tubo[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (!leido || listo != 'y') {
        std::fprintf(stderr, "the start in %s did not reach the year\n", qPrintable(programa));
        std::exit(1);
    }
    const double cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return {segundos, cpu, long(ru.ru_maxrss)};
}

// The listings page asking for an entry, then both filter dialogs built and
// shown, then closed.
double dialogos(const QString& programa) {
    const informes::Ejercicio e{programa, 1, 2024};
    QElapsedTimer t;
    t.start();
    // The page asks before each dialog; the empty year's dialogs are built all
    // the same, to weigh like with like.
    informes::hayAsientos(e.carpeta());
    const informes::Fechas f = informes::fechasDe(e);
    {
        QDate desde, hasta;
        int nDesde = 0, nHasta = 0;
        listaAsi libro(nullptr, desde, hasta, f.inicio, f.fin, nDesde, nHasta, 2024, e.carpeta());
        libro.Dialog->show();
        QApplication::processEvents();
        libro.Dialog->hide();
    }
    informes::hayAsientos(e.carpeta());
    {
        QString desde, hasta;
        int mes = 0, columnas = 0;
        bool sinCierre = false;
        listaBalance balance(nullptr, 1, desde, hasta, mes, columnas, sinCierre, 2024, programa);
        balance.Dialog->show();
        QApplication::processEvents();
        balance.Dialog->hide();
    }
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--arrancar") == 0) arrancar(argv[2], std::atoi(argv[3]));
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 31);

    QTemporaryDir vacio, grande;
    generar(vacio.path(), 0);
    generar(grande.path(), entries);
    ::sync();
    for (const QTemporaryDir* d : {&vacio, &grande}) {
        std::printf("year with %lld bytes of entries, %s\n",
                    QFileInfo(QDir(d->path()).filePath("1/2024/asientos.dbf")).size(),
                    informes::hayAsientos(QDir(d->path()).filePath("1/2024")) ? "not empty" : "empty");
    }

    // Alternated, each side first every other time, so that a burst of load on
    // the machine falls on both sides alike.
    std::vector<double> tVacio, tGrande, cVacio, cGrande;
    long picoVacio = 0, picoGrande = 0;
    // One start on each side first: each folder's files are read once before
    // any start is timed.
    unArranque(argv[0], vacio.path());
    unArranque(argv[0], grande.path());
    for (int i = 0; i < runs; ++i) {
        Arranque a, b;
        if (i % 2 == 0) {
            a = unArranque(argv[0], vacio.path());
            b = unArranque(argv[0], grande.path());
        } else {
            b = unArranque(argv[0], grande.path());
            a = unArranque(argv[0], vacio.path());
        }
        tVacio.push_back(a.segundos);
        tGrande.push_back(b.segundos);
        cVacio.push_back(a.cpu);
        cGrande.push_back(b.cpu);
        picoVacio = std::max(picoVacio, a.picoKb);
        picoGrande = std::max(picoGrande, b.picoKb);
    }

    QApplication app(argc, argv);
    conventions::useProgramLocale();
    shell::useFormDefaultFont();
    std::vector<double> dVacio, dGrande;
    dialogos(vacio.path());
    dialogos(grande.path());
    for (int i = 0; i < 4 * runs; ++i) {
        dVacio.push_back(dialogos(vacio.path()));
        dGrande.push_back(dialogos(grande.path()));
    }

    struct Linea {
        const char* nombre;
        double vacio, grande, meta;
    };
    const Linea lineas[] = {
        {"startup_100k_over_empty", cuartilInferior(tVacio), cuartilInferior(tGrande), 1.2},
        {"dialogs_100k_over_empty", cuartilInferior(dVacio), cuartilInferior(dGrande), 1.2},
    };
    std::printf("start-up peak memory: empty %.1f MB, %d entries %.1f MB\n", picoVacio / 1024.0, entries,
                picoGrande / 1024.0);
    std::printf("start-up processor time: empty %.3f s, %d entries %.3f s (%.2f)\n", mediana(cVacio), entries,
                mediana(cGrande), mediana(cGrande) / mediana(cVacio));
    std::printf("%-26s %12s %12s %8s %8s\n", "", "empty (s)", "large (s)", "ratio", "target");
    for (const Linea& l : lineas)
        std::printf("%-26s %12.3f %12.3f %8.2f %8.1f\n", l.nombre, l.vacio, l.grande, l.grande / l.vacio, l.meta);
    for (const Linea& l : lineas) std::printf("ratio %s %.3f\n", l.nombre, l.grande / l.vacio);
    return 0;
}
