// The listings page of the main window, offscreen, on a small year: PDFs of every
// report read back with pdftotext (headings, amounts, page numbers, and with
// -bbox every word inside the page on A4, Letter and Legal), the success message
// only for a file really written, the XLSX written at the chosen path, the save
// dialog's folder and suffix, the preview opening, the adjusted balances'
// refusals, PDF and workbook, and the filter dialogs' account entry, keys and
// messages.
#include "ppal.h"

#include "diario.h"
#include "ejercicio.h"
#include "ajuste.h"
#include "filtros.h"
#include "indicesprueba.h"
#include "lectores.h"
#include "mayor.h"
#include "messages.h"
#include "pedidos.h"
#include "pintar.h"
#include "testsupport.h"
#include "textosajuste.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ejercicio;
using namespace lectores;

namespace {

class Listados : public Anio {
protected:
    void SetUp() override {
        asientos();
        tablas::setPacienciaBloqueo(0);
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString&) { alertas << text; };
        hook.confirmar = [this](const QString& text, const QString&, QObject*) {
            alertas << text;
            return false;
        };
        scoped = std::make_unique<messages::ScopedHook>(hook);
        anterior = informes::setPreguntaArchivo(
            [this](QWidget*, const QString&, const QString& propuesta, const QString&) {
                propuestas << propuesta;
                return respuesta;
            });
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cli.path()));
        p = std::make_unique<ppal>(false);
        p->nCurCli = cli.id();
        p->nPeriodoActual = 2024;
    }
    void TearDown() override {
        p.reset();
        informes::setPreguntaArchivo(anterior);
        QDir::setCurrent(previous);
    }
    void hoja(int tipo) {
        dbserver d(QDir(cli.path()).filePath("datos"));
        d.goTop();
        if (d.Eof()) ASSERT_TRUE(d.Append());
        else ASSERT_TRUE(d.RLock());
        d.set("TIPOHOJA", qlonglong(tipo));
    }
    QString ruta(const QString& n) const { return QDir(dir.path()).filePath(n); }

    QTemporaryDir dir;
    QStringList alertas, propuestas;
    QString respuesta;
    std::unique_ptr<messages::ScopedHook> scoped;
    informes::PreguntaArchivo anterior;
    QString previous;
    std::unique_ptr<ppal> p;
};

TEST_F(Listados, EveryReportPrintsToPdfInsideThePageOnEachPaper) {
    p->comboConfigListado->setCurrentText("PDF");
    const QVariant libro = QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"};
    const QVariant mayor = QVariantList{kCaja, kCaja, 2403};
    const QVariant balance = QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2412}, {"nColumnas", 0},
                                          {"lSinCierre", false}};
    struct Caso {
        const char* informe;
        QVariant parametros;
        QStringList textos;
    } casos[] = {
        {"pintaPlan", {}, {"Listado del plan de cuentas", "Código", "Activo corriente", "Página 1"}},
        {"pintaLibro", libro, {"Libro diario", "Desde el 01-01-24 al 31-12-24", "Asiento Nro.: 2", "Cobro en efectivo",
                               "500.00", "Página 1"}},
        {"pintaMayor", mayor, {"Mayor", "Cuenta Nro.: 1.1.1.01.01", "Saldo inicial: 1000.00", "Movimientos listados",
                               "1380.00"}},
        {"pintaBalance", balance, {"Balance de sumas y saldos", "TOTALES DEL MES (Diciembre 2024)", "TOTALES:",
                                   "1920.00"}},
    };
    for (int tipo : {0, 1, 2}) {
        hoja(tipo);
        for (const Caso& c : casos) {
            alertas.clear();
            respuesta = ruta(QString("%1-%2.pdf").arg(c.informe).arg(tipo));
            p->listado(c.informe, c.parametros);
            ASSERT_EQ(alertas, QStringList({"Listado exportado correctamente"})) << c.informe;
            const QString texto = pdftotext({"-layout", respuesta, "-"});
            for (const QString& t : c.textos) EXPECT_TRUE(texto.contains(t)) << c.informe << " " << t.toStdString();
            EXPECT_TRUE(texto.contains("Cliente")) << c.informe;
            EXPECT_EQ(fuera(respuesta, p->oPrinter->pageLayout().margins(QPageLayout::Point)), QStringList())
                << c.informe << " paper " << tipo;
        }
    }
    EXPECT_TRUE(propuestas.first().endsWith("/Plan de cuentas - Cliente")) << propuestas.first().toStdString();
    // Only the PDF and its siblings: no temporary file left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 12);
}

// On the first page of each listing no text's glyphs are drawn over another's
// and no rule runs through them: each text boxed by its glyphs' outlines at the
// printer's font and resolution, where the page puts it.
TEST_F(Listados, NoTextOverlapsAnotherOrARuleOnTheFirstPage) {
    p->comboConfigListado->setCurrentText("PDF");
    const QVariant libro = QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"};
    const QVariant mayor = QVariantList{kCaja, kBanco, 0};
    const QVariant balance = QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2412}, {"nColumnas", 0},
                                          {"lSinCierre", false}};
    const QVariant anual = QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2412}, {"nColumnas", 1},
                                        {"lSinCierre", false}};
    const struct {
        const char* informe;
        QVariant parametros;
    } casos[] = {{"pintaPlan", {}}, {"pintaLibro", libro}, {"pintaMayor", mayor}, {"pintaBalance", balance},
                 {"pintaBalance", anual}};
    for (int tipo : {0, 1, 2}) {
        hoja(tipo);
        for (const auto& c : casos) {
            alertas.clear();
            respuesta = ruta(QString("%1-%2.pdf").arg(c.informe).arg(tipo));
            p->listado(c.informe, c.parametros);
            ASSERT_EQ(alertas, QStringList({"Listado exportado correctamente"})) << c.informe;
            QPrinter* impresora = p->oPrinter.get();
            const informes::MetricasQt metricas(impresora);
            const informes::Documento d =
                informes::documento(informes::Ejercicio{cli.path(), cli.id(), 2024},
                                    informes::Pedido{c.informe, c.parametros}, informes::hojaDe(impresora), metricas);
            QVector<QPair<QString, QRectF>> cajas;
            QVector<QLineF> reglas;
            for (const informes::Trazo& t : d.trazos) {
                if (t.pagina != 1) continue;
                if (t.esLinea) reglas << QLineF(t.x, t.y, t.x2, t.y2);
                else
                    cajas << qMakePair(t.texto, QFontMetricsF(informes::fuenteQt(t.fuente), impresora)
                                                    .tightBoundingRect(t.texto)
                                                    .translated(t.x, t.y));
            }
            ASSERT_GT(cajas.size(), 10) << c.informe;
            ASSERT_FALSE(reglas.isEmpty()) << c.informe;
            QStringList cruces;
            for (int i = 0; i < cajas.size(); ++i) {
                const QRectF& a = cajas[i].second;
                for (int j = i + 1; j < cajas.size(); ++j)
                    if (const QRectF& b = cajas[j].second;  // glyphs that touch collide too
                        a.left() < b.right() && b.left() < a.right() && a.top() <= b.bottom() && b.top() <= a.bottom())
                        cruces << cajas[i].first.trimmed() + " / " + cajas[j].first.trimmed();
                for (const QLineF& r : reglas)
                    if (r.y1() > a.top() && r.y1() < a.bottom() && std::min(r.x1(), r.x2()) < a.right() &&
                        std::max(r.x1(), r.x2()) > a.left())
                        cruces << "rule / " + cajas[i].first.trimmed();
            }
            EXPECT_EQ(cruces, QStringList()) << c.informe << " paper " << tipo;
        }
    }
}

