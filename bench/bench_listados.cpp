// bench_listados: the listings on a generated year beside the `ledger` program
// printing the same entries, in the same run.
//
//   bench_listados [ENTRIES] [SMALL]      (default 100,000 and 10,000)
//
// On the year of bench_diario's generator (generador.h), each timed in a child
// process of its own, whose peak memory is its own:
//   journal book to PDF        vs  ledger print
//   journal book to XLSX       vs  ledger print
//   trial balance, every account (rows and PDF)  vs  ledger balance
// and the peak memory of the journal book's XLSX export and of its PDF on SMALL
// entries beside ENTRIES entries: the workbook is written in constant memory and
// the PDF page by page as the entries are read, so each should stay within 1.5x
// of its small twin. The ratios are printed beside their targets; the last lines
// read "ratio NAME VALUE".
#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include "diario.h"
#include "exportar.h"
#include "generador.h"
#include "pedidos.h"
#include "pintar.h"

using namespace generador;

namespace {

struct Medida {
    double segundos = 0;
    long picoKb = 0;
};

// Runs `trabajo` in a child process: its time and its peak memory.
Medida enHijo(const std::function<bool()>& trabajo) {
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) _exit(trabajo() ? 0 : 1);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    Medida m{t.nsecsElapsed() / 1e9, long(ru.ru_maxrss)};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a listing failed\n");
        std::exit(1);
    }
    return m;
}

// A year of `entries` entries with its monthly totals, and its ledger journal.
void generar(const QString& root, int entries) {
    const Medida m = enHijo([&] {
        const QString year = prepararAnio(root);
        const QStringList hojas = escribirPlan(year);
        escribirAsientos(year, hojas, entries, QDir(root).filePath("diario.ledger"));
        return journal::Diario(root, 1, 2024).recalcularBalance().ok();
    });
    std::printf("year of %d entries generated in %.1f s\n", entries, m.segundos);
}

// As the listings page prints it: laid out and drawn as the rows are read.
bool pdf(const informes::Ejercicio& e, const informes::Pedido& p, const QString& ruta) {
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::A4));
    QString error;
    return informes::imprimirPdf(
        &printer, ruta,
        [&](QPrinter* pr, const QString& archivo) {
            return informes::imprimir(pr, [&](const informes::Hoja& h, const informes::Metricas& m,
                                              informes::Salida& s) {
                       return informes::trazarPedido(e, p, h, m, s);
                   }, archivo) == informes::Impreso::Hecho;
        },
        &error);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int small = argc > 2 ? std::atoi(argv[2]) : 10000;

    QTemporaryDir chico, grande;
    generar(chico.path(), small);
    generar(grande.path(), entries);
    ::sync();
    const informes::Ejercicio e{grande.path(), 1, 2024}, ec{chico.path(), 1, 2024};
    const QString journalFile = QDir(grande.path()).filePath("diario.ledger");
    informes::RangoLibro todo;
    todo.desde = QDate(2024, 1, 1);
    todo.hasta = QDate(2024, 12, 31);
    const informes::Pedido libro{"pintaLibro", informes::parametrosLibro(todo)};
    const informes::Pedido balance{
        "pintaBalance", informes::parametrosBalance(informes::OpcionesBalance{"1", "9", 2412, true, false})};

    const Medida libroPdf = enHijo([&] { return pdf(e, libro, QDir(grande.path()).filePath("libro.pdf")); });
    const Medida libroXlsx =
        enHijo([&] { return informes::libroXml(e, QDir(grande.path()).filePath("libro.xlsx"), todo).ok; });
    const Medida libroXlsxChico =
        enHijo([&] { return informes::libroXml(ec, QDir(chico.path()).filePath("libro.xlsx"), todo).ok; });
    const Medida libroPdfChico = enHijo([&] { return pdf(ec, libro, QDir(chico.path()).filePath("libro.pdf")); });
    const Medida balancePdf = enHijo([&] { return pdf(e, balance, QDir(grande.path()).filePath("balance.pdf")); });
    const double print = ledger(journalFile, {"print"});
    const double bal = ledger(journalFile, {"balance"});

    std::printf("%-28s %10s %10s %12s\n", "", "ours (s)", "ledger (s)", "peak (MB)");
    std::printf("%-28s %10.3f %10.3f %12.1f\n", "journal book to PDF", libroPdf.segundos, print, libroPdf.picoKb / 1024.0);
    std::printf("%-28s %10.3f %10.3f %12.1f\n", "journal book to XLSX", libroXlsx.segundos, print,
                libroXlsx.picoKb / 1024.0);
    std::printf("%-28s %10.3f %10s %12.1f   (%d entries)\n", "journal book to XLSX, small", libroXlsxChico.segundos,
                "", libroXlsxChico.picoKb / 1024.0, small);
    std::printf("%-28s %10.3f %10s %12.1f   (%d entries)\n", "journal book to PDF, small", libroPdfChico.segundos, "",
                libroPdfChico.picoKb / 1024.0, small);
    std::printf("%-28s %10.3f %10.3f %12.1f\n", "trial balance to PDF", balancePdf.segundos, bal,
                balancePdf.picoKb / 1024.0);
    std::printf("ledger peak memory %.1f MB\n", g_ledgerPeakKb / 1024.0);
    struct Razon {
        const char* nombre;
        double valor, objetivo;  // objetivo 0: none
    } razones[] = {
        {"journal_pdf", libroPdf.segundos / print, 2.0},
        {"journal_xlsx", libroXlsx.segundos / print, 0},
        {"trial_balance", balancePdf.segundos / bal, 0},
        {"xlsx_memory_growth", double(libroXlsx.picoKb) / double(libroXlsxChico.picoKb), 1.5},
        {"pdf_memory_growth", double(libroPdf.picoKb) / double(libroPdfChico.picoKb), 1.5},
    };
    std::printf("%-20s %8s %8s\n", "", "ratio", "target");
    for (const Razon& r : razones) {
        if (r.objetivo > 0) std::printf("%-20s %8.3f %8.1f\n", r.nombre, r.valor, r.objetivo);
        else std::printf("%-20s %8.3f %8s\n", r.nombre, r.valor, "");
    }
    for (const Razon& r : razones) std::printf("ratio %s %.3f\n", r.nombre, r.valor);
    return 0;
}
