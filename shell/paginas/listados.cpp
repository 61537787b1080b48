// The main window's listings page: the five reports on preview, printer, PDF or
// XLSX. The handlers only read the page, run the filter dialogs and hand the
// listing to the logic (logic/) and the painter (pintar.h); what the user sees
// as success is only said when the file was really written.
#include "ppal.h"

#include "campos.h"
#include "dbserver.h"
#include "dialogasientos.h"
#include "engine/error.h"
#include "exportar.h"
#include "filtro.h"
#include "filtros.h"
#include "mayor.h"
#include "mayorcuenta.h"
#include "pedidos.h"
#include "pintar.h"
#include "progreso.h"
#include "saldosajustados.h"
#include "tablas.h"
#include "textosajuste.h"

#include <QDir>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QStandardPaths>

namespace {

// Bundles the program folder, client and fiscal year as they are at call time. Each handler calls
// it again rather than keeping a copy.
informes::Ejercicio ejercicioActual(const ppal& p) {
    return informes::Ejercicio{p.cDefaultPath, p.nCurCli, p.nPeriodoActual};
}

// Draws a listing on the printer as it is laid out, telling `avance` as it goes;
// into the PDF file `archivoPdf` only when the PDF target names one.
// The ledger's lines without their entry are asked about once it is drawn; a
// painter that could not begin or finish is told as each listing tells it.
informes::Impreso dibujar(ppal& v, QPrinter* printer, const QString& cInforme, const QVariant& aParametros,
                          const informes::Avance& avance, const QString& archivoPdf = QString()) {
    using informes::Impreso;
    const informes::Ejercicio e = ejercicioActual(v);
    Impreso r;
    // The adjusted balances are computed and checked before any painting. A refusal alerts with
    // the logic's message and returns Fallido straight away, skipping the generic failure alerts
    // below.
    if (cInforme == QLatin1String("pintaSaldosAjustados")) {
        const inflation::SaldosAjustados s = inflation::saldosAjustados(e);
        if (!s.ok()) {
            const journal::Mensaje m = inflation::mensaje(s.razon);
            v.Alerta(m.texto, m.titulo);
            return Impreso::Fallido;
        }
        // The client's name is read once, before painting, and the painting lambda reuses it.
        const QString cliente = informes::clienteDe(e).nombre;
        r = informes::imprimir(printer, [&](const informes::Hoja& h, const informes::Metricas& m,
                                            informes::Salida& salida) {
            return inflation::trazarSaldosAjustados(s, cliente, h, m, salida, avance);
        }, archivoPdf);
    } else {
        // trazarPedido fills this through the pointer with the ids of ledger lines that have no
        // entry. They are reported only after printing ends, one box per id; for example, two ids
        // give two "ERROR en ID:" boxes.
        QVector<qint64> sinAsiento;
        r = informes::imprimir(printer, [&](const informes::Hoja& h, const informes::Metricas& m,
                                            informes::Salida& salida) {
            return informes::trazarPedido(e, informes::Pedido{cInforme, aParametros}, h, m, salida, avance,
                                          &sinAsiento);
        }, archivoPdf);
        for (qint64 id : sinAsiento) v.confirmar(QStringLiteral("ERROR en ID:%1").arg(id), "ERROR", v.MainWindow);
    }
    // The message depends on the listing: the ledger says printing could not start, the balance
    // shows nothing here, and every other listing says "no se puede".
    if (r == Impreso::SinEmpezar || r == Impreso::Fallido) {
        if (cInforme == QLatin1String("pintaMayor")) v.Alerta("No se pudo iniciar la impresión", "Error");
        else if (cInforme != QLatin1String("pintaBalance")) v.Alerta("no se puede", "Error");
    }
    return r;
}

}  // namespace

