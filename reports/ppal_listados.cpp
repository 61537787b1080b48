// The main window's listings page: the five reports on preview, printer, PDF or
// XLSX. The handlers only read the page, run the filter dialogs and hand the
// listing to the logic (logic/) and the painter (pintar.h); what the user sees
// as success is only said when the file was really written.
#include "ppal.h"

#include "dbserver.h"
#include "dialogasientos.h"
#include "exportar.h"
#include "filtro.h"
#include "filtros.h"
#include "mayor.h"
#include "mayorcuenta.h"
#include "pedidos.h"
#include "pintar.h"
#include "saldosajustados.h"
#include "tablas.h"

#include <QDir>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QStandardPaths>

namespace {

// Rebuilt from the window's program path, current client and current period each time it is
// needed, so every handler sees the choice as it stands at that moment.
informes::Ejercicio ejercicioActual(const ppal& p) {
    return informes::Ejercicio{p.cDefaultPath, p.nCurCli, p.nPeriodoActual};
}

}  // namespace

// Runs the report chosen in the combo: index 0 is the chart of accounts and needs accounts,
// indexes 1 to 4 need entries, and index 4 also needs the period's inflation adjustment entry; any
// other index does nothing.
void ppal::listar() {
    // With no client or no period chosen there is no year to read, so nothing is asked or shown.
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    const informes::Ejercicio e = ejercicioActual(*this);
    const int nInforme = comboListados->currentIndex();
    if (nInforme == 0) {
        if (!informes::hayCuentas(e.carpeta())) {
            Alerta("Listado vacío", "Error");
            return;
        }
        listado("pintaPlan");
        return;
    }
    if (!informes::hayAsientos(e.carpeta())) {
        Alerta("Listado vacío", "Error");
        return;
    }
    switch (nInforme) {
    case 1: preLibro(); break;
    case 2: preMayor(); break;
    case 3: preBalance(); break;
    case 4: {
        qint64 idAjuste = 0;
        // The period table is sought by period number; a table that does not open, a period it
        // does not hold, or an IDASIINFLA of zero or less all leave idAjuste at 0, and that
        // refuses the report.
        if (auto periodo = tablas::abrirTabla(e.carpetaCliente(), "periodo")) {
            periodo->setOrder("periodo");
            if (periodo->seek(qlonglong(nPeriodoActual))) idAjuste = tablas::numero(periodo->get("IDASIINFLA"));
            periodo->close();
        }
        if (idAjuste <= 0) Alerta("No está creado el asiento de ajuste por inflación", "Error");
        else preSaldosAjustados();
        break;
    }
    default: break;
    }
}

void ppal::preLibro() {
    const informes::Fechas f = informes::fechasDe(ejercicioActual(*this));
    QDate dDesde, dHasta;
    int nDesde = 0, nHasta = 0;
    listaAsi dialogo(MainWindow, dDesde, dHasta, f.inicio, f.fin, nDesde, nHasta, nPeriodoActual,
                     ejercicioActual(*this).carpeta());
    if (dialogo.exec() != 1) return;
    // The dialog fills either the dates or the entry numbers through its references; nDesde left
    // at -1 sends the date range tagged "fecha", otherwise the number range tagged "id".
    if (nDesde == -1) listado("pintaLibro", QVariantList{dDesde, dHasta, QStringLiteral("fecha")});
    else listado("pintaLibro", QVariantList{nDesde, nHasta, QStringLiteral("id")});
}

void ppal::preMayor() {
    QString cDesde, cHasta;
    int nMes = 0;
    listaMayor dialogo(MainWindow, nCurCli, cDesde, cHasta, nMes, nPeriodoActual, cDefaultPath);
    if (dialogo.exec() != 1) return;
    // Sent as a list in this order (from, to, month), the order rangoMayor reads it back in for
    // the XLSX export.
    listado("pintaMayor", QVariantList{cDesde, cHasta, nMes});
}