TEST_F(Listados, ALedgerLineWithoutItsEntryIsToldAndLeftOut) {
    ASSERT_NO_FATAL_FAILURE(desprenderAsiento4());
    p->comboConfigListado->setCurrentText("PDF");
    respuesta = ruta("mayor.pdf");
    p->listado("pintaMayor", QVariantList{kBanco, kBanco, 0});
    EXPECT_EQ(alertas, QStringList({"ERROR en ID:4", "Listado exportado correctamente"}));
    EXPECT_FALSE(pdftotext({"-layout", respuesta, "-"}).contains("300.00"));
}

TEST_F(Listados, ALongJournalNumbersItsPages) {
    journal::Diario d = cli.diario(2024);
    for (int i = 0; i < 40; ++i)
        guardar(d, QDate(2024, 8, 1), 10 + i, "Mas", {linea(kCaja, "1.00"), linea(kVentas, "-1.00")});
    p->comboConfigListado->setCurrentText("PDF");
    hoja(0);
    respuesta = ruta("libro.pdf");
    p->listado("pintaLibro", QVariantList{10, 49, "id"});
    const QString texto = pdftotext({"-layout", respuesta, "-"});
    EXPECT_TRUE(texto.contains("Desde el asiento 10 al 49"));
    EXPECT_TRUE(texto.contains("Página 1"));
    EXPECT_TRUE(texto.contains("Página 2"));
    EXPECT_EQ(texto.count("Asiento Nro.:"), 40);
}

// The pages of a year whose journal, ledger and chart run over several pages, as
// pdftotext lays them out, against those kept in pdf_esperado/: the same texts
// in the same places on the same pages.
TEST_F(Listados, ThePagesOfEachListingAreThoseKept) {
    journal::Diario d = cli.diario(2024);
    for (int i = 0; i < 90; ++i)
        guardar(d, QDate(2024, 8, 1).addDays(i % 30), 10 + i, QString("Cobranza %1").arg(i),
                {linea(kCaja, "12.50", i % 7 ? QString() : QString("un detalle de la linea que ocupa mas de un renglon")),
                 linea(kVentas, "-12.50")});
    p->comboConfigListado->setCurrentText("PDF");
    hoja(0);
    struct Caso {
        const char* informe;
        QVariant parametros;
    } casos[] = {
        {"pintaPlan", {}},
        {"pintaLibro", QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"}},
        {"pintaMayor", QVariantList{kCaja, kVentas, 0}},
        {"pintaMayor", QVariantList{kCaja, kCaja, 2408}},
        {"pintaBalance", QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2408}, {"nColumnas", 0},
                                      {"lSinCierre", false}}},
        {"pintaBalance", QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2412}, {"nColumnas", 1},
                                      {"lSinCierre", false}}},
    };
    int n = 0;
    for (const Caso& c : casos) {
        const QString nombre = QString("%1-%2.txt").arg(c.informe).arg(++n);
        respuesta = ruta(QString(nombre).replace(".txt", ".pdf"));
        p->listado(c.informe, c.parametros);
        const QString texto = pdftotext({"-layout", respuesta, "-"});
        QFile esperado(QString(PDF_ESPERADO) + "/" + nombre);
        ASSERT_TRUE(esperado.open(QIODevice::ReadOnly)) << nombre.toStdString();
        const QStringList paginas = QString::fromUtf8(esperado.readAll()).split('\f');
        const QStringList escritas = texto.split('\f');
        ASSERT_EQ(escritas.size(), paginas.size()) << nombre.toStdString();
        for (int i = 0; i < paginas.size(); ++i)
            EXPECT_EQ(escritas[i].toStdString(), paginas[i].toStdString()) << nombre.toStdString() << " page " << i + 1;
    }
}