void ppal::listar() {
    // With no client or fiscal year chosen, no listing is attempted.
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    const informes::Ejercicio e = ejercicioActual(*this);
    // The combo's positions follow the items added in init: 0 chart, 1 journal, 2 ledger, 3
    // balance, 4 adjusted balances.
    const int nInforme = comboListados->currentIndex();
    // The chart needs only accounts to exist. Every other listing needs at least one entry.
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
        {
            // The inner block closes the period table before the listing opens other tables.
            auto periodo = tablas::abrirParaLeer(e.carpetaCliente(), "periodo");
            periodo->setOrder("periodo");
            // Seeks the current year in the period table ordered by period. If it is not found, or
            // the stored id is 0, idAjuste stays at or below 0 and the user is told the adjustment
            // entry is missing.
            if (periodo->seek(qlonglong(nPeriodoActual))) idAjuste = tablas::numero(periodo->get(campos::periodo::IDASIINFLA));
            periodo->close();
        }
        if (idAjuste <= 0) Alerta("No está creado el asiento de ajuste por inflación", "Error");
        else preSaldosAjustados();
        break;
    }
    // Positions past 4 do nothing.
    default: break;
    }
}

// A filter's dialog, a file's name: answered once per listing. A retry of the
// listing (a table was busy) lists what the user chose then (engine::keptAnswer).

void ppal::preLibro() {
    // The fiscal year's start and end bound the dates the filter dialog offers.
    const informes::Fechas f = informes::fechasDe(ejercicioActual(*this));
    QDate dDesde, dHasta;
    int nDesde = 0, nHasta = 0;
    // A cancelled dialog returns an invalid QVariant, which the check below turns into a silent
    // return.
    const QVariant elegido = engine::keptAnswer(QStringLiteral("filtro del libro diario"), [&] {
        listaAsi dialogo(MainWindow, dDesde, dHasta, f.inicio, f.fin, nDesde, nHasta, nPeriodoActual,
                         ejercicioActual(*this).carpeta());
        if (dialogo.exec() != 1) return QVariant();
        return QVariant(QVariantList{dDesde, dHasta, nDesde, nHasta});
    });
    if (!elegido.isValid()) return;
    const QVariantList v = elegido.toList();
    // The values are taken back from the kept list because on a retry the dialog does not run and
    // the locals stay at their defaults.
    dDesde = v.value(0).toDate();
    dHasta = v.value(1).toDate();
    nDesde = v.value(2).toInt();
    nHasta = v.value(3).toInt();
    // nDesde of -1 means a date range was chosen, giving {dDesde, dHasta, "fecha"}. Otherwise
    // entry numbers are used; for example, entries 1 to 50 give {1, 50, "id"}.
    if (nDesde == -1) listado("pintaLibro", QVariantList{dDesde, dHasta, QStringLiteral("fecha")});
    else listado("pintaLibro", QVariantList{nDesde, nHasta, QStringLiteral("id")});
}

void ppal::preMayor() {
    QString cDesde, cHasta;
    int nMes = 0;
    const QVariant elegido = engine::keptAnswer(QStringLiteral("filtro del mayor"), [&] {
        listaMayor dialogo(MainWindow, nCurCli, cDesde, cHasta, nMes, nPeriodoActual, cDefaultPath);
        if (dialogo.exec() != 1) return QVariant();
        return QVariant(QVariantList{cDesde, cHasta, nMes});
    });
    if (!elegido.isValid()) return;
    // The list goes on as {cDesde, cHasta, nMes} in this order. rangoMayor reads it back for XLSX.
    listado("pintaMayor", elegido.toList());
}

void ppal::preBalance() {
    QString cDesde, cHasta;
    int nMes = 0, nColumnas = 0;
    bool lSinCierre = false;
    const QVariant elegido = engine::keptAnswer(QStringLiteral("filtro del balance"), [&] {
        listaBalance dialogo(MainWindow, nCurCli, cDesde, cHasta, nMes, nColumnas, lSinCierre, nPeriodoActual,
                             cDefaultPath);
        if (dialogo.exec() != 1) return QVariant();
        // Keyed by name, so opcionesBalance can read the same options back for XLSX.
        return QVariant(QVariantHash{{"cDesde", cDesde},
                                     {"cHasta", cHasta},
                                     {"nMes", nMes},
                                     {"nColumnas", nColumnas},
                                     {"lSinCierre", lSinCierre}});
    });
    if (!elegido.isValid()) return;
    listado("pintaBalance", elegido);
}