void ppal::preBalance() {
    QString cDesde, cHasta;
    int nMes = 0, nColumnas = 0;
    bool lSinCierre = false;
    listaBalance dialogo(MainWindow, nCurCli, cDesde, cHasta, nMes, nColumnas, lSinCierre, nPeriodoActual,
                         cDefaultPath);
    if (dialogo.exec() != 1) return;
    // The balance goes as a hash keyed by name, unlike the lists of the other reports, and
    // opcionesBalance reads it back by these keys.
    listado("pintaBalance", QVariantHash{{"cDesde", cDesde},
                                         {"cHasta", cHasta},
                                         {"nMes", nMes},
                                         {"nColumnas", nColumnas},
                                         {"lSinCierre", lSinCierre}});
}

// Sets portrait and the paper from the data table, then sends the report to the destination named
// in the combo: "Video" previews, "Impresora" prints, "PDF" exports a PDF, and any other text
// exports XLSX.
void ppal::listado(const QString& cInforme, const QVariant& aParametros) {
    QPrinter* printer = oPrinter.get();
    printer->setPageOrientation(QPageLayout::Portrait);
    {
        // Scoped so the data table is destroyed before anything is drawn.
        dbserver datos(QDir(cDefaultPath).filePath("datos"));
        if (datos.isOpen()) {
            datos.goTop();
            // An empty table maps to -1; it falls to the default together with any TIPOHOJA other
            // than 0, 1 or 2, and the printer keeps its current paper.
            switch (datos.Eof() ? -1 : int(tablas::numero(datos.get("TIPOHOJA")))) {
            case 0: printer->setPageSize(QPageSize(QPageSize::A4)); break;
            case 1: printer->setPageSize(QPageSize(QPageSize::Letter)); break;
            case 2: printer->setPageSize(QPageSize(QPageSize::Legal)); break;
            default: break;
            }
            datos.close();
        }
    }
    const QString destino = comboConfigListado->currentText();
    const informes::Ejercicio e = ejercicioActual(*this);
    // Only evaluated for the file destinations, once the dialog is about to ask for a path.
    auto propuesta = [&] {
        const QString carpeta = informes::carpetaPropuesta(
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath());
        return informes::rutaPropuesta(carpeta, informes::tituloDe(cInforme), informes::clienteDe(e).nombre);
    };
    if (destino == QLatin1String("Video")) {
        // The preview and the print dialog draw on the native printer, whatever output format the
        // printer was left in by an earlier use.
        printer->setOutputFormat(QPrinter::NativeFormat);
        QPrintPreviewDialog vista(printer);
        // The preview may ask for its pages more than once, and each request lays the listing out
        // again through metodo.
        QObject::connect(&vista, &QPrintPreviewDialog::paintRequested,
                         [&](QPrinter* p) { metodo(p, cInforme, aParametros); });
        vista.setWindowState(Qt::WindowMaximized);
        vista.exec();
        return;
    }
    if (destino == QLatin1String("Impresora")) {
        printer->setOutputFormat(QPrinter::NativeFormat);
        QPrintDialog dialogo(printer, MainWindow);
        if (dialogo.exec() == 1) metodo(printer, cInforme, aParametros);
        return;
    }
    if (destino == QLatin1String("PDF")) {
        const QString ruta = informes::preguntarArchivo(MainWindow, "Exportar a PDF", propuesta(), "*.pdf");
        if (ruta.isEmpty()) return;
        QString error;
        bool pintado = true;
        // pintado stays true when drawing never ran or succeeded, so the export's reason is shown
        // then; when drawing failed, that failure is left to metodo's own handling instead of a
        // second message.
        const bool ok = informes::imprimirPdf(
            printer, ruta, [&](QPrinter* p) { return pintado = metodo(p, cInforme, aParametros); }, &error);
        if (ok) Alerta("Listado exportado correctamente", "Listado correcto");
        else if (pintado) Alerta("No se pudo exportar el listado: " + error, "Error");
        return;
    }
    const QString ruta = informes::preguntarArchivo(MainWindow, "Exportar a XLSX", propuesta(), "*.xlsx");
    if (ruta.isEmpty()) return;
    informes::Exportado x;
    // Each report has its own workbook writer, and the parameters are parsed again from the same
    // QVariant the printed path received; an unknown report name returns with no message.
    if (cInforme == QLatin1String("pintaPlan")) x = informes::planctasXml(e, ruta);
    else if (cInforme == QLatin1String("pintaLibro")) x = informes::libroXml(e, ruta, informes::rangoLibro(aParametros));
    else if (cInforme == QLatin1String("pintaMayor")) x = informes::mayorXml(e, ruta, informes::rangoMayor(aParametros));
    else if (cInforme == QLatin1String("pintaBalance"))
        x = informes::balanceXml(e, ruta, informes::opcionesBalance(aParametros));
    else if (cInforme == QLatin1String("pintaSaldosAjustados")) x = saldosajustadosxml(ruta);
    else return;
    if (x.ok) Alerta("Listado exportado correctamente", "Listado correcto");
    else Alerta("No se pudo exportar el listado: " + x.error, "Error");
}