// A listing stopped while its pages are being drawn (the progress window's
// Cancel) leaves the PDF the path held, and nothing beside it.
TEST_F(Listados, AStoppedPdfLeavesTheFileThatWasThere) {
    journal::Diario d = cli.diario(2024);
    for (int i = 0; i < 60; ++i)
        guardar(d, QDate(2024, 9, 1), 10 + i, "Mas", {linea(kCaja, "1.00"), linea(kVentas, "-1.00")});
    const QString destino = ruta("libro.pdf");
    testsupport::writeFile(destino, "antes");
    QPrinter printer;
    const informes::Pedido libro{"pintaLibro", QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"}};
    int dibujadas = 0;
    informes::Impreso impreso = informes::Impreso::Hecho;
    QString error;
    const bool ok = informes::imprimirPdf(
        &printer, destino,
        [&](QPrinter* pr, const QString& archivo) {
            impreso = informes::imprimir(
                pr,
                [&](const informes::Hoja& h, const informes::Metricas& m, informes::Salida& s) {
                    // Stopped at the sixtieth entry drawn, with pages already out.
                    return informes::trazarPedido(ej(), libro, h, m, s, [&](qint64, qint64 total) {
                        return !(total > 0 && ++dibujadas == 60);
                    });
                },
                archivo);
            return impreso == informes::Impreso::Hecho;
        },
        &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(impreso, informes::Impreso::Detenido);
    EXPECT_EQ(dibujadas, 60);
    EXPECT_EQ(testsupport::readFile(destino), QByteArray("antes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"libro.pdf"}));
}

// A listing's PDF holds its faces with the glyphs it uses, each mapped back to
// its character, so a reader gets the texts back as written, accents, the euro
// sign and code page 850's box drawing too; a listing laid out again at another
// scale leaves only its last run in the file.
TEST_F(Listados, APdfGivesBackEveryCharacterOfItsLastRun) {
    const QString destino = ruta("textos.pdf");
    const QStringList textos = {"Año contable: ñÑáéíóúü ÁÉÍÓÚ €°ºª", "│┤╣ caja", "Página 2 de 2"};
    QPrinter printer;
    QString error;
    const bool ok = informes::imprimirPdf(
        &printer, destino,
        [&](QPrinter* pr, const QString& archivo) {
            return informes::imprimir(pr, [&](const informes::Hoja&, const informes::Metricas&, informes::Salida& s) {
                       const auto texto = [&](int y, const QString& t, bool negrita) {
                           informes::Trazo trazo;
                           trazo.x = 20;
                           trazo.y = y;
                           trazo.texto = t;
                           trazo.fuente.negrita = negrita;
                           s.trazo(trazo);
                       };
                       texto(40, "Primera vuelta", false);
                       s.nuevaPagina();
                       texto(40, "Primera vuelta", true);
                       EXPECT_TRUE(s.rehacible());
                       s.rehacer();
                       texto(40, textos[0], false);
                       texto(80, textos[1], true);
                       s.nuevaPagina();
                       texto(40, textos[2], false);
                       informes::Trazado t;
                       t.paginas = 2;
                       return t;
                   }, archivo) == informes::Impreso::Hecho;
        },
        &error);
    ASSERT_TRUE(ok) << error.toStdString();
    const QStringList paginas = pdftotext({destino, "-"}).split('\f', Qt::SkipEmptyParts);
    ASSERT_EQ(paginas.size(), 2);
    EXPECT_EQ(paginas[0].split('\n', Qt::SkipEmptyParts), textos.mid(0, 2));
    EXPECT_EQ(paginas[1].trimmed(), textos[2]);
    QProcess fuentes;
    fuentes.start("pdffonts", {destino});
    ASSERT_TRUE(fuentes.waitForFinished());
    const QStringList filas = QString::fromUtf8(fuentes.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(filas.size(), 2);  // the regular face and the bold one
    for (const QString& f : filas) EXPECT_TRUE(f.contains(QRegularExpression(R"(\byes\s+yes\s+yes\b)"))) << f.toStdString();
}

TEST_F(Listados, AFileThatCannotBeWrittenIsNeverReportedAsExported) {
    // "cerrada" is a file, so nothing can be written under it, whoever runs the test.
    {
        QFile f(ruta("cerrada"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const char* destino : {"PDF", "XLSX"}) {
        alertas.clear();
        p->comboConfigListado->setCurrentText(destino);
        respuesta = ruta("cerrada/plan");
        p->listado("pintaPlan");
        ASSERT_EQ(alertas.size(), 1) << destino;
        EXPECT_TRUE(alertas[0].startsWith("No se pudo exportar el listado: ")) << alertas[0].toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"cerrada"}));
    }
    // A cancelled save dialog does nothing and says nothing.
    alertas.clear();
    respuesta.clear();
    p->listado("pintaPlan");
    EXPECT_TRUE(alertas.isEmpty());
}

TEST_F(Listados, TheWorkbookGoesExactlyWhereTheUserChose) {
    p->comboConfigListado->setCurrentText("XLSX");
    QDir(dir.path()).mkdir("Datos");
    respuesta = ruta("Datos/Mayor - Cliente");
    p->listado("pintaMayor", QVariantList{kCaja, kCaja, 0});
    EXPECT_EQ(alertas, QStringList({"Listado exportado correctamente"}));
    EXPECT_TRUE(QFile::exists(ruta("Datos/Mayor - Cliente.xlsx")));
    EXPECT_EQ(propuestas.last().section('/', -1), "Mayor - Cliente");
}

// Qt's own save dialog, as the program runs it: opened in the home folder when
// there is no documents folder, and giving a name typed without a suffix the
// format's one.
TEST_F(Listados, TheSaveDialogProposesTheHomeFolderAndTheFormatsSuffix) {
    informes::setPreguntaArchivo(nullptr);
    const QByteArray home = qgetenv("HOME"), xdg = qgetenv("XDG_CONFIG_HOME");
    QDir(dir.path()).mkdir("casa");
    qputenv("HOME", ruta("casa").toLocal8Bit());  // no Documents folder in it
    qputenv("XDG_CONFIG_HOME", ruta("casa/.config").toLocal8Bit());
    struct Caso {
        const char* destino;
        const char* tecleado;
        const char* archivo;
    } casos[] = {
        {"PDF", "plan", "plan.pdf"},
        {"PDF", "plan2.pdf", "plan2.pdf"},
        {"XLSX", "libro", "libro.xlsx"},
    };
    for (const Caso& c : casos) {
        alertas.clear();
        p->comboConfigListado->setCurrentText(c.destino);
        QString carpeta, sufijo, propuesta;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            carpeta = d->directory().absolutePath();
            sufijo = d->defaultSuffix();
            propuesta = d->selectedFiles().value(0);
            d->selectFile(c.tecleado);
            QMetaObject::invokeMethod(d, "accept");  // as the dialog's own button does
        });
        p->listado("pintaPlan");
        EXPECT_EQ(carpeta, ruta("casa")) << c.destino;
        EXPECT_EQ(sufijo, QString(c.destino).toLower());
        // The proposed name, with the suffix the dialog gives it.
        EXPECT_EQ(propuesta, ruta("casa/Plan de cuentas - Cliente.") + sufijo) << c.destino;
        EXPECT_EQ(alertas, QStringList({"Listado exportado correctamente"})) << c.tecleado;
        EXPECT_TRUE(QFile::exists(ruta("casa/") + c.archivo)) << c.tecleado;
    }
    EXPECT_EQ(QDir(ruta("casa")).entryList(QDir::Files), QStringList({"libro.xlsx", "plan.pdf", "plan2.pdf"}));
    qputenv("HOME", home);
    if (xdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", xdg);
}

TEST_F(Listados, AnEmptyListingIsRefused) {
    {
        dbserver t(QDir(cli.year(2024)).filePath("asientos"));
        for (t.goTop(); !t.Eof(); t.skip(1)) {
            ASSERT_TRUE(t.RLock());
            t.delRec();
        }
    }
    for (int i : {1, 2, 3, 4}) {
        alertas.clear();
        p->comboListados->setCurrentIndex(i);
        p->listar();
        EXPECT_EQ(alertas, QStringList({"Listado vacío"})) << i;
    }
}

TEST_F(Listados, ThePreviewOfTheJournalBookOpens) {
    p->comboConfigListado->setCurrentText("Video");
    bool abierta = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<QPrintPreviewDialog*>(w)) {
                abierta = v->isVisible();
                if (!qEnvironmentVariableIsEmpty("NUMEROVA_CAPTURA")) {
                    v->resize(1000, 700);
                    QTest::qWait(200);
                    v->grab().save(qEnvironmentVariable("NUMEROVA_CAPTURA"));
                }
                v->reject();
            }
        }
    });
    p->listado("pintaLibro", QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"});
    EXPECT_TRUE(abierta);
}

// The pages a listing's preview shows, each as a picture, or the print dialog's
// file (null when the dialog is cancelled, as it is here): what listado() put
// before the user on the target chosen.
struct Mostrado {
    QVector<QImage> paginas;
    bool dialogo = false;
    QString archivoPropuesto;
};

Mostrado mostrar(ppal& v, const QString& destino, const QString& informe, const QVariant& parametros = {}) {
    v.comboConfigListado->setCurrentText(destino);
    Mostrado m;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* vista = qobject_cast<QPrintPreviewDialog*>(w)) {
            auto* hoja = vista->findChild<QPrintPreviewWidget*>();
            auto* escena = hoja ? hoja->findChild<QGraphicsView*>() : nullptr;
            if (escena && escena->scene()) {
                QList<QGraphicsItem*> items = escena->scene()->items();
                std::sort(items.begin(), items.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
                    return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
                });
                for (QGraphicsItem* i : items) {
                    const QRectF r = i->sceneBoundingRect();
                    QImage imagen(r.size().toSize(), QImage::Format_RGB32);
                    imagen.fill(Qt::white);
                    QPainter pintor(&imagen);
                    escena->scene()->render(&pintor, QRectF(QPointF(), r.size()), r);
                    m.paginas << imagen;
                }
                EXPECT_EQ(hoja->pageCount(), m.paginas.size());
            }
        } else if (auto* d = qobject_cast<QPrintDialog*>(w)) {
            m.dialogo = true;
            m.archivoPropuesto = d->printer()->outputFileName();
        }
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    v.listado(informe, parametros);
    return m;
}

