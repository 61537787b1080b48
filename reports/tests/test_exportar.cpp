// The XLSX workbooks read back by openpyxl: values, types, styles, the number
// format, column widths and sheet names; texts that look like formulas or links
// stay texts; the path the user chose is kept; a workbook that cannot be written
// leaves nothing and says why.
#include "ejercicio.h"
#include "excel.h"
#include "exportar.h"
#include "lectores.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ejercicio;
using namespace informes;
using namespace lectores;

namespace {

// rutaXlsx changes only a final ".xml" to ".xlsx". It keeps a final ".xlsx" in any case, as
// "Balance.XLSX" shows, and otherwise appends ".xlsx". So "/xml/Mayor" only gains the suffix,
// because "xml" there is a folder, and "a.xml.txt" becomes "a.xml.txt.xlsx" because its ".xml" is
// not at the end.
TEST(RutaXlsx, OnlyAFinalXmlChangesAndCaseIsKept) {
    struct Caso {
        const char* elegida;
        const char* escrita;
    } casos[] = {
        {"/Datos/Mayor - Cliente.xlsx", "/Datos/Mayor - Cliente.xlsx"},
        {"/Datos/Mayor - Cliente.xml", "/Datos/Mayor - Cliente.xlsx"},
        {"/xml/Mayor", "/xml/Mayor.xlsx"},
        {"/home/u/Balance.XLSX", "/home/u/Balance.XLSX"},
        {"/home/u/a.xml.txt", "/home/u/a.xml.txt.xlsx"},
    };
    for (const Caso& c : casos) EXPECT_EQ(rutaXlsx(c.elegida), c.escrita) << c.elegida;
}

// carpetaPropuesta keeps the documents path only when it names an existing folder. A missing
// folder, a path that is a plain file, and an empty string all fall back to the home path passed
// second.
TEST(RutaPropuesta, AMissingDocumentsFolderGivesTheHomeFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Documentos"));
    // A regular file under the temporary folder gives the case of a path that exists but is not a
    // folder.
    QFile archivo(dir.filePath("archivo"));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    struct Caso {
        QString documentos, propuesta;
    } casos[] = {
        {dir.filePath("Documentos"), dir.filePath("Documentos")},
        {dir.filePath("Documents"), "/home/u"},
        {dir.filePath("archivo"), "/home/u"},
        {QString(), "/home/u"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(carpetaPropuesta(c.documentos, "/home/u"), c.propuesta) << c.documentos.toStdString();
}

// The client name becomes one path component. Traced: "../../etc/x" has its slashes turned into
// '-', giving "..-..-etc-x", and its leading dots dropped, giving "-..-etc-x". Control characters
// such as a newline and a NUL are removed outright: "a\nb\0c" gives "abc".
TEST(RutaPropuesta, TheClientNameIsOneSafeComponent) {
    EXPECT_EQ(rutaPropuesta("/home/u/Documentos", "Mayor", "Pérez y Cía"), "/home/u/Documentos/Mayor - Pérez y Cía");
    EXPECT_EQ(rutaPropuesta("/d", "Balance", "../../etc/x"), "/d/Balance - -..-etc-x");
    EXPECT_EQ(componenteSeguro("..oculto"), "oculto");
    EXPECT_EQ(componenteSeguro(QString("a") + QChar(10) + "b" + QChar(0) + "c"), "abc");
}

// Each test gets the year with its entries saved by asientos(), and a temporary folder that ruta()
// builds paths in.
class Exportar : public Anio {
protected:
    Exportar() { asientos(); }
    QString ruta(const QString& nombre) const { return QDir(dir.path()).filePath(nombre); }
    QTemporaryDir dir;
};

TEST_F(Exportar, JournalBookWithRunningTotals) {
    RangoLibro r;
    r.desde = QDate(2024, 1, 1);
    r.hasta = QDate(2024, 12, 31);
    // The chosen name has no extension, so the written path gains ".xlsx", as the next check
    // shows.
    const Exportado x = libroXml(ej(), ruta("Libro diario - Cliente"), r);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.ruta, ruta("Libro diario - Cliente.xlsx"));
    // Each cell read back is a line of reference, type ('s' text, 'n' number), value and styles.
    // The first line names the sheet.
    const QStringList h = leer(x.ruta);
    EXPECT_EQ(h.first(), "sheet Libro diario");
    EXPECT_EQ(fila(h, 1), QStringList({"A1 s 'Libro Diario' bold"}));
    EXPECT_EQ(fila(h, 2).first(), "A2 s 'Asiento' bold fill=808080 font=FFFFFF center");
    EXPECT_TRUE(fila(h, 2).contains("C2 s 'Descripción' bold fill=808080 font=FFFFFF center"));
    // A debit line fills only G. Its empty credit cell H is not written, so it does not appear.
    EXPECT_EQ(fila(h, 3), QStringList({"A3 n 1", "B3 s '02-01-24'", "C3 s 'Aporte'", "D3 s '1.1.1.01.01'",
                                       "E3 s 'Caja'", "G3 n 1000 fmt=$#,##0.00"}));
    EXPECT_EQ(fila(h, 5), QStringList({"F5 s 'TOTAL' bold", "G5 n 1000 bold fmt=$#,##0.00",
                                       "H5 n 1000 bold fmt=$#,##0.00"}));
    // The totals run over the whole export; the entry saved first on 5 March comes first.
    EXPECT_EQ(fila(h, 6).mid(0, 3), QStringList({"A6 n 3", "B6 s '05-03-24'", "C6 s 'Compra'"}));
    // The totals run over the whole export rather than per entry. Entry 1 gives 1000 and entry 3,
    // listed next, adds its 120, so the second TOTAL row reads 1000 + 120 = 1120.
    EXPECT_EQ(fila(h, 8), QStringList({"F8 s 'TOTAL' bold", "G8 n 1120 bold fmt=$#,##0.00",
                                       "H8 n 1120 bold fmt=$#,##0.00"}));
    for (const char* w : {"width A:B 8", "width C 25", "width D 15", "width E:H 25"})
        EXPECT_TRUE(h.contains(w)) << w;
}

TEST_F(Exportar, LedgerOfAMonthWithOpeningBalanceRows) {
    // Month key 2403 is March 2024, as the ledger tests of the report show. A final ".xml" in the
    // chosen name is replaced, and no ".xml" file is left behind.
    const Exportado x = mayorXml(ej(), ruta("mayor.xml"), RangoMayor{kCaja, kCapital, 2403});
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.ruta, ruta("mayor.xlsx"));
    EXPECT_FALSE(QFile::exists(ruta("mayor.xml")));
    const QStringList h = leer(x.ruta);
    EXPECT_EQ(h.first(), "sheet Mayor");
    QStringList r3 = fila(h, 3);
    EXPECT_EQ(r3.value(0), "A3 s '1.1.1.01.01' bold");
    EXPECT_TRUE(r3.value(1).startsWith("B3 s 'Caja ")) << r3.value(1).toStdString();  // as stored
    // The opening row carries the balance before March, which is the 1000 of January's
    // contribution, in column H.
    EXPECT_EQ(r3.mid(2), QStringList({"E3 s 'Saldo inicial'", "H3 n 1000 fmt=$#,##0.00"}));
    // The workbook keeps table order, so the purchase comes first: 1000 - 120 = 880.
    EXPECT_EQ(fila(h, 4), QStringList({"C4 s '05-03-24'", "D4 n 3", "E4 s 'Compra - '",
                                       "G4 n 120 fmt=$#,##0.00", "H4 n 880 fmt=$#,##0.00"}));
    // The debit and credit totals are March's alone (500 and 120). The balance column includes the
    // opening: 1000 + 500 - 120 = 1380.
    EXPECT_EQ(fila(h, 6), QStringList({"E6 s 'TOTAL' bold", "F6 n 500 bold fmt=$#,##0.00",
                                       "G6 n 120 bold fmt=$#,##0.00", "H6 n 1380 bold fmt=$#,##0.00"}));
    // Capital: no line in March, only its opening balance and its totals.
    EXPECT_TRUE(fila(h, 7).contains("H7 n -1000 fmt=$#,##0.00"));
    EXPECT_EQ(fila(h, 8), QStringList({"E8 s 'TOTAL' bold", "F8 n 0 bold fmt=$#,##0.00",
                                       "G8 n 0 bold fmt=$#,##0.00", "H8 n -1000 bold fmt=$#,##0.00"}));
}

TEST_F(Exportar, TrialBalanceTitlesAndTotals) {
    // The same account is exported with and without the month columns. The checks on row 2 and row
    // 6 show how the columns shift.
    for (bool conMes : {true, false}) {
        const Exportado x = balanceXml(ej(), ruta("Balance"), OpcionesBalance{kCaja, kCaja, 2403, conMes, false});
        ASSERT_TRUE(x.ok) << x.error.toStdString();
        const QStringList h = leer(x.ruta);
        EXPECT_EQ(h.first(), "sheet Balance");
        // The header cells over code and name are blank, yet they carry the title style, so they
        // read back as a number cell with no value.
        const QString gris = " n None bold fill=808080 font=FFFFFF center";  // a blank cell with the style
        EXPECT_EQ(fila(h, 3).mid(0, 3), QStringList({"A3" + gris, "B3" + gris, "C3 s 'Debe' bold fill=808080 font=FFFFFF center"}));
        if (conMes) {
            EXPECT_TRUE(fila(h, 2).contains("C2 s 'TOTALES DEL MES (Marzo 2024)' bold fill=808080 font=FFFFFF center"));
            // Month columns: 500 debit, 120 credit, 380 balance. Year columns add January's 1000:
            // 1500, 120, 1380.
            EXPECT_EQ(fila(h, 4), QStringList({"A4 s '1.1.1.01.01'", "B4 s 'Caja'", "C4 n 500 fmt=$#,##0.00",
                                               "D4 n 120 fmt=$#,##0.00", "E4 n 380 fmt=$#,##0.00",
                                               "F4 n 1500 fmt=$#,##0.00", "G4 n 120 fmt=$#,##0.00",
                                               "H4 n 1380 fmt=$#,##0.00"}));
            // With the month, the totals row holds six amounts, month and year debit, credit and
            // balance.
            EXPECT_EQ(fila(h, 6).size(), 6);
        } else {
            // Without the month, the year columns take C to E, and the totals row holds only those
            // three.
            EXPECT_TRUE(fila(h, 2).contains("C2 s 'TOTALES DEL EJERCICIO' bold fill=808080 font=FFFFFF center"));
            EXPECT_EQ(fila(h, 6), QStringList({"C6 n 1500 bold fmt=$#,##0.00", "D6 n 120 bold fmt=$#,##0.00",
                                               "E6 n 1380 bold fmt=$#,##0.00"}));
        }
        // One empty row separates the single account row from the totals.
        EXPECT_TRUE(fila(h, 5).isEmpty());
        EXPECT_TRUE(h.contains("width A 15"));
        EXPECT_TRUE(h.contains("width B:H 25"));
    }
}

TEST_F(Exportar, ChartWithCodesWithoutDotsAndTextsThatLookLikeFormulas) {
    // Names that a spreadsheet would take for a formula or a link, used to check they are written
    // as text.
    nombres(cli, 2024, {{kCaja, "=HYPERLINK(\"http://x\",\"y\")"}, {kBanco, "+1+2"}});
    {
        // The user record is edited inside braces so that this table is closed before the export
        // runs.
        dbserver u(QDir(cli.path()).filePath("usuario"), QDir(cli.path()).filePath("usuario"));
        u.setOrder("id");
        ASSERT_TRUE(u.seek(qlonglong(cli.id())));
        ASSERT_TRUE(u.RLock());
        // With this flag set, codes are exported without dots, as the '1000000' and '1110101'
        // below show.
        u.set("LSINPUNTOS", true);
    }
    const Exportado x = planctasXml(ej(), ruta("plan"));
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    const QStringList h = leer(x.ruta);
    EXPECT_EQ(h.first(), "sheet Plan de cuentas");
    EXPECT_EQ(fila(h, 2), QStringList({"A2 s 'Codigo' bold fill=808080 font=FFFFFF center",
                                       "B2 s 'Detalle' bold fill=808080 font=FFFFFF center",
                                       "C2 s 'Alias' bold fill=808080 font=FFFFFF center"}));
    // A dotless code is still written as text ('s'), not as a number.
    EXPECT_TRUE(h.contains("A3 s '1000000'")) << h.join("\n").toStdString();
    EXPECT_TRUE(h.contains("C3 s '0'"));
    // Caja's row is found by its dotless code. The row number is then parsed from the cell
    // reference, e.g. "A7 s '1110101'" gives "7". This parse assumes a one-letter column.
    const QString caja = h.filter("'1110101'").value(0);
    const int row = caja.mid(1, caja.indexOf(' ') - 1).toInt();
    // The formula-looking name stays a text cell, character for character.
    EXPECT_EQ(fila(h, row).value(1), QString("B%1 s '=HYPERLINK(\"http://x\",\"y\")'").arg(row));
    EXPECT_TRUE(h.contains("width A:B 30"));
    EXPECT_TRUE(h.contains("width C:F 8"));
    // No formula cell and no link anywhere.
    EXPECT_TRUE(h.filter(QRegularExpression("^[A-Z]+[0-9]+ f ")).isEmpty());
}

TEST_F(Exportar, AWorkbookThatCannotBeWrittenLeavesNothing) {
    // The missing parent folders make the write fail. The result carries an error, and the folder
    // stays empty, with no partial or hidden file.
    const Exportado x = planctasXml(ej(), ruta("no/existe/plan"));
    EXPECT_FALSE(x.ok);
    EXPECT_FALSE(x.error.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // The chosen name is taken by a folder: the rename fails after the whole
    // workbook was written beside it, and that copy goes too.
    QDir(dir.path()).mkpath("ocupado.xlsx/x");
    const Exportado y = planctasXml(ej(), ruta("ocupado.xlsx"));
    EXPECT_FALSE(y.ok);
    // The message begins "No se pudo" and names the path the user chose.
    EXPECT_TRUE(y.error.startsWith("No se pudo") && y.error.contains(ruta("ocupado.xlsx"))) << y.error.toStdString();
    // Only the occupying folder remains. The workbook written beside it is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"ocupado.xlsx"}));
}

// An export stopped by its Avance (the progress window's Cancel) writes nothing:
// the path keeps the file it held, and nothing is left beside it.
TEST_F(Exportar, AStoppedWorkbookLeavesTheFileThatWasThere) {
    RangoLibro anio;
    anio.desde = QDate(2024, 1, 1);
    anio.hasta = QDate(2024, 12, 31);
    // All four workbook exports, each given the Avance that decides whether it goes on.
    const std::function<Exportado(const QString&, const Avance&)> exportaciones[] = {
        [&](const QString& r, const Avance& a) { return planctasXml(ej(), r, a); },
        [&](const QString& r, const Avance& a) { return libroXml(ej(), r, anio, a); },
        [&](const QString& r, const Avance& a) { return mayorXml(ej(), r, RangoMayor{kCaja, kVentas, 0}, a); },
        [&](const QString& r, const Avance& a) {
            // Codes "1" to "9" cover the whole chart; 2412 is the last month, December 2024.
            return balanceXml(ej(), r, OpcionesBalance{"1", "9", 2412, true, false}, a);
        },
    };
    const QString destino = ruta("listado.xlsx");
    int caso = 0;
    for (const auto& exportar : exportaciones) {
        ++caso;
        // The destination is refilled before each export, so the check below sees whether this
        // export left the old file.
        testsupport::writeFile(destino, "antes");
        int llamadas = 0;
        // The Avance answers true on its first call (1 < 2) and false on its second, so each
        // export is stopped at its second progress report. Done must never exceed total.
        const Exportado x = exportar(destino, [&](qint64 hechos, qint64 total) {
            EXPECT_LE(hechos, total) << caso;
            return ++llamadas < 2;
        });
        EXPECT_TRUE(x.cancelado) << caso;
        EXPECT_FALSE(x.ok) << caso;
        // A stop is not a failure: ok is false, cancelado is true and the error stays empty.
        EXPECT_TRUE(x.error.isEmpty()) << caso << " " << x.error.toStdString();
        // Exactly two calls: after a false answer the export asks no more.
        EXPECT_EQ(llamadas, 2) << caso;
        EXPECT_EQ(testsupport::readFile(destino), QByteArray("antes")) << caso;
        // No temporary file is left beside the destination.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"listado.xlsx"})) << caso;
    }
}

// The rows of the journal's and the ledgers' workbooks are known before the first
// is written: counted when the tables' sizes do not prove that they fit, a
// listing that fits is written, and one row more than the sheet takes refuses it
// with the file at the path untouched.
TEST_F(Exportar, AWorkbookPastItsSheetIsRefusedBeforeItsFirstRow) {
    journal::Diario d = cli.diario(2024);
    // An extra entry on 20 March, with no line on Caja and two lines on one account (Banco), so
    // the row counts meet such an entry.
    guardar(d, QDate(2024, 3, 20), 5, "Sin lineas de caja",
            {linea(kGastos, "1.00"), linea(kBanco, "-0.50"), linea(kBanco, "-0.50")});
    // porFecha follows whether desde is valid, so an invalid QDate() gives a range by entry
    // numbers.
    auto libro = [](QDate desde, QDate hasta, int n1, int n2) {
        RangoLibro r;
        r.porFecha = desde.isValid();
        r.desde = desde;
        r.hasta = hasta;
        r.numDesde = n1;
        r.numHasta = n2;
        return r;
    };
    struct Caso {
        const char* nombre;
        std::function<qint64()> filas;
        std::function<Exportado(const QString&)> exportar;
    };
    const RangoLibro anio = libro(QDate(2024, 1, 1), QDate(2024, 12, 31), 0, 0);
    const RangoLibro marzo = libro(QDate(2024, 3, 1), QDate(2024, 3, 31), 0, 0);
    const RangoLibro numeros = libro(QDate(), QDate(), 2, 4);
    // November holds no entry: the listing has only its heading rows.
    const RangoLibro ninguno = libro(QDate(2024, 11, 1), QDate(2024, 11, 30), 0, 0);
    // Month key 0 takes the whole year, as in the year ledger of the report tests.
    const RangoMayor mes{kCaja, kVentas, 2403}, todo{"1", "9", 0};
    const Caso casos[] = {
        {"libro del año", [&] { return filasDelLibro(ej(), anio); },
         [&](const QString& r) { return libroXml(ej(), r, anio); }},
        {"libro de marzo", [&] { return filasDelLibro(ej(), marzo); },
         [&](const QString& r) { return libroXml(ej(), r, marzo); }},
        {"libro por números", [&] { return filasDelLibro(ej(), numeros); },
         [&](const QString& r) { return libroXml(ej(), r, numeros); }},
        {"libro sin asientos", [&] { return filasDelLibro(ej(), ninguno); },
         [&](const QString& r) { return libroXml(ej(), r, ninguno); }},
        {"mayor de un mes", [&] { return filasDelMayor(ej(), mes); },
         [&](const QString& r) { return mayorXml(ej(), r, mes); }},
        {"mayor del año", [&] { return filasDelMayor(ej(), todo); },
         [&](const QString& r) { return mayorXml(ej(), r, todo); }},
    };
    const QString destino = ruta("listado.xlsx");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The rows as written, read back.
        const Exportado entero = c.exportar(destino);
        ASSERT_TRUE(entero.ok) << entero.error.toStdString();
        // escritas is the highest row number among the cells. mid(1) skips the sheet line.
        int escritas = 0;
        for (const QString& celda : leer(destino).mid(1)) {
            const QRegularExpressionMatch m = QRegularExpression("^[A-Z]+([0-9]+) ").match(celda);
            if (m.hasMatch()) escritas = std::max(escritas, m.captured(1).toInt());
        }
        {
            // The limit is scoped to these braces. With one row allowed, the tables' sizes cannot
            // show a fit, so filas() must count the rows, and the count must equal the rows
            // written.
            const excel::LimiteDeFilas limite(1);
            EXPECT_EQ(c.filas(), escritas);
        }
        testsupport::writeFile(destino, "antes");
        {
            // One row under what was written is refused before anything is written. For example, 8
            // written rows with a limit of 7 fails, and the earlier file keeps its "antes".
            const excel::LimiteDeFilas limite(escritas - 1);
            const Exportado x = c.exportar(destino);
            EXPECT_FALSE(x.ok);
            EXPECT_TRUE(x.error.startsWith("El listado no cabe en una hoja")) << x.error.toStdString();
            EXPECT_EQ(testsupport::readFile(destino), QByteArray("antes"));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"listado.xlsx"}));
        }
        {
            // A limit equal to the rows written is the boundary that must still pass.
            const excel::LimiteDeFilas limite(escritas);
            EXPECT_TRUE(c.exportar(destino).ok);
        }
    }
}