// Lays the listing out with the printer's page and font metrics, then draws it; the true or false
// result is what the PDF export's pintado records.
bool ppal::metodo(QPrinter* oImpresora, const QString& cInforme, const QVariant& aParametros) {
    if (cInforme == QLatin1String("pintaSaldosAjustados")) return pintaSaldosAjustados(oImpresora, aParametros);
    QVector<qint64> sinAsiento;
    const informes::MetricasQt metricas(oImpresora);
    const informes::Documento d = informes::documento(ejercicioActual(*this), informes::Pedido{cInforme, aParametros},
                                                      informes::hojaDe(oImpresora), metricas, &sinAsiento);
    // Each ID the layout put in sinAsiento is shown in a confirmation of its own before anything
    // is drawn.
    for (qint64 id : sinAsiento) confirmar(QStringLiteral("ERROR en ID:%1").arg(id), "ERROR", MainWindow);
    if (informes::pintar(oImpresora, d)) return true;
    // The failure message depends on the report: a specific one for the ledger, none for the
    // balance, and a generic one for the rest.
    if (cInforme == QLatin1String("pintaMayor")) Alerta("No se pudo iniciar la impresión", "Error");
    else if (cInforme != QLatin1String("pintaBalance")) Alerta("no se puede", "Error");
    return false;
}

void ppal::preSaldosAjustados() {
    // Refused here, before a preview opens or a file is asked for.
    const inflation::SaldosAjustados s = inflation::saldosAjustados(ejercicioActual(*this));
    if (!s.ok()) {
        Alerta(s.error, s.titulo);
        return;
    }
    listado("pintaSaldosAjustados");
}

bool ppal::pintaSaldosAjustados(QPrinter* oImpresora, const QVariant&) {
    const informes::Ejercicio e = ejercicioActual(*this);
    const inflation::SaldosAjustados s = inflation::saldosAjustados(e);
    if (!s.ok()) {
        Alerta(s.error, s.titulo);
        return false;
    }
    const informes::MetricasQt metricas(oImpresora);
    // The adjusted balances have their own pagination, headed with the client's name, instead of
    // going through informes::documento.
    if (informes::pintar(oImpresora, inflation::paginarSaldosAjustados(s, informes::clienteDe(e).nombre,
                                                                       informes::hojaDe(oImpresora), metricas)))
        return true;
    Alerta("no se puede", "Error");
    return false;
}

informes::Exportado ppal::saldosajustadosxml(const QString& cRuta) {
    return inflation::saldosAjustadosXml(ejercicioActual(*this), cRuta);
}

// The chart page's "Mayor": the ledger window of the account selected in the tree.
void ppal::mayor() {
    QTreeWidgetItem* item = treePlan->currentItem();
    if (!item || nCurCli <= 0 || nPeriodoActual <= 0) return;
    // The first column of the tree item, trimmed, is taken as the account code.
    const QString cCuenta = item->text(0).trimmed();
    const informes::Ejercicio e = ejercicioActual(*this);
    if (!informes::tieneMovimientos(e.carpeta(), cCuenta)) {
        Alerta("La cuenta seleccionada no tiene movimientos", "Error");
        return;
    }
    const QString programa = cDefaultPath;
    // The path is captured by value, so the hook does not refer to this window; the hook opens an
    // entry for modification with whatever client, period and id the ledger window passes to it.
    Mayor::setAbrirAsiento([programa](QWidget* parent, int cliente, int periodo, qint64 id) {
        dialogasientos::abrirModificacion(parent, programa, cliente, nullptr, periodo, id);
    });
    Mayor ventana(cCuenta, nCurCli, nPeriodoActual, cDefaultPath);
    ventana.exec();
}