// With no printer installed a printer is a PDF one whatever it is told: after a
// listing exported to PDF, a preview or the printer's dialog of another listing,
// of another client too, shows that listing's own pages and never takes the
// exported file for its output.
TEST_F(Listados, ThePreviewAndThePrinterAfterAPdfShowTheirOwnListing) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed";
    cli.addClient(2, "C2", "Otra Empresa", 111220, {2024});
    const QVariant libro = QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"};
    // What each listing's preview shows when nothing was listed before it.
    const Mostrado diario = mostrar(*p, "Video", "pintaLibro", libro);
    p->nCurCli = 2;
    const Mostrado otro = mostrar(*p, "Video", "pintaPlan");
    p->nCurCli = cli.id();
    ASSERT_GT(diario.paginas.size(), 0);
    ASSERT_GT(otro.paginas.size(), 0);
    ASSERT_NE(diario.paginas.first(), otro.paginas.first());

    respuesta = ruta("plan.pdf");
    p->comboConfigListado->setCurrentText("PDF");
    p->listado("pintaPlan");
    ASSERT_EQ(alertas, QStringList({"Listado exportado correctamente"}));
    const QByteArray pdf = testsupport::readFile(respuesta);
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    const Mostrado vista = mostrar(*p, "Video", "pintaLibro", libro);
    EXPECT_EQ(vista.paginas, diario.paginas);
    const Mostrado impresora = mostrar(*p, "Impresora", "pintaMayor", QVariantList{kCaja, kCaja, 0});
    EXPECT_TRUE(impresora.dialogo);
    EXPECT_NE(impresora.archivoPropuesto, respuesta);
    p->nCurCli = 2;
    const Mostrado deOtro = mostrar(*p, "Video", "pintaPlan");
    EXPECT_EQ(deOtro.paginas, otro.paginas);
    EXPECT_EQ(testsupport::readFile(respuesta), pdf);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"plan.pdf"}));
}

// A long name of a deep account is cut in the printed trial balance where one
// blank remains before the amounts, on each paper and in both layouts.
TEST_F(Listados, ALongNameLeavesABlankBeforeTheAmountsOfTheTrialBalance) {
    const QString largo = "Banco de la Nacion Avellanedas";  // 30 characters
    nombres(cli, 2024, {{kCaja, largo}});
    p->comboConfigListado->setCurrentText("PDF");
    // An amount with a letter of the name right before it.
    static const QRegularExpression pegado(QStringLiteral("[^\\s\\d.-]-?\\d+\\.\\d\\d"));
    for (int tipo : {0, 1, 2}) {
        hoja(tipo);
        for (int columnas : {0, 1}) {
            alertas.clear();
            respuesta = ruta(QString("balance-%1-%2.pdf").arg(tipo).arg(columnas));
            p->listado("pintaBalance", QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2403},
                                                   {"nColumnas", columnas}, {"lSinCierre", false}});
            ASSERT_EQ(alertas, QStringList({"Listado exportado correctamente"}));
            int filas = 0;
            for (const QString& linea : pdftotext({"-layout", respuesta, "-"}).split('\n')) {
                if (!linea.contains(kCaja)) continue;
                ++filas;
                EXPECT_TRUE(linea.contains("Banco de la Naci")) << linea.toStdString();
                EXPECT_FALSE(pegado.match(linea).hasMatch())
                    << "paper " << tipo << " columns " << columnas << ": " << linea.toStdString();
            }
            EXPECT_EQ(filas, 1) << "paper " << tipo << " columns " << columnas;
        }
    }
    // The workbook keeps the whole name.
    p->comboConfigListado->setCurrentText("XLSX");
    respuesta = ruta("balance.xlsx");
    p->listado("pintaBalance", QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2403}, {"nColumnas", 0},
                                           {"lSinCierre", false}});
    EXPECT_TRUE(leer(respuesta).filter(largo).size() == 1) << leer(respuesta).join('\n').toStdString();
}

// ---- adjusted balances ---------------------------------------------------------------

class Saldos : public Listados {
protected:
    // Cash carries an index worth 100 in December 2023 and one more each month
    // after; the year's adjustment entry is made on it.
    qint64 ajustar() {
        QStringList valores;
        for (int i = 0; i <= 12; ++i) valores << QString::number(100 + i);
        const qint64 id = indicesprueba::indice(cli.path(), "IPC", QDate(2023, 12, 1), valores);
        indicesprueba::asignar(cli.year(2024), kCaja, id);
        indicesprueba::cuentaDeAjuste(cli.year(2024), kResultado);
        const inflation::Creado g = inflation::Ajuste(cli.path(), cli.id(), 2024).crear();
        EXPECT_TRUE(g.ok()) << inflation::mensaje(g.razon).texto.toStdString();
        return id;
    }
    void SetUp() override {
        Listados::SetUp();
        p->comboListados->setCurrentIndex(4);
    }
};

