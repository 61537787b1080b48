// The migration's logic against a data folder of the earlier product written by
// python3-dbf (anterior.py): the reader on damaged files, the folders, companies
// and years found, and the conversion read back with dbfread.
#include "dbfread.h"
#include "dbserver.h"
#include "programfolder.h"
#include "testsupport.h"

#include <QDate>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include "anterior.h"
#include "diario.h"
#include "migrar.h"
#include "ubicar.h"
#include "verificar.h"

using namespace migracion;

namespace {
// Each row comes back as one string of FIELD=value pairs joined by "|", the form the expectations
// below compare.
QStringList readWithDbfread(const QString& dbf, const QStringList& fields) {
    return testsupport::dbfread::rows(dbf, fields);
}
}  // namespace

namespace {

// Runs anterior.py with python3 to write the fixture tables into carpeta; a failed ASSERT here
// returns only from this helper, and stderr is shown with the exit code.
void escribirAnterior(const QString& carpeta) {
    QProcess p;
    p.start("/usr/bin/python3", {ANTERIOR_PY, carpeta});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Produces "titulo: texto" per message, e.g. "Error: " followed by kSinEjercicios.
QStringList textos(const Informe& inf) {
    QStringList out;
    for (const Mensaje& m : inf.mensajes) out << m.titulo + ": " + m.texto;
    return out;
}

// Every test gets a fresh temporary folder with the fixture in its TLQ subfolder, plus a program
// folder with client 7; both go away with the fixture.
class Migracion : public ::testing::Test {
protected:
    void SetUp() override {
        escribirAnterior(datos());
        // Client 7, mask 112200, its year 2020 current.
        programa.addClient(7, "C7", "Cliente", 112200, {2020}, false);
    }
    QString datos() const { return QDir(dir.path()).filePath("TLQ"); }
    QString dato(const QString& n) const { return QDir(datos()).filePath(n); }
    // The folder may not exist; the tests check its absence after a refused year.
    QString anio(int y) const { return programa.yearFolder(7, y); }

    // Imports into client 7 with 2020 as the current year, from datos().
    Pedido pedido(int empresa, QVector<int> anios) const {
        return Pedido{programa.path(), 7, 2020, datos(), empresa, anios};
    }
    // The current year 2020 as a July-June year.
    void julioJunio() {
        // goTop reaches the first periodo row, the client's current 2020, which must be locked
        // before it is set.
        dbserver p(QDir(programa.clientFolder(7)).filePath("periodo"));
        p.goTop();
        ASSERT_TRUE(p.RLock());
        p.set("FECHAINI", QDate(2019, 7, 1));
        p.set("FECHAFIN", QDate(2020, 6, 30));
    }
    // One row per year the client has; tests compare both the count and the contents.
    QStringList periodo() const {
        return readWithDbfread(QDir(programa.clientFolder(7)).filePath("periodo.dbf"),
                               {"PERIODO", "FECHAINI", "FECHAFIN", "MIGRADO", "CERRADO"});
    }

    QTemporaryDir dir;
    testsupport::ProgramFolder programa;
};

}  // namespace

// Every case overwrites the same path; opening, looking up ASINUMF and reading it in every record
// must throw ArchivoAnterior naming the file, and reaching ADD_FAILURE means damaged bytes were
// accepted.
TEST(TablaAnterior, DamagedOrForeignFilesAreRefusedNamingTheFile) {
    QTemporaryDir dir;
    escribirAnterior(dir.path());
    const QString origen = QDir(dir.path()).filePath("as002_89.dbf");
    const QByteArray sano = testsupport::readFile(origen);
    // The offsets patched below must fall inside the file.
    ASSERT_GT(sano.size(), 300);
    struct Caso {
        const char* que;
        QByteArray bytes;
    };
    QByteArray cuenta = sano, ancho = sano, numero = sano, cabecera = sano;
    cuenta[4] = char(0x7F);                          // far more records than bytes
    ancho[32 + 16] = 0;                              // first field 0 wide
    cabecera[8] = char(0xFF), cabecera[9] = char(0x7F);  // header longer than the file
    // ASINUMF of record 2 holds letters.
    const int header = uchar(sano[8]) | uchar(sano[9]) << 8, largo = uchar(sano[10]) | uchar(sano[11]) << 8;
    // header + largo is where record 2 starts, and +1 skips its deletion flag, so the first six
    // bytes of its first field are replaced.
    numero.replace(header + largo + 1, 6, "  12ab");
    const Caso casos[] = {
        {"empty", QByteArray()},
        {"short header", sano.left(20)},
        {"records cut", sano.left(sano.size() - 40)},
        {"count", cuenta},
        {"field width", ancho},
        {"header length", cabecera},
        {"not a table", QByteArray("Esto es un texto cualquiera, no una tabla.\n").repeated(20)},
        {"number text", numero},
    };
    for (const Caso& c : casos) {
        // The upper-case name checks that the message carries the name as given.
        const QString ruta = QDir(dir.path()).filePath("AS002_89.DBF");
        testsupport::writeFile(ruta, c.bytes);
        try {
            const TablaAnterior t = TablaAnterior::abrir(ruta);
            const int n = t.campo("ASINUMF", "N");
            for (quint32 r = 1; r <= t.registros(); ++r) t.entero(r, n);
            ADD_FAILURE() << c.que << ": read without complaint";
        } catch (const ArchivoAnterior& e) {
            EXPECT_TRUE(e.texto.contains("AS002_89.DBF")) << c.que << ": " << e.texto.toStdString();
        }
    }
    // A sound table of another layout: the missing field and the wrong type are named.
    const TablaAnterior u = TablaAnterior::abrir(QDir(dir.path()).filePath("usuario.dbf"));
    for (const auto& c : {qMakePair(QString("ASINUMF"), QByteArray("N")), qMakePair(QString("USNOMBRE"), QByteArray("N"))}) {
        try {
            u.campo(c.first, c.second.constData());
            ADD_FAILURE() << c.first.toStdString();
        } catch (const ArchivoAnterior& e) {
            EXPECT_TRUE(e.texto.contains("usuario.dbf") && e.texto.contains(c.first)) << e.texto.toStdString();
        }
    }
    // A missing file throws rather than giving an empty table.
    EXPECT_THROW(TablaAnterior::abrir(QDir(dir.path()).filePath("falta.dbf")), ArchivoAnterior);
}

// Amounts come as exact cents up to the widest N field, beyond what a double
// holds; more decimals round half away from zero; a value whose cents do not fit
// 64 bits is refused, never clamped.
TEST(TablaAnterior, AmountsAreExactCentsOrRefused) {
    engine::FieldList campos = {{"DOS", 'N', 20, 2}, {"TRES", 'N', 12, 3}, {"ENTERO", 'N', 20, 0}};
    // The fields go through engine::prepareFieldList before f.offset is used below.
    engine::prepareFieldList(campos);
    struct Caso {
        int campo;  // 1-based, as in campos
        const char* texto;
        qint64 centavos;
        bool rechazado;
    };
    // "12345678901234567.89" has 19 significant digits, more than a double holds exactly, yet it
    // reads as 1234567890123456789 cents. "1.005" rounds to 101 and "-1.005" to -101.
    // "92233720368547758" × 100 = 9223372036854775800 lies under the qint64 maximum
    // 9223372036854775807, while ...759 × 100 exceeds it and must be refused.
    const Caso casos[] = {
        {1, "12345678901234567.89", 1234567890123456789, false},
        {1, "-0.01", -1, false},
        {1, "", 0, false},
        {2, "1.005", 101, false},
        {2, "-1.005", -101, false},
        {2, "0.004", 0, false},
        {3, "92233720368547758", 9223372036854775800, false},
        {3, "92233720368547759", 0, true},
        {1, "12ab", 0, true},
    };
    engine::DbfHeader h;
    h.fields = campos;
    // The 1 is the deletion-flag byte at the start of each record.
    h.recordLength = 1;
    for (const engine::FieldDesc& f : campos) h.recordLength += f.width;
    // The count matches the cases, so record n is casos[n - 1].
    h.recordCount = quint32(std::size(casos));
    QByteArray bytes = engine::encodeDbfHeader(h);
    for (const Caso& c : casos) {
        QByteArray registro = engine::blankRecord(h.recordLength);
        const engine::FieldDesc& f = campos[c.campo - 1];
        // Numbers are right-justified in their width; the record's other fields stay blank.
        registro.replace(f.offset, f.width, QByteArray(c.texto).rightJustified(f.width, ' '));
        bytes += registro;
    }
    const TablaAnterior t = TablaAnterior::desdeBytes(bytes, "importes.dbf");
    for (quint32 n = 1; n <= t.registros(); ++n) {
        const Caso& c = casos[n - 1];
        try {
            const qint64 leido = t.centavos(n, c.campo).valor();
            EXPECT_FALSE(c.rechazado) << c.texto << " read as " << leido;
            EXPECT_EQ(leido, c.centavos) << c.texto;
        } catch (const ArchivoAnterior& e) {
            EXPECT_TRUE(c.rechazado) << c.texto << ": " << e.texto.toStdString();
            EXPECT_TRUE(e.texto.contains("importes.dbf")) << e.texto.toStdString();
        }
    }
}

TEST(Ubicaciones, LongerFormFirstNamesInAnyCaseOnlyWhereUsuarioIs) {
    QTemporaryDir a, b;
    QDir(a.path()).mkpath("Morvane/tlq");
    QDir(a.path()).mkpath("TLQ");
    testsupport::writeFile(QDir(a.path()).filePath("Morvane/tlq/USUARIO.DBF"), "x");
    testsupport::writeFile(QDir(a.path()).filePath("TLQ/usuario.dbf"), "x");
    QDir(b.path()).mkpath("TLQ");  // no usuario.dbf
    // Root b (TLQ without usuario.dbf) and the missing path add nothing; a gives both forms,
    // longer first, each in its on-disk case.
    EXPECT_EQ(buscarUbicaciones({b.path(), a.path(), a.path() + "/no-existe"}),
              (QStringList{a.path() + "/Morvane/tlq", a.path() + "/TLQ"}));
    // usuario.dbf alone does not make a data folder.
    EXPECT_FALSE(esCarpetaAnterior(QDir(a.path()).filePath("TLQ")));  // no teclas.dbf
}

TEST(Ubicaciones, AVolumeThatDoesNotAnswerIsLeftOutAndTheOthersStillSearched) {
    // The slow volume's look-up waits until the test ends, as a hung mount would.
    auto suelto = std::make_shared<std::promise<void>>();
    std::shared_future<void> fin = suelto->get_future().share();
    // 200 ms per root: /a and /b answer at once, while /lento blocks until set_value, times out
    // and is dropped.
    const QStringList halladas = buscarUbicaciones({"/a", "/lento", "/b"}, 200, [fin](const QString& raiz) {
        if (raiz == "/lento") fin.wait();
        return QStringList{raiz + "/TLQ"};
    });
    // Lets the abandoned look-up finish after the search has returned; it captured fin by value,
    // so its shared state is still alive.
    suelto->set_value();
    EXPECT_EQ(halladas, (QStringList{"/a/TLQ", "/b/TLQ"}));
}

// What a hostile or broken volume may hold under the companies table's name: the
// folder is still listed, and the reader refuses the file at once, naming it,
// instead of waiting on a FIFO for a writer or reading a device without end.
TEST(Ubicaciones, AFifoOrADeviceUnderATablesNameIsRefusedAtOnce) {
    const struct {
        const char* que;
        std::function<bool(const QString&)> poner;
    } casos[] = {
        {"fifo", [](const QString& r) { return ::mkfifo(QFile::encodeName(r).constData(), 0666) == 0; }},
        {"link to /dev/zero", [](const QString& r) { return QFile::link("/dev/zero", r); }},
    };
    for (const auto& c : casos) {
        QTemporaryDir volumen;
        ASSERT_TRUE(QDir(volumen.path()).mkpath("TLQ"));
        const QString carpeta = QDir(volumen.path()).filePath("TLQ");
        ASSERT_TRUE(c.poner(QDir(carpeta).filePath("usuario.dbf"))) << c.que;
        // The folder is still listed, since only the presence of the name is checked there.
        EXPECT_EQ(buscarUbicaciones({volumen.path()}), QStringList{carpeta}) << c.que;

        // On a thread of its own, so that a reader that waits fails the test
        // instead of holding it.
        auto hecho = std::make_shared<std::promise<Empresas>>();
        std::future<Empresas> empresas = hecho->get_future();
        // Detached, with the promise held by shared_ptr, so a reader that hangs cannot keep the
        // test from ending.
        std::thread([hecho, carpeta] { hecho->set_value(listarEmpresas(carpeta)); }).detach();
        ASSERT_EQ(empresas.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.que << ": still reading";
        const Empresas e = empresas.get();
        EXPECT_TRUE(e.lista.isEmpty()) << c.que;
        // The error must carry the full path and the phrase "no es un archivo común".
        EXPECT_TRUE(e.error.contains(QDir(carpeta).filePath("usuario.dbf")) && e.error.contains("no es un archivo común"))
            << c.que << ": " << e.error.toStdString();
    }
}

TEST_F(Migracion, CompaniesAndYearsAreListedByTheFullFileNamePattern) {
    EXPECT_TRUE(esCarpetaAnterior(datos()));
    const Empresas e = listarEmpresas(datos());
    ASSERT_TRUE(e.error.isEmpty()) << e.error.toStdString();
    QStringList nombres;
    for (const Empresa& x : e.lista) nombres << x.texto();
    // Names come back decoded and trimmed, accented characters and "&" included.
    EXPECT_EQ(nombres, (QStringList{"1 - Ñandú Químicos S.A.", "2 - Peña & Cía", "3 - Irregular SRL"}));

    // 1997 offers no box; names that only look like a year's are not read.
    EXPECT_EQ(listarAnios(datos(), 1).anios, (QVector<int>{2018, 2019}));
    // A July-June year whose first entry (after a row without one) is in August 2018.
    EXPECT_EQ(listarAnios(datos(), 2).anios, (QVector<int>{2019}));
    // A company without files gives no years and no problems.
    EXPECT_TRUE(listarAnios(datos(), 4).anios.isEmpty());

    // The four bytes of "roto" cannot hold a table header, so the file lands in problemas instead
    // of giving a year.
    testsupport::writeFile(dato("as002_89.dbf"), "roto");
    const Anios a = listarAnios(datos(), 2);
    EXPECT_TRUE(a.anios.isEmpty());
    ASSERT_EQ(a.problemas.size(), 1);
    EXPECT_TRUE(a.problemas[0].contains("as002_89.dbf"));
}

TEST_F(Migracion, ChecksBeforeAnyYearEndTheImportInOrderWritingNothing) {
    const Informe sinAnios = migrar(pedido(2, {}));  // no years: before the dates
    EXPECT_EQ(textos(sinAnios), QStringList{QString("Error: ") + kSinEjercicios});

    const Informe fechas = migrar(pedido(2, {2019}));  // calendar client, July company
    EXPECT_EQ(textos(fechas),
              QStringList{"Error: Las fechas de fin e inicio de ejercicio del cliente actual no concuerda con las "
                          "del cliente a migrar. \r\nInicio ejercicio cliente actual: 01/01\r\nFin ejercicio "
                          "cliente actual: 31/12\r\nInicio ejercicio a migrar: 01/07\r\nFin ejercicio a migrar: 30/06"});

    // Mask 1122 of the earlier company is 112200; another client mask differs.
    dbserver u(QDir(programa.path()).filePath("usuario"));
    u.goTop();
    ASSERT_TRUE(u.RLock());
    // Changes the program's mask from 112200 to 111220 so that it no longer matches company 1.
    u.set("USX", 111220LL);
    u.close();
    EXPECT_EQ(textos(migrar(pedido(1, {2019}))), QStringList{QString("Error: ") + kMascarasDistintas});
    // Nothing is written: no year folder, and periodo keeps its single row.
    EXPECT_FALSE(QDir(anio(2019)).exists());
    EXPECT_EQ(periodo().size(), 1);
}

TEST_F(Migracion, CalendarYearIsConvertedAsStoredAndItsFindingsShown) {
    const Informe inf = migrar(pedido(1, {2018, 2019}));
    EXPECT_EQ(inf.importados, QVector<int>{2019});
    const QStringList t = textos(inf);
    // In order: 2018 refused, 2019's verification findings, then the summary of years not
    // imported.
    ASSERT_EQ(t.size(), 3) << t.join("\n").toStdString();
    EXPECT_EQ(t[0], "Error: No se puede migrar el ejercicio 2018 ya que los siguientes asientos tienen saldo "
                    "distinto a cero\r\nNº: 12 40");
    // The entry whose lines do not balance is named by its number.
    EXPECT_TRUE(t[1].startsWith("Verificación del ejercicio 2019")) << t[1].toStdString();
    EXPECT_TRUE(t[1].contains("asiento Nº 3 (id 3) no balancea")) << t[1].toStdString();
    EXPECT_EQ(t[2], "Ejercicios no importados: No se pudieron importar los siguientes ejercicios: 2018");
    EXPECT_FALSE(QDir(anio(2018)).exists());

    const QString y = anio(2019);
    // Record 2 was deleted: ids keep the record numbers.
    EXPECT_EQ(readWithDbfread(y + "/asientos.dbf", {"ID", "NUMERO", "FECHA", "DETALLE", "DEBE", "HABER"}),
              (QStringList{"ID=1|NUMERO=1|FECHA=2019-01-02|DETALLE=Aporte|DEBE=100.0|HABER=100.0",
                           "ID=3|NUMERO=3|FECHA=2019-03-15|DETALLE=Compra en dólares|DEBE=50.0|HABER=50.0"}));
    EXPECT_EQ(readWithDbfread(y + "/asimovim.dbf", {"ID", "ITEM", "FECHA", "CUENTA", "IMPORTE"}),
              (QStringList{"ID=1|ITEM=1|FECHA=2019-01-02|CUENTA=1.1.01.01|IMPORTE=100.0",
                           "ID=1|ITEM=2|FECHA=2019-01-02|CUENTA=2.1.01.01|IMPORTE=-100.0",
                           "ID=3|ITEM=1|FECHA=2019-03-15|CUENTA=1.1.01.02|IMPORTE=50.0",
                           "ID=3|ITEM=2|FECHA=2019-03-15|CUENTA=2.1.01.01|IMPORTE=-40.0"}));
    // The blank row and the code of another shape are left out.
    const QStringList plan = readWithDbfread(y + "/planctas.dbf", {"CODIGO", "DETALLE", "ALIAS", "SUBCUENTAS", "NIVEL"});
    // The fixture's chart less its blank row and its code of another shape leaves 9 accounts.
    EXPECT_EQ(plan.size(), 9);
    EXPECT_TRUE(plan.contains("CODIGO=1.1.01.02|DETALLE=Caja dólares|ALIAS=2|SUBCUENTAS=0|NIVEL=4"));
    QStringList balance = readWithDbfread(y + "/balance.dbf", {"CUENTA", "MES", "DEBE", "HABER"});
    balance.sort();
    EXPECT_EQ(balance, (QStringList{"CUENTA=1.0.00.00|MES=1901|DEBE=100.0|HABER=0.0",
                                    "CUENTA=1.0.00.00|MES=1903|DEBE=50.0|HABER=0.0",
                                    "CUENTA=1.1.00.00|MES=1901|DEBE=100.0|HABER=0.0",
                                    "CUENTA=1.1.00.00|MES=1903|DEBE=50.0|HABER=0.0",
                                    "CUENTA=1.1.01.00|MES=1901|DEBE=100.0|HABER=0.0",
                                    "CUENTA=1.1.01.00|MES=1903|DEBE=50.0|HABER=0.0",
                                    "CUENTA=1.1.01.01|MES=1901|DEBE=100.0|HABER=0.0",
                                    "CUENTA=1.1.01.02|MES=1903|DEBE=50.0|HABER=0.0",
                                    "CUENTA=2.0.00.00|MES=1901|DEBE=0.0|HABER=100.0",
                                    "CUENTA=2.0.00.00|MES=1903|DEBE=0.0|HABER=40.0",
                                    "CUENTA=2.1.00.00|MES=1901|DEBE=0.0|HABER=100.0",
                                    "CUENTA=2.1.00.00|MES=1903|DEBE=0.0|HABER=40.0",
                                    "CUENTA=2.1.01.00|MES=1901|DEBE=0.0|HABER=100.0",
                                    "CUENTA=2.1.01.00|MES=1903|DEBE=0.0|HABER=40.0",
                                    "CUENTA=2.1.01.01|MES=1901|DEBE=0.0|HABER=100.0",
                                    "CUENTA=2.1.01.01|MES=1903|DEBE=0.0|HABER=40.0"}));
    // The counters are past the imported ids and numbers.
    EXPECT_EQ(readWithDbfread(y + "/configen.dbf", {"ULTIDASI", "ULTNUMASI"}), QStringList{"ULTIDASI=3|ULTNUMASI=3"});
    // The imported year gets its own row with calendar dates, MIGRADO and CERRADO, after the
    // current 2020.
    EXPECT_EQ(periodo(), (QStringList{"PERIODO=2020|FECHAINI=2020-01-01|FECHAFIN=2020-12-31|MIGRADO=|CERRADO=",
                                      "PERIODO=2019|FECHAINI=2019-01-01|FECHAFIN=2019-12-31|MIGRADO=True|CERRADO=True"}));
    // The .migrando marker is gone once the year is complete.
    EXPECT_FALSE(QFileInfo::exists(QDir(programa.clientFolder(7)).filePath(".migrando-2019")));

    // A second import of the same year is skipped and changes nothing.
    const QByteArray antes = testsupport::readFile(y + "/asientos.dbf");
    EXPECT_EQ(textos(migrar(pedido(1, {2019}))),
              QStringList{"Ejercicios no importados: No se pudieron importar los siguientes ejercicios: 2019"});
    EXPECT_EQ(testsupport::readFile(y + "/asientos.dbf"), antes);
    EXPECT_EQ(periodo().size(), 2);
}

TEST_F(Migracion, JulyJuneYearGoesOnWhenAnotherTickedYearLacksAFile) {
    julioJunio();
    // 2020 from a copy of 2019's files, into the client's existing folder without
    // entries; 2019 lacks its lines table.
    for (const char* p : {"as", "mo", "pc"})
        ASSERT_TRUE(QFile::copy(dato(QString(p) + "002_89.dbf"), dato(QString(p) + "002_90.dbf")));
    // 2019 now lacks its lines table, so only 2020 can be imported.
    ASSERT_TRUE(QFile::remove(dato("mo002_89.dbf")));
    testsupport::Avances av;
    const Informe inf = migrar(pedido(2, {2019, 2020}), av.avance());
    // Told through both years, the refused one too, each its half of the work.
    EXPECT_TRUE(av.enOrden());
    // Some report lies past half but short of the whole: the second year's part of the progress,
    // e.g. 60 of 100.
    EXPECT_TRUE(std::any_of(av.dichos.begin(), av.dichos.end(), [](const QPair<qint64, qint64>& d) {
        return 2 * d.first > d.second && d.first < d.second;
    }));
    const QStringList t = textos(inf);
    ASSERT_FALSE(t.isEmpty());
    EXPECT_TRUE(t[0].startsWith("Error: No se puede migrar el ejercicio 2019: No se encuentra el archivo")) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains("mo002_89.dbf"));
    EXPECT_EQ(t.last(), "Ejercicios no importados: No se pudieron importar los siguientes ejercicios: 2019");
    EXPECT_EQ(inf.importados, QVector<int>{2020});
    EXPECT_FALSE(QDir(anio(2019)).exists());
    // The existing year keeps its own periodo row; no second one.
    EXPECT_EQ(periodo(), QStringList{"PERIODO=2020|FECHAINI=2019-07-01|FECHAFIN=2020-06-30|MIGRADO=|CERRADO="});
    // Fiscal month 3 of a year starting in July is September, with its ancestors.
    const QStringList balance = readWithDbfread(anio(2020) + "/balance.dbf", {"CUENTA", "MES", "DEBE", "HABER"});
    // MES 1909 is fiscal month 3 of a year starting in July, i.e. September 2019, and 1908 is
    // August.
    for (const char* fila : {"CUENTA=1.1.01.01|MES=1909|DEBE=100.0|HABER=0.0", "CUENTA=1.0.00.00|MES=1909|DEBE=100.0|HABER=0.0",
                             "CUENTA=1.1.01.01|MES=1908|DEBE=25.0|HABER=0.0"})
        EXPECT_TRUE(balance.contains(fila)) << fila << "\n" << balance.join("\n").toStdString();
    // ULTIDASI follows record numbers (3) and ULTNUMASI entry numbers (2), because a record
    // without an entry still takes an id.
    EXPECT_EQ(readWithDbfread(anio(2020) + "/configen.dbf", {"ULTIDASI", "ULTNUMASI"}), QStringList{"ULTIDASI=3|ULTNUMASI=2"});
}

TEST_F(Migracion, JulyJuneYearIsCreatedWithItsDatesAndCleanCheck) {
    julioJunio();
    const Informe inf = migrar(pedido(2, {2019}));
    EXPECT_EQ(textos(inf), QStringList{QString("Migración correcta: ") + kImportacionCorrecta});
    // The client's July-June dates moved one year back: 2018-07-01 to 2019-06-30.
    EXPECT_EQ(periodo().last(), "PERIODO=2019|FECHAINI=2018-07-01|FECHAFIN=2019-06-30|MIGRADO=True|CERRADO=True");
    // The first line belongs to id 2, since record 1 holds no entry.
    EXPECT_EQ(readWithDbfread(anio(2019) + "/asimovim.dbf", {"ID", "FECHA"}).first(), "ID=2|FECHA=2018-08-15");
    // The verifier finds nothing in the created year.
    EXPECT_TRUE(journal::verificarEjercicio(anio(2019)).isEmpty()) << journal::verificarEjercicio(anio(2019)).join("\n").toStdString();
}

// Rows numbered 0 of the entries table, beside the fixture's own (anterior.py):
// one without lines holds no entry, one with lines is an entry still unnumbered.
TEST_F(Migracion, ARowNumberedZeroComesOnlyWithItsLines) {
    julioJunio();
    // Overwrites company 2's 2020 files: MOVRECASI 2, 3 and 4 point at records 2 to 4, so record 1
    // (number 0) has no lines while record 3 (number 0) has two.
    const testsupport::RunResult py = testsupport::python(
        "import os, sys\n"
        "sys.path.insert(0, os.path.dirname(sys.argv[1]))\n"
        "import anterior as a\n"
        "j = lambda n: os.path.join(sys.argv[2], n)\n"
        "a.table(j('as002_90.dbf'), a.AS, [\n"
        "    {'ASINUMF': 0, 'ASIFECF': '', 'ASIDESCF': '', 'ASIBALDEB': 0, 'ASIBALHAB': 0},\n"
        "    {'ASINUMF': 1, 'ASIFECF': '15/08/19', 'ASIDESCF': 'Apertura', 'ASIBALDEB': 25, 'ASIBALHAB': 25},\n"
        "    {'ASINUMF': 0, 'ASIFECF': '20/08/19', 'ASIDESCF': 'Sin numero', 'ASIBALDEB': 10, 'ASIBALHAB': 10},\n"
        "    {'ASINUMF': 2, 'ASIFECF': '10/09/19', 'ASIDESCF': 'Cobro', 'ASIBALDEB': 100, 'ASIBALHAB': 100}])\n"
        "mo = lambda rec, d, cta, imp: {'MOVRECASI': rec, 'MOVIM': 1 if imp > 0 else 2, 'MOVFECH': d,\n"
        "                               'MOVNROCTA': cta, 'MOVDETALL': 'x', 'MOVIMPORT': imp}\n"
        "a.table(j('mo002_90.dbf'), a.MO, [\n"
        "    mo(2, 190815, '1.1.01.01', 25), mo(2, 190815, '2.1.01.01', -25),\n"
        "    mo(3, 190820, '1.1.01.01', 10), mo(3, 190820, '2.1.01.01', -10),\n"
        "    mo(4, 190910, '1.1.01.01', 100), mo(4, 190910, '2.1.01.01', -100)])\n"
        "a.chart(j('pc002_90.dbf'), {'1.1.01.01': {2: (35, 0), 3: (100, 0)}, '2.1.01.01': {2: (0, 35), 3: (0, 100)}})\n",
        {ANTERIOR_PY, datos()});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();

    const struct {
        const char* fila;
        const char* importada;   // ID and NUMERO as imported; null: not imported
        const char* renumerada;  // the same after renumbering
    } filas[] = {
        {"row 0 without lines", nullptr, nullptr},
        {"entry 1", "ID=2|NUMERO=1", "ID=2|NUMERO=1"},
        {"row 0 with lines", "ID=3|NUMERO=0", "ID=3|NUMERO=2"},
        {"entry 2", "ID=4|NUMERO=2", "ID=4|NUMERO=3"},
    };
    QStringList importadas, renumeradas;
    for (const auto& f : filas) {
        if (f.importada) importadas << f.importada;
        if (f.renumerada) renumeradas << f.renumerada;
    }
    const Informe inf = migrar(pedido(2, {2020}));
    EXPECT_EQ(textos(inf), QStringList{QString("Migración correcta: ") + kImportacionCorrecta});
    EXPECT_EQ(readWithDbfread(anio(2020) + "/asientos.dbf", {"ID", "NUMERO"}), importadas);
    // Renumbering gives the unnumbered entry 2 and moves the entry numbered 2 to 3.
    ASSERT_TRUE(journal::Diario(programa.path(), 7, 2020).renumerarAsientos().ok());
    EXPECT_EQ(readWithDbfread(anio(2020) + "/asientos.dbf", {"ID", "NUMERO"}), renumeradas);
}

TEST_F(Migracion, ThirteenMonthYearIsImportedWithoutTotalsAndAWarning) {
    {
        dbserver p(QDir(programa.clientFolder(7)).filePath("periodo"));
        p.goTop();
        ASSERT_TRUE(p.RLock());
        // A year from 15 March to 14 March does not start on the first of a month, which is what
        // makes it irregular.
        p.set("FECHAINI", QDate(2019, 3, 15));
        p.set("FECHAFIN", QDate(2020, 3, 14));
    }
    const QStringList t = textos(migrar(pedido(3, {2019})));
    ASSERT_FALSE(t.isEmpty());
    EXPECT_TRUE(t.contains("Advertencia: Por tratarse de un ejercicio irregular, deberá hacer un recálculo de balance al "
                           "finalizar la migración"))
        << t.join("\n").toStdString();
    // The client's day and month, one year back: 2018-03-15 to 2019-03-14.
    EXPECT_EQ(periodo().last(), "PERIODO=2019|FECHAINI=2018-03-15|FECHAFIN=2019-03-14|MIGRADO=True|CERRADO=True");
    EXPECT_EQ(readWithDbfread(anio(2019) + "/asientos.dbf", {"NUMERO"}), QStringList{"NUMERO=1"});
    // No balance rows are written; the totals are left to the recalculation the warning asks for.
    EXPECT_TRUE(readWithDbfread(anio(2019) + "/balance.dbf", {"CUENTA"}).isEmpty());
}

TEST_F(Migracion, DamagedChartRefusesTheYearAndLeavesNothing) {
    QByteArray pc = testsupport::readFile(dato("PC001_99.DBF"));
    // Halving the chart cuts its records, so reading it fails and the message must name it.
    testsupport::writeFile(dato("PC001_99.DBF"), pc.left(pc.size() / 2));
    const QStringList t = textos(migrar(pedido(1, {2019})));
    ASSERT_EQ(t.size(), 2);
    EXPECT_TRUE(t[0].contains("PC001_99.DBF")) << t[0].toStdString();
    EXPECT_FALSE(QDir(anio(2019)).exists());
    // Hidden is included, so neither a partial year folder nor a hidden marker folder remains
    // beside 2020.
    EXPECT_EQ(QDir(programa.clientFolder(7)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"2020"});
    EXPECT_EQ(periodo().size(), 1);
}

TEST(FechaEnAnio, LeapDayBecomesTheTwentyEighthWhereMissing) {
    // 2019 is not a leap year, so 29 February becomes the 28th.
    EXPECT_EQ(fechaEnAnio(2019, 2, 29), QDate(2019, 2, 28));
    EXPECT_EQ(fechaEnAnio(2020, 2, 29), QDate(2020, 2, 29));
    // fechaNumero reads yymmdd: 190315 is 2019-03-15 and 991231 is 1999-12-31, while 190230 (30
    // February) is invalid.
    EXPECT_EQ(fechaNumero(190315), QDate(2019, 3, 15));
    EXPECT_EQ(fechaNumero(991231), QDate(1999, 12, 31));
    EXPECT_FALSE(fechaNumero(190230).isValid());
}