void ppal::listado(const QString& cInforme, const QVariant& aParametros) {
    // A printer of its own for each listing: nothing an earlier one was set to
    // (a PDF's file, a print to a file, the copies) carries over, only the
    // printer the user chose last in the print dialog.
    auto nueva = std::make_unique<QPrinter>();
    // Only a native printer's name carries over; a printer left in PDF format passes nothing on.
    if (oPrinter && oPrinter->outputFormat() == QPrinter::NativeFormat && !oPrinter->printerName().isEmpty())
        nueva->setPrinterName(oPrinter->printerName());
    // Replacing oPrinter frees the previous listing's printer.
    oPrinter = std::move(nueva);
    QPrinter* printer = oPrinter.get();
    printer->setPageOrientation(QPageLayout::Portrait);
    {
        dbserver datos(QDir(cDefaultPath).filePath("datos"));
        if (datos.isOpen()) {
            datos.goTop();
            // The page size comes from the first row of datos: 0 A4, 1 Letter, 2 Legal. An empty
            // table gives -1, and like any other value or an unopened table it keeps the printer's
            // default size.
            switch (datos.Eof() ? -1 : int(tablas::numero(datos.get(campos::datos::TIPOHOJA)))) {
            case 0: printer->setPageSize(QPageSize(QPageSize::A4)); break;
            case 1: printer->setPageSize(QPageSize(QPageSize::Letter)); break;
            case 2: printer->setPageSize(QPageSize(QPageSize::Legal)); break;
            default: break;
            }
            datos.close();
        }
    }
    // Matched against the combo's texts. Anything other than Video, Impresora or PDF falls through
    // to the XLSX branch.
    const QString destino = comboConfigListado->currentText();
    const informes::Ejercicio e = ejercicioActual(*this);
    // The proposed path is built only when a file is actually asked for.
    auto propuesta = [&] {
        const QString carpeta = informes::carpetaPropuesta(
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath());
        return informes::rutaPropuesta(carpeta, informes::tituloDe(cInforme), informes::clienteDe(e).nombre);
    };
    if (destino == QLatin1String("Video")) {
        printer->setOutputFormat(QPrinter::NativeFormat);
        QPrintPreviewDialog vista(printer);
        // The preview repaints through metodo on each request, with an empty Avance, so no
        // progress window is shown.
        QObject::connect(&vista, &QPrintPreviewDialog::paintRequested,
                         [&](QPrinter* p) { metodo(p, cInforme, aParametros); });
        vista.setWindowState(Qt::WindowMaximized);
        vista.exec();
        return;
    }
    if (destino == QLatin1String("Impresora")) {
        printer->setOutputFormat(QPrinter::NativeFormat);
        QPrintDialog dialogo(printer, MainWindow);
        if (dialogo.exec() != 1) return;
        Progreso ventana(MainWindow, "Imprimir", "Imprimiendo el listado...", Progreso::Cancelable);
        // The result is not used, since dibujar has already alerted on failure.
        dibujar(*this, printer, cInforme, aParametros, ventana.avance());
        return;
    }
    if (destino == QLatin1String("PDF")) {
        // The chosen path is kept like the filters, so a retry reuses it; an empty path means the
        // user cancelled.
        const QString ruta = engine::keptAnswer(QStringLiteral("archivo para exportar a PDF"), [&] {
        return QVariant(informes::preguntarArchivo(MainWindow, "Exportar a PDF", propuesta(), "*.pdf"));
    }).toString();
        if (ruta.isEmpty()) return;
        QString error;
        informes::Impreso impreso = informes::Impreso::Hecho;
        bool ok = false;
        {
            // Scoped so the progress window closes before the final message appears.
            Progreso ventana(MainWindow, "Exportar a PDF", "Exportando el listado...", Progreso::Cancelable);
            ok = informes::imprimirPdf(
                printer, ruta,
                [&](QPrinter* p, const QString& archivo) {
                    // impreso records the drawing result, and the callback reports success only
                    // for Hecho.
                    impreso = dibujar(*this, p, cInforme, aParametros, ventana.avance(), archivo);
                    return impreso == informes::Impreso::Hecho;
                },
                &error);
        }
        if (ok) Alerta("Listado exportado correctamente", "Listado correcto");
        else if (impreso == informes::Impreso::Hecho) Alerta("No se pudo exportar el listado: " + error, "Error");
        return;
    }
    const QString ruta = engine::keptAnswer(QStringLiteral("archivo para exportar a XLSX"), [&] {
        return QVariant(informes::preguntarArchivo(MainWindow, "Exportar a XLSX", propuesta(), "*.xlsx"));
    }).toString();
    if (ruta.isEmpty()) return;
    informes::Exportado x;
    {
        Progreso ventana(MainWindow, "Exportar a XLSX", "Exportando el listado...", Progreso::Cancelable);
        const informes::Avance avance = ventana.avance();
        // Each exporter gets its parameters decoded from the same QVariant the painter received.
        if (cInforme == QLatin1String("pintaPlan")) x = informes::planctasXml(e, ruta, avance);
        else if (cInforme == QLatin1String("pintaLibro"))
            x = informes::libroXml(e, ruta, informes::rangoLibro(aParametros), avance);
        else if (cInforme == QLatin1String("pintaMayor"))
            x = informes::mayorXml(e, ruta, informes::rangoMayor(aParametros), avance);
        else if (cInforme == QLatin1String("pintaBalance"))
            x = informes::balanceXml(e, ruta, informes::opcionesBalance(aParametros), avance);
        else if (cInforme == QLatin1String("pintaSaldosAjustados")) x = saldosajustadosxml(ruta);
        else return;
    }
    // A cancelled export ends without any message.
    if (x.cancelado) return;
    if (x.ok) Alerta("Listado exportado correctamente", "Listado correcto");
    else Alerta("No se pudo exportar el listado: " + x.error, "Error");
}