TEST_F(Saldos, RefusedWithoutTheAdjustmentEntryOrAValueItNeeds) {
    p->comboConfigListado->setCurrentText("XLSX");
    respuesta = ruta("saldos");
    p->listar();
    EXPECT_EQ(alertas, QStringList({"No está creado el asiento de ajuste por inflación"}));
    const qint64 id = ajustar();
    ASSERT_TRUE(inflation::eliminarValor(cli.path(), id, QDate(2024, 3, 1)).ok());
    alertas.clear();
    p->listar();
    EXPECT_EQ(alertas, QStringList({QString("Falta cargar el valor del índice IPC (%1) de 03/2024, que necesita la "
                                            "cuenta 1.1.1.01.01").arg(id)}));
    // Refused before the file was asked for: nothing proposed, nothing written.
    EXPECT_TRUE(propuestas.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(Saldos, PrintedToPdfInsideThePageAndWrittenAsAWorkbook) {
    ajustar();
    p->comboConfigListado->setCurrentText("PDF");
    for (int tipo : {0, 1, 2}) {
        hoja(tipo);
        alertas.clear();
        respuesta = ruta(QString("saldos-%1.pdf").arg(tipo));
        p->listar();
        ASSERT_EQ(alertas, QStringList({"Listado exportado correctamente"})) << tipo;
        const QString texto = pdftotext({"-layout", respuesta, "-"});
        // January: 1,000.00 x 112 / 101; the totals add the months unrounded.
        for (const char* t : {"Cliente", "Saldos ajustados", "Saldo ajustado", "1.1.1.01.01", "Caja", "Enero/24",
                              "1108.91", "108.91", "Julio/24", "-314.02", "Diciembre/24", "1080.00", "1208.10",
                              "128.10", "Página 1"})
            EXPECT_TRUE(texto.contains(t)) << tipo << " " << t;
        EXPECT_EQ(fuera(respuesta, p->oPrinter->pageLayout().margins(QPageLayout::Point)), QStringList()) << tipo;
    }
    EXPECT_TRUE(propuestas.first().endsWith("/Saldos ajustados - Cliente")) << propuestas.first().toStdString();

    alertas.clear();
    p->comboConfigListado->setCurrentText("XLSX");
    respuesta = ruta("Saldos ajustados - Cliente");
    p->listar();
    EXPECT_EQ(alertas, QStringList({"Listado exportado correctamente"}));
    const QStringList hoja = leer(ruta("Saldos ajustados - Cliente.xlsx"));
    EXPECT_EQ(hoja.value(0), "sheet Saldos Ajustados");
    EXPECT_EQ(fila(hoja, 4).mid(0, 3), QStringList({"B4 s 'Enero/24'", "C4 n 1000 fmt=$#,##0.00",
                                                    "D4 n 1108.910891089109 fmt=$#,##0.00"}));
}

// The first page of every listing as the paper shows it, rendered at 300 dpi:
// its rows of ink gathered into bands, each a rule (a run of ink longer than any
// text makes) or a line of text. From the top of the page down to the first body
// line under the heading's last rule, at least 1 pt of clear paper (5 rows) lies
// between one band and the next, on each paper and for client names whose
// letters reach below the line (g, j, p, q, y) or above the capitals (Á, É, Ñ);
// and every rule on the page, the body's under a column of amounts too, keeps as
// much from the nearest ink above and below it across the columns it spans.
TEST_F(Saldos, EveryRuleAndHeadingLineLeavesClearPaperAroundIt) {
    ajustar();
    p->comboConfigListado->setCurrentText("PDF");
    const struct {
        const char* informe;
        QVariant parametros;
        int reglas;  // full-width rules the heading draws
        int lineas;  // its lines of text above its last rule
    } casos[] = {
        {"pintaPlan", {}, 1, 2},
        {"pintaLibro", QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31), "fecha"}, 1, 4},
        {"pintaMayor", QVariantList{kCaja, kBanco, 0}, 1, 2},
        {"pintaBalance", QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2412}, {"nColumnas", 0},
                                      {"lSinCierre", false}}, 2, 4},
        {"pintaBalance", QVariantHash{{"cDesde", "1"}, {"cHasta", "9"}, {"nMes", 2412}, {"nColumnas", 1},
                                      {"lSinCierre", false}}, 2, 4},
        {"pintaSaldosAjustados", {}, 1, 3},
    };
    const int dpi = 300;
    const char* papeles[] = {"A4", "Letter", "Legal"};
    struct Banda {
        int desde = 0, hasta = 0;
        bool regla = false, texto = false;
    };
    struct Regla {
        int desde = 0, hasta = 0;
        int izquierda = 0, derecha = 0;  // the columns its longest runs cover
    };
    const QString clientes[] = {"Cliente", "Agustín", "Agropecuaria Gómez y Pérez SA",
                                "ÑANDÚ Éxito Ávila y Jáquez"};
    // Each paper with each client's name.
    for (int vuelta = 0; vuelta < 3 * 4; ++vuelta) {
        const int tipo = vuelta / 4;
        const QString& cliente = clientes[vuelta % 4];
        hoja(tipo);
        {
            dbserver u(QDir(cli.path()).filePath("usuario"));
            u.goTop();
            ASSERT_TRUE(u.RLock());
            u.set("NOMBRE", cliente);
        }
        for (const auto& c : casos) {
            const QString caso = QString("%1 on %2 for %3").arg(c.informe, papeles[tipo], cliente);
            alertas.clear();
            respuesta = ruta(QString("%1-%2.pdf").arg(c.informe).arg(tipo));
            p->listado(c.informe, c.parametros);
            ASSERT_EQ(alertas, QStringList({"Listado exportado correctamente"})) << caso.toStdString();
            const QVector<QByteArray> filas = pdftoppm(respuesta, 1, dpi);
            ASSERT_FALSE(filas.isEmpty()) << caso.toStdString();
            // Any pixel darker than the paper is ink; a rule's row holds a run
            // of it a third of an inch long, which no text of a listing has.
            QVector<Banda> bandas;
            QVector<Regla> reglas;
            bool enBanda = false;
            for (int y = 0; y < filas.size(); ++y) {
                int corrida = 0, mayor = 0, fin = 0;
                for (int x = 0; x < filas[y].size(); ++x) {
                    corrida = uchar(filas[y][x]) < 255 ? corrida + 1 : 0;
                    if (corrida > mayor) {
                        mayor = corrida;
                        fin = x;
                    }
                }
                if (mayor >= dpi / 3) {
                    if (reglas.isEmpty() || reglas.last().hasta != y - 1) reglas << Regla{y, y, fin + 1 - mayor, fin};
                    Regla& r = reglas.last();
                    r.hasta = y;
                    r.izquierda = std::min(r.izquierda, fin + 1 - mayor);
                    r.derecha = std::max(r.derecha, fin);
                }
                if (mayor == 0) {
                    enBanda = false;
                    continue;
                }
                if (!enBanda) bandas << Banda{y, y};
                enBanda = true;
                Banda& b = bandas.last();
                b.hasta = y;
                (mayor >= dpi / 3 ? b.regla : b.texto) = true;
            }
            int k = 0;
            for (int vistas = 0; k < bandas.size() && vistas < c.reglas; ++k) vistas += bandas[k].regla;
            ASSERT_LT(k, bandas.size()) << caso.toStdString() << ": no body line under the heading";
            const auto nombre = [&](const Banda& b) {
                return QString("%1 at %2-%3")
                    .arg(b.regla ? (b.texto ? "rule touching text" : "rule") : "text")
                    .arg(b.desde)
                    .arg(b.hasta);
            };
            QStringList juntas;
            int lineas = 0;
            for (int i = 0; i < k; ++i) {
                lineas += bandas[i].texto;
                if (bandas[i].regla && bandas[i].texto) juntas << nombre(bandas[i]);
                const int claro = bandas[i + 1].desde - bandas[i].hasta - 1;
                if (claro * 72.0 / dpi < 1)
                    juntas << QString("%1 / %2: %3 pt").arg(nombre(bandas[i]), nombre(bandas[i + 1]))
                                  .arg(claro * 72.0 / dpi, 0, 'f', 2);
            }
            // Two lines that touch are one band: fewer than the heading has.
            EXPECT_EQ(lineas, c.lineas) << caso.toStdString();
            EXPECT_EQ(juntas, QStringList()) << caso.toStdString();

            // The clear rows from a rule to the first ink in its columns, going
            // up (-1) or down (+1); the page's edge counts as far enough.
            const auto claroDe = [&](const Regla& r, int paso) {
                int claro = 0;
                for (int y = paso < 0 ? r.desde - 1 : r.hasta + 1; y >= 0 && y < filas.size(); y += paso, ++claro)
                    for (int x = r.izquierda; x <= r.derecha; ++x)
                        if (uchar(filas[y][x]) < 255) return claro;
                return dpi;
            };
            QStringList cercanas;
            for (const Regla& r : reglas)
                for (const int paso : {-1, 1})
                    if (const int claro = claroDe(r, paso); claro * 72.0 / dpi < 1)
                        cercanas << QString("rule at %1-%2, columns %3-%4: %5 pt %6")
                                        .arg(r.desde)
                                        .arg(r.hasta)
                                        .arg(r.izquierda)
                                        .arg(r.derecha)
                                        .arg(claro * 72.0 / dpi, 0, 'f', 2)
                                        .arg(paso < 0 ? "above" : "below");
            EXPECT_GE(reglas.size(), c.reglas) << caso.toStdString();
            EXPECT_EQ(cercanas, QStringList()) << caso.toStdString();
        }
    }
}