// A shared folder's other users open what is exported there as they would a
// file saved there: a new file takes the user's default mode, a replaced one
// keeps its own.
TEST_F(Exportar, AnExportedFileHasTheModeOfAFileSavedThere) {
    // With umask 022 a newly created file gets 0666 & ~022 = 0644. The previous mask is kept so it
    // can be restored at the end.
    const mode_t antes = ::umask(022);
    const auto modo = [](const QString& f) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        return st.st_mode & 07777;
    };
    const QString nuevo = ruta("nuevo.xlsx");
    ASSERT_TRUE(planctasXml(ej(), nuevo).ok);
    EXPECT_EQ(modo(nuevo), mode_t(0644));

    const QString viejo = ruta("viejo.xlsx");
    testsupport::writeFile(viejo, "antes");
    // 0640 differs from the 0644 the umask would give, so the check below shows the replaced file
    // kept its own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(viejo).constData(), 0640), 0);
    ASSERT_TRUE(planctasXml(ej(), viejo).ok);
    EXPECT_EQ(modo(viejo), mode_t(0640));
    // The contents did change, so the file really was replaced.
    EXPECT_NE(testsupport::readFile(viejo), QByteArray("antes"));
    ::umask(antes);
}

TEST(Excel, LimitsOfTheFormatAreRefusedVisibly) {
    QTemporaryDir dir;
    const QString ruta = QDir(dir.path()).filePath("x.xlsx");
    {
        // An earlier workbook at the path outlives the failed export.
        QFile viejo(ruta);
        ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
        viejo.write("viejo");
    }
    {
        TExcelWriter w(ruta);
        TExcelWorkSheet* s = w.AddSheet("Hoja");
        s->WriteString(0, 0, QString(excel::kMaxTexto, 'a'));
        // One character past kMaxTexto. The write itself goes through; the refusal comes at Close,
        // which returns false and fills the error.
        s->WriteString(1, 0, QString(excel::kMaxTexto + 1, 'a'));
        QString error;
        EXPECT_FALSE(w.Close(&error));
        EXPECT_TRUE(error.contains("32.767")) << error.toStdString();
    }
    {
        QFile viejo(ruta);
        ASSERT_TRUE(viejo.open(QIODevice::ReadOnly));
        // The earlier file at the path is still whole after the failed Close.
        EXPECT_EQ(viejo.readAll(), "viejo");
    }
    // Removed so that the final emptiness check speaks only of the second workbook.
    QFile::remove(ruta);
    {
        TExcelWriter w(ruta);
        TExcelWorkSheet* s = w.AddSheet("Hoja");
        // Rows are zero-based: kMaxFilas - 1 is the last accepted row, and kMaxFilas is one past
        // it.
        s->WriteNumber(excel::kMaxFilas - 1, 0, 1);
        s->WriteNumber(excel::kMaxFilas, 0, 2);
        QString error;
        EXPECT_FALSE(w.Close(&error));
        EXPECT_TRUE(error.contains("1.048.576")) << error.toStdString();
    }
    // The refused workbook left nothing in the folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(Excel, HeaderTitlesAndWhatWriteAccepts) {
    QTemporaryDir dir;
    const QString ruta = QDir(dir.path()).filePath("x.xlsx");
    {
        TExcelWriter w(ruta);
        lxw_format* titulo = w.AddStyle({{"bold", true}});
        // The "money" style gives the number format "$#,##0.00" that E4 shows.
        lxw_format* dinero = w.AddStyle({{"money", false}});
        TExcelWorkSheet* s = w.AddSheet("Hoja ñandú");
        // The header goes to row 1, and nRowCurrent stays 0. Each WriteColumnTitles call then
        // takes the next row: "a" in row 2 with an empty styled B2, and "b" in row 3.
        s->WriteHeader({"Encabezado"}, titulo);
        EXPECT_EQ(s->nRowCurrent, 0);
        s->WriteColumnTitles({"a", ""}, titulo);
        s->WriteColumnTitles({"b"}, titulo);
        // Of row 4, only C4 and E4 read back. The date, the bool, the number given as the text
        // "12" and the empty string write no cell. "=1+1" is kept as text.
        s->Write(3, 0, QVariant(QDate(2024, 1, 1)));
        s->Write(3, 1, QVariant(true));
        s->Write(3, 2, "=1+1");
        s->WriteNumber(3, 3, "12");
        s->WriteNumber(3, 4, 12.5, dinero);
        s->WriteString(3, 5, "");
        ASSERT_TRUE(w.Close());
    }
    const QStringList h = leer(ruta);
    EXPECT_EQ(h, QStringList({"sheet Hoja ñandú", "A1 s 'Encabezado' bold", "A2 s 'a' bold", "B2 n None bold",
                              "A3 s 'b' bold", "C4 s '=1+1'", "E4 n 12.5 fmt=$#,##0.00"}));
}

}  // namespace