bool ppal::metodo(QPrinter* oImpresora, const QString& cInforme, const QVariant& aParametros) {
    // Both paths reach dibujar with an empty Avance, and true means only Hecho.
    if (cInforme == QLatin1String("pintaSaldosAjustados")) return pintaSaldosAjustados(oImpresora, aParametros);
    return dibujar(*this, oImpresora, cInforme, aParametros, {}) == informes::Impreso::Hecho;
}

void ppal::preSaldosAjustados() {
    // Refused here, before a preview opens or a file is asked for.
    const inflation::SaldosAjustados s = inflation::saldosAjustados(ejercicioActual(*this));
    if (!s.ok()) {
        const journal::Mensaje m = inflation::mensaje(s.razon);
        Alerta(m.texto, m.titulo);
        return;
    }
    listado("pintaSaldosAjustados");
}

bool ppal::pintaSaldosAjustados(QPrinter* oImpresora, const QVariant& aParametros) {
    // The parameters are passed along, but the adjusted-balances branch of dibujar does not read
    // them.
    return dibujar(*this, oImpresora, "pintaSaldosAjustados", aParametros, {}) == informes::Impreso::Hecho;
}

informes::Exportado ppal::saldosajustadosxml(const QString& cRuta) {
    // Exports without a progress callback, unlike the other XLSX listings.
    return inflation::saldosAjustadosXml(ejercicioActual(*this), cRuta);
}

// The chart page's "Mayor": the ledger window of the account selected in the tree.
void ppal::mayor() {
    QTreeWidgetItem* item = treePlan->currentItem();
    if (!item || nCurCli <= 0 || nPeriodoActual <= 0) return;
    // The account code comes from the first column, with surrounding spaces trimmed.
    const QString cCuenta = item->text(0).trimmed();
    const informes::Ejercicio e = ejercicioActual(*this);
    if (!informes::tieneMovimientos(e.carpeta(), cCuenta)) {
        Alerta("La cuenta seleccionada no tiene movimientos", "Error");
        return;
    }
    const QString programa = cDefaultPath;
    // The hook is set on the class, not on the window. It captures the program folder by value, so
    // it stays valid after this method returns.
    Mayor::setAbrirAsiento([programa](QWidget* parent, int cliente, int periodo, qint64 id) {
        dialogasientos::abrirModificacion(parent, programa, cliente, nullptr, periodo, id);
    });
    Mayor ventana(cCuenta, nCurCli, nPeriodoActual, cDefaultPath);
    // The ledger window runs modally; the chart is not refreshed afterwards.
    ventana.exec();
}