// ---- filter dialogs ----------------------------------------------------------------

class Filtros : public Listados {};

TEST_F(Filtros, JournalBookNumbersAndDates) {
    QDate d1, d2;
    int n1 = 0, n2 = 0;
    struct Caso {
        const char* desde;
        const char* hasta;
        int resultado;
        int n1, n2;
        const char* mensaje;
    } casos[] = {
        {"2", "3", 1, 2, 3, nullptr},
        {"3", "2", 1, 1, 4, nullptr},    // reversed: the whole range
        {"", "3", 1, 1, 4, nullptr},     // empty: the whole range
        {"x", "3", 1, 1, 4, nullptr},
        {"2", "8", -1, 0, 0, "No existe el asiento 8"},
        {"7", "8", -1, 0, 0, "No existe el asiento 8"},  // both missing: the second is named
    };
    for (const Caso& c : casos) {
        alertas.clear();
        listaAsi dlg(nullptr, d1, d2, QDate(2024, 1, 1), QDate(2024, 12, 31), n1, n2, 2024, cli.year(2024));
        dlg.combo_tipolistado->setCurrentIndex(1);
        dlg.line_desde->setText(c.desde);
        dlg.line_hasta->setText(c.hasta);
        dlg.lista();
        if (c.mensaje) {
            EXPECT_EQ(alertas, QStringList({c.mensaje}));
            EXPECT_EQ(dlg.Dialog->result(), 0);
        } else {
            EXPECT_EQ(dlg.Dialog->result(), 1) << c.desde;
            EXPECT_EQ(n1, c.n1) << c.desde << "-" << c.hasta;
            EXPECT_EQ(n2, c.n2) << c.desde << "-" << c.hasta;
        }
    }
    listaAsi dlg(nullptr, d1, d2, QDate(2024, 1, 1), QDate(2024, 12, 31), n1, n2, 2024, cli.year(2024));
    EXPECT_EQ(dlg.dateEdit->date(), QDate(2024, 1, 2));
    EXPECT_EQ(dlg.dateEdit_2->date(), QDate(2024, 7, 2));
    dlg.dateEdit->setDate(QDate(2024, 6, 1));
    dlg.dateEdit_2->setDate(QDate(2024, 2, 1));
    dlg.lista();  // reversed dates: from the first to the last entry's date
    EXPECT_EQ(d1, QDate(2024, 1, 2));
    EXPECT_EQ(d2, QDate(2024, 7, 2));
    EXPECT_EQ(n1, -1);
}

TEST_F(Filtros, AccountEntryByAliasDottedAndUndottedCode) {
    {
        dbserver t(QDir(cli.year(2024)).filePath("planctas"), QDir(cli.year(2024)).filePath("planctas"));
        t.setOrder("codigo");
        ASSERT_TRUE(tablas::buscarCodigo(t, kBanco));
        ASSERT_TRUE(t.RLock());
        t.set("ALIAS", qlonglong(12));
    }
    QString desde, hasta;
    int mes = -1, columnas = 0;
    bool sinCierre = false;
    // Every other account has the alias 0, which names none of them.
    struct Caso {
        const char* texto;
        const char* mayor;    // null: refused by the ledger's dialog
        const char* balance;  // null: refused by the trial balance's
    } casos[] = {
        {"12", "1.1.1.01.02", "1.1.1.01.02"},
        {" 12", "1.1.1.01.02", "1.1.1.01.02"},
        {"1.1.1.01.01", "1.1.1.01.01", "1.1.1.01.01"},
        {"111010001", nullptr, nullptr},  // digits of another length
        {"11101001", nullptr, nullptr},
        {"1.1.1.00.00", nullptr, "1.1.1.00.00"},  // a summary account
        {"1.1.1.01.0", nullptr, nullptr},
        {"0", nullptr, nullptr},
        {"000", nullptr, nullptr},
        {"ab", nullptr, nullptr},
        {"x", nullptr, nullptr},
        {"7", nullptr, nullptr},  // an alias nobody has
    };
    for (const Caso& c : casos) {
        listaMayor mayor(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
        listaBalance balance(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024, cli.path());
        const struct {
            QDialog* dialogo;
            QLineEdit* campo;
            const char* codigo;
        } dialogos[] = {{mayor.Dialog, mayor.lineEdit, c.mayor}, {balance.Dialog, balance.lineDesde, c.balance}};
        for (const auto& d : dialogos) {
            alertas.clear();
            d.dialogo->show();
            d.campo->setFocus();
            d.campo->setText(c.texto);
            QTest::keyClick(d.campo, Qt::Key_Return);
            if (d.codigo) {
                EXPECT_EQ(d.campo->text(), d.codigo) << c.texto << " " << d.dialogo->windowTitle().toStdString();
                EXPECT_TRUE(alertas.isEmpty()) << c.texto;
            } else {
                EXPECT_EQ(alertas, QStringList({"La cuenta solicitada no existe"}))
                    << c.texto << " " << d.dialogo->windowTitle().toStdString();
                EXPECT_EQ(d.campo->text(), QString(c.texto));
            }
            d.dialogo->hide();
        }
    }
    const QString sinPuntos = QString(kCaja).remove('.');
    listaMayor dlg(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
    dlg.lineEdit->setText(sinPuntos);
    dlg.radioButton_2->click();
    dlg.comboBox->setCurrentIndex(2);
    dlg.listo();
    EXPECT_EQ(dlg.Dialog->result(), 1);
    EXPECT_EQ(desde, kCaja);
    EXPECT_EQ(dlg.label_3->text(), "Caja");
    EXPECT_EQ(hasta, kGastos);  // the last postable account
    EXPECT_EQ(mes, 2403);
}

TEST_F(Filtros, EnterMovesOnInTheFieldsAndF1OpensThePicker) {
    QDate d1, d2;
    int n1 = 0, n2 = 0;
    listaAsi asi(nullptr, d1, d2, QDate(2024, 1, 1), QDate(2024, 12, 31), n1, n2, 2024, cli.year(2024));
    asi.show();
    QApplication::setActiveWindow(asi.widget());
    asi.combo_tipolistado->setCurrentIndex(1);
    asi.line_desde->setFocus();
    QTest::keyClick(asi.line_desde, Qt::Key_Return);
    EXPECT_EQ(asi.Dialog->result(), 0);  // moved on, never listed
    EXPECT_TRUE(asi.line_hasta->hasFocus());

    QString desde, hasta;
    int mes = 0;
    listaMayor dlg(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
    dlg.show();
    QApplication::setActiveWindow(dlg.widget());
    dlg.lineEdit->setFocus();
    QTest::keyClick(dlg.lineEdit, Qt::Key_Return);  // empty: the first postable account
    EXPECT_EQ(dlg.lineEdit->text(), kCaja);
    EXPECT_TRUE(dlg.lineEdit_2->hasFocus());
    bool picker = false;
    QTimer::singleShot(0, [&] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            picker = w != dlg.widget();
            w->reject();
        }
    });
    dlg.lineEdit_2->setText("x");
    QTest::keyClick(dlg.lineEdit_2, Qt::Key_F1);
    EXPECT_TRUE(picker);
    EXPECT_EQ(dlg.lineEdit_2->text(), "x");  // nothing chosen, nothing changed
    EXPECT_TRUE(alertas.isEmpty());
}

// Enter in the journal book's first fields moves on exactly as Tab does (in a
// date, to its next part); in the last number and on the combo it lists, through
// the default button.
TEST_F(Filtros, EnterInTheJournalBookListsOnlyFromTheLastNumberAndTheCombo) {
    struct Caso {
        int modo;
        const char* campo;
        bool lista;
    } casos[] = {
        {0, "dateEdit", false}, {0, "dateEdit_2", false}, {1, "line_desde", false},
        {1, "line_hasta", true}, {0, "combo_tipolistado", true},
    };
    // What a key leaves behind: "1" with the numbers listed, else where the focus went.
    auto pulsar = [this](const Caso& c, Qt::Key tecla) {
        QDate d1, d2;
        int n1 = 0, n2 = 0;
        listaAsi dlg(nullptr, d1, d2, QDate(2024, 1, 1), QDate(2024, 12, 31), n1, n2, 2024, cli.year(2024));
        dlg.combo_tipolistado->setCurrentIndex(c.modo);
        dlg.line_desde->setText("2");
        dlg.line_hasta->setText("3");
        dlg.show();
        QApplication::setActiveWindow(dlg.widget());
        auto* campo = dlg.Q_<QWidget>(c.campo);
        campo->setFocus();
        QTest::keyClick(campo, tecla);
        if (dlg.Dialog->result() == 1) return QStringLiteral("%1 %2 %3").arg(dlg.Dialog->result()).arg(n1).arg(n2);
        QWidget* foco = QApplication::focusWidget();
        while (foco && foco->objectName().startsWith("qt_")) foco = foco->parentWidget();
        auto* fecha = qobject_cast<QDateEdit*>(foco);
        return foco ? foco->objectName() + (fecha ? "/" + QString::number(fecha->currentSectionIndex()) : QString())
                    : QString();
    };
    for (const Caso& c : casos) {
        const QString enter = pulsar(c, Qt::Key_Return);
        if (c.lista) {
            EXPECT_EQ(enter, c.modo ? "1 2 3" : "1 -1 -1") << c.campo;
        } else {
            EXPECT_FALSE(enter.startsWith("1 ")) << c.campo;
            EXPECT_EQ(enter, pulsar(c, Qt::Key_Tab)) << c.campo;
        }
    }
}

// The focus runs through the account filters' fields in the order of the rows;
// "Listar" is never reached by the keyboard nor pressed by Enter in a field, and
// in the trial balance Enter on the month moves on and on the columns lists.
TEST_F(Filtros, TheAccountFiltersKeysFollowTheRows) {
    QString desde, hasta;
    int mes = 0, columnas = 0;
    bool sinCierre = false;
    listaBalance b(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024, cli.path());
    b.show();
    QApplication::setActiveWindow(b.widget());
    b.lineDesde->setFocus();
    QStringList orden;
    for (int i = 0; i < 6; ++i) {
        orden << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(orden,
              QStringList({"lineDesde", "lineHasta", "comboMes", "comboColumnas", "check_omiteCierre", "lineDesde"}));
    b.comboMes->setFocus();
    QTest::keyClick(b.comboMes, Qt::Key_Return);
    EXPECT_TRUE(b.comboColumnas->hasFocus());
    EXPECT_EQ(b.Dialog->result(), 0);
    b.comboColumnas->setCurrentIndex(1);
    QTest::keyClick(b.comboColumnas, Qt::Key_Return);
    EXPECT_EQ(b.Dialog->result(), 1);
    EXPECT_EQ(columnas, 1);
    EXPECT_EQ(hasta, kGastos);

    listaMayor m(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
    m.show();
    QApplication::setActiveWindow(m.widget());
    m.lineEdit->setFocus();
    orden.clear();
    for (int i = 0; i < 4; ++i) {
        orden << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(orden, QStringList({"lineEdit", "lineEdit_2", "radioButton", "lineEdit"}));  // the month is off
    m.lineEdit->setText(kCaja);
    m.lineEdit_2->setText(kGastos);
    m.lineEdit_2->setFocus();
    QTest::keyClick(m.lineEdit_2, Qt::Key_Return);  // accepted and moved on, never listed
    EXPECT_EQ(m.Dialog->result(), 0);
    EXPECT_EQ(m.label_4->text(), "Gastos");
    EXPECT_FALSE(m.lineEdit_2->hasFocus());
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join("|").toStdString();
}

TEST_F(Filtros, TheSecondFieldChecksBothAccounts) {
    struct Caso {
        bool mayor;
        const char* mensaje;
    } casos[] = {{true, "Una de las cuentas no existe o no es imputable"}, {false, "Una de las cuentas no existe"}};
    for (const Caso& c : casos) {
        alertas.clear();
        QString desde, hasta;
        int mes = 0, columnas = 0;
        bool sinCierre = false;
        std::unique_ptr<listaMayor> m;
        std::unique_ptr<listaBalance> b;
        QDialog* dlg;
        QLineEdit *uno, *dos;
        if (c.mayor) {
            m = std::make_unique<listaMayor>(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
            std::tie(dlg, uno, dos) = std::make_tuple(m->widget(), m->lineEdit, m->lineEdit_2);
        } else {
            b = std::make_unique<listaBalance>(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024,
                                               cli.path());
            std::tie(dlg, uno, dos) = std::make_tuple(b->widget(), b->lineDesde, b->lineHasta);
        }
        dlg->show();
        uno->setText("9.9.9.99.99");  // typed, never accepted
        dos->setText(kGastos);
        dos->setFocus();
        QTest::keyClick(dos, Qt::Key_Return);
        EXPECT_EQ(alertas, QStringList({c.mensaje}));
        alertas.clear();
        uno->setText(kCaja);
        QTest::keyClick(dos, Qt::Key_Return);
        EXPECT_TRUE(alertas.isEmpty()) << alertas.join("|").toStdString();
    }
}

TEST_F(Filtros, TrialBalanceTakesSummaryAccountsAndFillsEmptyLimits) {
    QString desde, hasta;
    int mes = 0, columnas = -1;
    bool sinCierre = true;
    listaBalance dlg(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024, cli.path());
    dlg.widget()->show();
    for (QLabel* l : {dlg.label, dlg.label_2})  // never cut at the program's own font
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    EXPECT_EQ(dlg.comboMes->count(), 12);
    EXPECT_EQ(dlg.comboMes->currentText(), "Diciembre");
    dlg.lineHasta->setText("4.1");  // a code's beginning, handed back as typed
    dlg.comboColumnas->setCurrentIndex(1);
    dlg.listo();
    EXPECT_EQ(desde, "1.0.0.00.00");
    EXPECT_EQ(hasta, "4.1");
    EXPECT_EQ(mes, 2412);
    EXPECT_EQ(columnas, 1);
    EXPECT_FALSE(sinCierre);
}

TEST_F(Filtros, AYearAcrossTheTurnOfACenturyListsItsMonthsInTheirRealOrder) {
    cli.periodo(2024, [](dbserver& t) {
        t.set("FECHAINI", QDate(1999, 7, 1));
        t.set("FECHAFIN", QDate(2000, 6, 30));
    });
    QString desde, hasta;
    int mes = 0, columnas = 0;
    bool sinCierre = false;
    listaBalance dlg(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024, cli.path());
    ASSERT_EQ(dlg.comboMes->count(), 12);
    EXPECT_EQ(dlg.comboMes->itemText(0), "Julio");
    EXPECT_EQ(dlg.comboMes->itemText(6), "Enero");
    dlg.comboMes->setCurrentIndex(7);
    dlg.listo();
    EXPECT_EQ(mes, 2);
    listaBalance otro(nullptr, cli.id(), desde, hasta, mes, columnas, sinCierre, 2024, cli.path());
    otro.comboMes->setCurrentIndex(1);
    otro.listo();
    EXPECT_EQ(mes, 9908);
}

// A year longer than twelve months names a month twice; each of the two hands
// back the key of its own year.
TEST_F(Filtros, ALedgerMonthOfALongYearHandsBackItsOwnYearsKey) {
    cli.periodo(2024, [](dbserver& t) {
        t.set("FECHAINI", QDate(2024, 1, 1));
        t.set("FECHAFIN", QDate(2025, 3, 31));
    });
    struct Caso {
        int indice;
        const char* nombre;
        int mes;
    } casos[] = {{0, "Enero", 2401}, {12, "Enero", 2501}, {14, "Marzo", 2503}};
    for (const Caso& c : casos) {
        QString desde, hasta;
        int mes = -1;
        listaMayor dlg(nullptr, cli.id(), desde, hasta, mes, 2024, cli.path());
        ASSERT_EQ(dlg.comboBox->count(), 15);
        EXPECT_EQ(dlg.comboBox->itemText(c.indice), c.nombre);
        dlg.radioButton_2->click();
        dlg.comboBox->setCurrentIndex(c.indice);
        dlg.listo();
        EXPECT_EQ(mes, c.mes) << c.indice;
        dlg.radioButton->click();  // the whole year again
        dlg.listo();
        EXPECT_EQ(mes, 0) << c.indice;
    }
}

}  // namespace

namespace {

class VentanaMayor : public Listados {};

TEST_F(VentanaMayor, RowsTotalsNeighboursAndTheEntryOpenedAsItsChild) {
    Mayor m(kCaja, cli.id(), 2024, cli.path());
    EXPECT_EQ(m.lbl_cuenta->text(), kCaja);
    EXPECT_EQ(m.lbl_detallecuenta->text(), "Caja");
    ASSERT_EQ(m.tree_mayor->topLevelItemCount(), 4);
    QTreeWidgetItem* primera = m.tree_mayor->topLevelItem(0);  // texts descending: 4 first
    EXPECT_EQ(QStringList({primera->text(0), primera->text(1), primera->text(2), primera->text(3), primera->text(4),
                           primera->text(5)}),
              QStringList({"4", "2024/07/02", "Deposito", "0", "300.00", "-300.00"}));
    EXPECT_EQ(m.lbl_debe->text(), "1500.00");
    EXPECT_EQ(m.lbl_haber->text(), "420.00");
    EXPECT_EQ(m.lbl_saldo->text(), "1080.00");
    m.btn_anterior->click();  // the first account with lines: nothing changes
    EXPECT_EQ(m.lbl_cuenta->text(), kCaja);
    m.btn_siguiente->click();
    EXPECT_EQ(m.lbl_cuenta->text(), kBanco);
    EXPECT_EQ(m.tree_mayor->topLevelItemCount(), 1);

    QPointer<QDialog> hijo;
    qint64 id = 0;
    Mayor::setAbrirAsiento([&](QWidget* parent, int, int, qint64 n) {
        id = n;
        hijo = new QDialog(parent);
        hijo->show();
    });
    {
        Mayor w(kCaja, cli.id(), 2024, cli.path());
        emit w.tree_mayor->itemDoubleClicked(w.tree_mayor->topLevelItem(1), 0);
        EXPECT_EQ(id, journal::Diario(cli.path(), cli.id(), 2024).idDeNumero(3));
        EXPECT_NE(id, 0);
        EXPECT_TRUE(hijo);
    }
    EXPECT_FALSE(hijo);  // closed with the window
    Mayor::setAbrirAsiento(nullptr);
}

// The entry numbers sort as texts, descending at first, and a click on their
// header turns the order; "Siguiente" on the last account with lines stays.
TEST_F(VentanaMayor, TheRowsSortByTheNumbersTextAndTheLastAccountStays) {
    journal::Diario d = cli.diario(2024);
    guardar(d, QDate(2024, 8, 1), 9, "Nueve", {linea(kBanco, "10.00"), linea(kCaja, "-10.00")});
    guardar(d, QDate(2024, 8, 2), 10, "Diez", {linea(kBanco, "20.00"), linea(kCaja, "-20.00")});
    Mayor m(kBanco, cli.id(), 2024, cli.path());
    auto numeros = [&] {
        QStringList n;
        for (int i = 0; i < m.tree_mayor->topLevelItemCount(); ++i) n << m.tree_mayor->topLevelItem(i)->text(0);
        return n;
    };
    EXPECT_EQ(numeros(), QStringList({"9", "4", "10"}));
    m.show();
    QHeaderView* h = m.tree_mayor->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
    EXPECT_EQ(numeros(), QStringList({"10", "4", "9"}));

    Mayor ultima(kGastos, cli.id(), 2024, cli.path());
    ultima.btn_siguiente->click();
    EXPECT_EQ(ultima.lbl_cuenta->text(), kGastos);
    EXPECT_EQ(ultima.tree_mayor->topLevelItemCount(), 1);
}

TEST_F(VentanaMayor, AnAccountWithoutLinesOpensNoWindow) {
    p->llenarPlan();
    const auto found = p->treePlan->findItems(kResultado, Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_FALSE(found.isEmpty());
    p->treePlan->setCurrentItem(found.first());
    p->mayor();
    EXPECT_EQ(alertas, QStringList({"La cuenta seleccionada no tiene movimientos"}));
}

}  // namespace
