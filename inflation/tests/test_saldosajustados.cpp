// The adjusted balances: exact amounts and their rounding, the known-answer year
// with an opening balance and the adjustment entry's month, the refusals of a
// value the restatement lacks, month keys read within the year, the printed
// layout's page breaks by block size, and the workbook read back by openpyxl.
#include "saldosajustados.h"

#include "ajuste.h"
#include "anio.h"
#include "ejercicio.h"
#include "fijas.h"
#include "indicesprueba.h"
#include "lectores.h"
#include "testsupport.h"
#include "textos.h"
#include "textosajuste.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using anio::c;
using inflation::Monto;

namespace {

// A client whose year 2023 runs from 1 May 2023 to 30 April 2024: cash and bank
// carry the consumer-price index, the supplier account none.
class Anio2023 : public anio::Cliente {
public:
    explicit Anio2023(const QDate& ini = QDate(2023, 5, 1), const QDate& fin = QDate(2024, 4, 30))
        : Cliente(11122, {ini.year()}, {"1.1.01", "1.1.02", "5.1.01", "2.1.01"}), y(ini.year()) {
        periodo(y, [&](dbserver& p) {
            p.set("FECHAINI", ini);
            p.set("FECHAFIN", fin);
        });
        ejercicio::nombres(*this, y, {{"1.1.01", "Caja"}, {"1.1.02", "Banco"}});
        indicesprueba::cuentaDeAjuste(year(y), "5.1.01");
    }
    qint64 indice(const QString& nombre, const QDate& desde, const QStringList& valores) {
        return indicesprueba::indice(path(), nombre, desde, valores);
    }
    // The index of the known answer: April 2023 to April 2024.
    qint64 ipc() {
        return indice("IPC", QDate(2023, 4, 1),
                      {"94", "94.5", "95", "96", "97", "98", "99", "100.0", "101.2", "102.5", "104.1", "106.3", "108.7"});
    }
    void asignar(const QString& code, qint64 id) { indicesprueba::asignar(year(y), code, id); }
    void guardar(const QDate& f, const QString& de, const QString& a, Centavos cents) {
        const journal::Guardado g = diario(y).guardar(anio::asiento(f, {anio::debe(de, cents), anio::haber(a, cents)}));
        ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
    }
    void apertura(const QString& de, Centavos cents) {
        const journal::Guardado g =
            diario(y).guardar(anio::asiento(diario(y).datosPeriodo().fechaIni, {anio::debe(de, cents), anio::haber("2.1.01", cents)}));
        ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
        periodo(y, [&](dbserver& p) { p.set("IDAPERTURA", qlonglong(g.id)); });
    }
    void ajustar() {
        const inflation::Creado g = inflation::Ajuste(path(), id(), y).crear();
        ASSERT_TRUE(g.ok()) << inflation::mensaje(g.razon).texto.toStdString();
    }
    informes::Ejercicio ej() const { return informes::Ejercicio{path(), id(), y}; }

    // The known-answer year: 1,000.00 into cash in November; the bank opens
    // with 200.00, takes 100.00 in May and pays 33.33 in December; then the
    // adjustment entry.
    void conocido() {
        const qint64 ipc = this->ipc();
        asignar("1.1.01", ipc);
        asignar("1.1.02", ipc);
        guardar(QDate(2023, 11, 15), "1.1.01", "2.1.01", c("1000.00"));
        apertura("1.1.02", c("200.00"));
        guardar(QDate(2023, 5, 20), "1.1.02", "2.1.01", c("100.00"));
        guardar(QDate(2023, 12, 5), "2.1.01", "1.1.02", c("33.33"));
        ajustar();
    }

    int y;
};

// Every row as "label saldo ajustado diferencia", every decimal kept.
QStringList filas(const inflation::SaldosAjustados& s) {
    QStringList out;
    for (const inflation::CuentaAjustada& cta : s.cuentas) {
        out << cta.codigo.trimmed() + " " + cta.detalle.trimmed();
        for (const inflation::FilaSaldo& f : cta.filas)
            out << QStringList{f.etiqueta, f.saldo.exacto(), f.ajustado.exacto(), f.diferencia.exacto()}.join(' ');
        out << QStringList{"Total", cta.saldo.exacto(), cta.ajustado.exacto(), cta.diferencia.exacto()}.join(' ');
    }
    return out;
}

}  // namespace

TEST(Monto, RestatedExactlyAndRoundedHalfAwayFromZero) {
    struct Caso {
        qint64 cents, k, v;
        const char* exacto;
        const char* texto;
    } casos[] = {
        {100000, 108700000, 100000000, "1087.000000000000000000", "1087.00"},
        {-3333, 108700000, 101200000, "-35.800108695652173913", "-35.80"},
        {1, 150000000, 100000000, "0.015000000000000000", "0.02"},     // a half cent up
        {-1, 150000000, 100000000, "-0.015000000000000000", "-0.02"},  // and away from zero
        {1, 1, 3, "0.003333333333333333", "0.00"},                     // the last decimal down
        {2, 1, 3, "0.006666666666666667", "0.01"},                     // and up
        {99999999999LL, 200000000, 100000000, "1999999999.980000000000000000", "1999999999.98"},
        {0, 108700000, 100000000, "0.000000000000000000", "0.00"},
    };
    for (const Caso& k : casos) {
        const Monto m = Monto::reexpresado(Centavos(k.cents), k.k, k.v);
        EXPECT_EQ(m.exacto(), k.exacto) << k.cents << "/" << k.v;
        EXPECT_EQ(m.texto(), k.texto) << k.cents << "/" << k.v;
    }
    // The workbook's number is the double nearest the exact amount.
    const Monto sa = Monto::deCentavos(Centavos(23128)) + Monto::reexpresado(Centavos(10000), 108700000, 94500000) +
                     Monto::reexpresado(Centavos(-3333), 108700000, 101200000);
    EXPECT_EQ(sa.exacto(), "310.506346330802852542");
    EXPECT_EQ(sa.real(), 310.50634633080284);
    EXPECT_EQ(Monto::deCentavos(Centavos(-10)).real(), -0.1);
}

TEST(SaldosAjustados, KnownAnswerYearWithAnOpeningBalanceAndTheAdjustmentMonth) {
    Anio2023 f;
    ASSERT_NO_FATAL_FAILURE(f.conocido());
    const inflation::SaldosAjustados s = inflation::saldosAjustados(f.ej());
    ASSERT_TRUE(s.ok()) << inflation::mensaje(s.razon).texto.toStdString();
    // Cash: 1,000.00 x 108.7 / 100.0 in November. Bank: the opening restated from
    // April 2023, May's movement without it. April 2024 holds only the entry's
    // own line, taken out.
    EXPECT_EQ(filas(s), QStringList({
        "1.1.01 Caja",
        "Noviembre/23 1000.000000000000000000 1087.000000000000000000 87.000000000000000000",
        "Abril/24 0.000000000000000000 0.000000000000000000 0.000000000000000000",
        "Total 1000.000000000000000000 1087.000000000000000000 87.000000000000000000",
        "1.1.02 Banco",
        "Abril/23 200.000000000000000000 231.276595744680851064 31.276595744680851064",
        "Mayo/23 100.000000000000000000 115.026455026455026455 15.026455026455026455",
        "Diciembre/23 -33.330000000000000000 -35.800108695652173913 -2.470108695652173913",
        "Abril/24 0.000000000000000000 0.000000000000000000 0.000000000000000000",
        // The adjusted total takes the opening at 231.28.
        "Total 266.670000000000000000 310.506346330802852542 43.832942075483703606",
    }));
    // The cent of difference: the total's restated amount less its balance shows
    // 43.84, as the entry posts, while the unrounded differences show 43.83.
    const inflation::CuentaAjustada& banco = s.cuentas[1];
    EXPECT_EQ(banco.saldo.texto(), "266.67");
    EXPECT_EQ(banco.ajustado.texto(), "310.51");
    EXPECT_EQ(banco.diferencia.texto(), "43.83");
    EXPECT_EQ(f.balance(f.y).value("1.1.02 2404"), "43.84/0.00");
}

TEST(SaldosAjustados, RefusedNamingTheIndexAndMonthItLacks) {
    struct Caso {
        const char* nombre;
        QDate desde;  // the index's first month; null: the account names an index that is not there
        QStringList valores;  // "": that month has none
        QVector<QDate> movimientos;
        bool apertura;
        QString error;  // %1: the index's id
    };
    const QStringList doce = QVector<QString>(12, "100").toList();
    auto con = [&](int mes, const char* v) {
        QStringList vs = doce;
        vs[mes] = v;
        return vs;
    };
    QStringList escaso = QVector<QString>(12, "").toList();
    escaso[2] = "100";
    escaso[11] = "110";
    const QDate mayo(2023, 5, 1), julio(2023, 7, 3);
    const Caso casos[] = {
        {"valor que falta", mayo, con(3, ""), {QDate(2023, 8, 3)}, false,
         "Falta cargar el valor del índice IPC (%1) de 08/2023, que necesita la cuenta 1.1.01"},
        {"valor cero", mayo, con(2, "0"), {julio}, false,
         "El valor del índice IPC (%1) de 07/2023 es cero; lo necesita la cuenta 1.1.01"},
        // The latest value divides nothing, but a 0 there restates every month to nothing.
        {"último valor del año en cero", mayo, con(11, "0"), {julio}, false,
         "El valor del índice IPC (%1) de 04/2024 es cero; lo necesita la cuenta 1.1.01"},
        {"mes anterior al ejercicio", mayo, doce, {}, true,
         "Falta cargar el valor del índice IPC (%1) de 04/2023, que necesita la cuenta 1.1.01"},
        {"índice sin valores en el año", QDate(2021, 1, 1), doce, {julio}, false,
         "Falta cargar valores del índice IPC (%1) dentro del ejercicio, que necesita la cuenta 1.1.01"},
        {"índice que no existe", QDate(), {}, {julio}, false, "No existe el índice 77, que necesita la cuenta 1.1.01"},
        // Months without movements, and the year's last month, divide by nothing.
        {"meses sin movimientos", mayo, escaso, {julio, QDate(2024, 4, 3)}, false, ""},
    };
    for (const Caso& k : casos) {
        Anio2023 f;
        const qint64 id = k.desde.isValid() ? f.indice("IPC", k.desde, k.valores) : 77;
        f.asignar("1.1.01", id);
        if (k.apertura) f.apertura("1.1.01", c("10.00"));
        for (const QDate& d : k.movimientos) f.guardar(d, "1.1.01", "2.1.01", c("10.00"));
        const inflation::SaldosAjustados s = inflation::saldosAjustados(f.ej());
        EXPECT_EQ(inflation::mensaje(s.razon).texto, k.error.contains("%1") ? k.error.arg(id) : k.error) << k.nombre;
        if (k.error.isEmpty()) {
            EXPECT_EQ(s.cuentas.size(), 1) << k.nombre;
        } else {
            EXPECT_EQ(inflation::mensaje(s.razon).titulo, "Error") << k.nombre;
            EXPECT_TRUE(s.cuentas.isEmpty()) << k.nombre;
        }
    }
}

TEST(SaldosAjustados, MonthsAreReadWithinTheYearAndLabelledByIt) {
    struct Caso {
        QDate ini, fin;
        QVector<QDate> movimientos;  // besides the opening
        QStringList etiquetas;
    } casos[] = {
        // Across the turn of the century: 9912 is December 1999, 1 January 2000.
        {QDate(1999, 7, 1), QDate(2000, 6, 30), {QDate(2000, 1, 10), QDate(1999, 12, 10)},
         {"Junio/99", "Julio/99", "Diciembre/99", "Enero/00"}},
        // The opening row's year has no leading zero; the month rows' has.
        {QDate(2006, 1, 1), QDate(2006, 12, 31), {QDate(2006, 3, 1)}, {"Diciembre/5", "Enero/06", "Marzo/06"}},
        // A first year of fourteen months: only its own first month takes the opening.
        {QDate(2023, 3, 1), QDate(2024, 4, 30), {QDate(2024, 3, 15)}, {"Febrero/23", "Marzo/23", "Marzo/24"}},
    };
    for (const Caso& k : casos) {
        Anio2023 f(k.ini, k.fin);
        QStringList cien;
        for (int i = 0; i < 16; ++i) cien << "100";
        f.asignar("1.1.01", f.indice("IPC", k.ini.addMonths(-1), cien));
        ASSERT_NO_FATAL_FAILURE(f.apertura("1.1.01", c("10.00")));
        for (const QDate& d : k.movimientos) f.guardar(d, "1.1.01", "2.1.01", c("1.00"));
        const inflation::SaldosAjustados s = inflation::saldosAjustados(f.ej());
        ASSERT_TRUE(s.ok()) << inflation::mensaje(s.razon).texto.toStdString();
        ASSERT_EQ(s.cuentas.size(), 1);
        QStringList etiquetas;
        for (const inflation::FilaSaldo& r : s.cuentas[0].filas) etiquetas << r.etiqueta;
        EXPECT_EQ(etiquetas, k.etiquetas) << k.ini.year();
        EXPECT_EQ(s.cuentas[0].saldo.texto(), QString::number(10 + k.movimientos.size()) + ".00");
    }
}

// ---- printed layout ------------------------------------------------------------------

namespace {

inflation::CuentaAjustada bloque(const QString& code, int filas) {
    inflation::CuentaAjustada c;
    c.codigo = code + "   ";
    c.detalle = "Cuenta " + code;
    for (int i = 0; i < filas; ++i) {
        const Monto s = Monto::deCentavos(Centavos(100)), sa = Monto::reexpresado(Centavos(100), 3, 2);
        c.filas << inflation::FilaSaldo{QString("%1-%2").arg(code).arg(i), s, sa, sa - s};
        c.saldo += s;
        c.ajustado += sa;
        c.diferencia += sa - s;
    }
    return c;
}

// The page of each text drawn, by text.
QMultiMap<QString, int> paginasDe(const informes::Documento& d) {
    QMultiMap<QString, int> out;
    for (const informes::Trazo& t : d.trazos)
        if (!t.esLinea) out.insert(t.texto, t.pagina);
    return out;
}

}  // namespace

TEST(SaldosImpresos, ABlockStartsAPageWhenItDoesNotFitAndALongerOneBreaksInside) {
    // Fixed metrics: cw 5, lh 12, lh16 24; the body runs from line 8 (y 136) to
    // line 75 (y 940, its underline 944 ≤ 950): 68 lines a page.
    inflation::SaldosAjustados s;
    s.cuentas << bloque("A", 50)    // lines 8..60
              << bloque("B", 20)    // 62..84 would pass the bottom: a new page, 8..30
              << bloque("C", 100);  // longer than a page: from 32 on, over to page 3
    const informes::Documento d = inflation::paginarSaldosAjustados(s, " Cliente ", kA4, Fijas());
    ASSERT_EQ(d.paginas, 3);
    EXPECT_DOUBLE_EQ(d.escala, 1);
    const auto en = paginasDe(d);
    EXPECT_EQ(en.values("A"), QList<int>({1}));
    EXPECT_EQ(en.values("B"), QList<int>({2}));
    EXPECT_EQ(en.values("C"), QList<int>({2}));
    EXPECT_EQ(en.values("A-49"), QList<int>({1}));
    EXPECT_EQ(en.values("C-41"), QList<int>({2}));  // lines 34..75 of page 2
    EXPECT_EQ(en.values("C-42"), QList<int>({3}));
    int filasC = 0;
    for (int i = 0; i < 100; ++i) filasC += en.count(QString("C-%1").arg(i));
    EXPECT_EQ(filasC, 100);
    for (int p = 1; p <= 3; ++p) {
        const QStringList t = d.textosDePagina(p);
        for (const QString& cabeza : {QString("Cliente"), QString("Saldos ajustados"), QString("Cuenta"),
                                      QString("Saldo ajustado"), QString("Diferencia"), QString("Página %1").arg(p)})
            EXPECT_EQ(t.count(cabeza), 1) << p << " " << cabeza.toStdString();
    }
    for (const informes::Trazo& t : d.trazos) {
        EXPECT_LE(t.derecha, kA4.ancho) << t.texto.toStdString();
        if (!t.texto.startsWith("Página")) {
            EXPECT_LE(t.y, kA4.alto - 50) << t.texto.toStdString();
        }
    }
    // B's heading on the new page's first body line; amounts end at column 108.
    for (const informes::Trazo& t : d.trazos) {
        if (t.texto == "B") {
            EXPECT_EQ(t.x, 15);
            EXPECT_EQ(t.y, 40 + 8 * 12);
        }
        if (t.texto == "25.00") {
            EXPECT_EQ(t.derecha, 108 * 5);  // A's difference: 50 rows of 0.50
        }
    }
}

TEST(SaldosImpresos, AListingWithoutAccountsIsOnePageWithItsHead) {
    const informes::Documento d = inflation::paginarSaldosAjustados({}, "Cliente", kA4, Fijas());
    EXPECT_EQ(d.paginas, 1);
    EXPECT_EQ(d.textosDePagina(1), QStringList({"Cliente", "Saldos ajustados", "Cuenta", "Nombre", "Saldo",
                                                "Saldo ajustado", "Diferencia", "Página 1"}));
}

// ---- workbook -----------------------------------------------------------------------

TEST(SaldosXlsx, TheWorkbookCarriesTheUnroundedAmountsInItsFormats) {
    Anio2023 f;
    ASSERT_NO_FATAL_FAILURE(f.conocido());
    {
        dbserver u(QDir(f.path()).filePath("usuario"), QDir(f.path()).filePath("usuario"));
        u.setOrder("id");
        ASSERT_TRUE(u.seek(qlonglong(f.id())));
        ASSERT_TRUE(u.RLock());
        u.set("LSINPUNTOS", true);
    }
    QTemporaryDir dir;
    const informes::Exportado x = inflation::saldosAjustadosXml(f.ej(), dir.filePath("Saldos.xml"));
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.ruta, dir.filePath("Saldos.xlsx"));
    const QStringList hoja = lectores::leer(x.ruta);
    const QString money = "fmt=$#,##0.00";
    EXPECT_EQ(hoja.mid(0, 3), QStringList({"sheet Saldos Ajustados", "width A:B 30", "width C:F 20"}));
    EXPECT_EQ(lectores::fila(hoja, 1), QStringList({"A1 s 'Saldos Ajustados' bold"}));
    QStringList titulos;
    for (const char* t : {"A2 s 'Codigo'", "B2 s 'Detalle/Mes'", "C2 s 'Saldo'", "D2 s 'Saldo Ajustado'",
                          "E2 s 'Diferencia'"})
        titulos << QString(t) + " bold fill=808080 font=FFFFFF center";
    EXPECT_EQ(lectores::fila(hoja, 2), titulos);
    // The code as stored, its trailing blanks too, without its dots; the name as stored.
    EXPECT_EQ(lectores::fila(hoja, 8), QStringList({"A8 s '" + QString("1102").leftJustified(13) + "' bold",
                                                    "B8 s '" + QString("Banco").leftJustified(40) + "' bold"}));
    // Unrounded, to the sixteen significant digits the writer puts in the file.
    EXPECT_EQ(lectores::fila(hoja, 9), QStringList({"B9 s 'Abril/23'", "C9 n 200 " + money,
                                                    "D9 n 231.2765957446809 " + money,
                                                    "E9 n 31.27659574468085 " + money}));
    EXPECT_EQ(lectores::fila(hoja, 11), QStringList({"B11 s 'Diciembre/23'", "C11 n -33.33 " + money,
                                                     "D11 n -35.80010869565218 " + money,
                                                     "E11 n -2.470108695652174 " + money}));
    EXPECT_EQ(lectores::fila(hoja, 13), QStringList({"A13 s 'Total cuenta'", "C13 n 266.67 bold " + money,
                                                     "D13 n 310.5063463308028 bold " + money,
                                                     "E13 n 43.8329420754837 bold " + money}));
    // Cash's block above it: heading, two months, total, one empty row.
    EXPECT_EQ(lectores::fila(hoja, 4), QStringList({"B4 s 'Noviembre/23'", "C4 n 1000 " + money,
                                                    "D4 n 1087 " + money, "E4 n 87 " + money}));
    EXPECT_EQ(lectores::fila(hoja, 6).value(0), "A6 s 'Total cuenta'");
    EXPECT_TRUE(lectores::fila(hoja, 7).isEmpty());
    EXPECT_TRUE(lectores::fila(hoja, 14).isEmpty());
}

TEST(SaldosXlsx, ARefusedListingWritesNothing) {
    Anio2023 f;
    f.asignar("1.1.01", 77);
    f.guardar(QDate(2023, 7, 3), "1.1.01", "2.1.01", c("10.00"));
    QTemporaryDir dir;
    const informes::Exportado x = inflation::saldosAjustadosXml(f.ej(), dir.filePath("Saldos"));
    EXPECT_FALSE(x.ok);
    EXPECT_EQ(x.error, "No existe el índice 77, que necesita la cuenta 1.1.01");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(SaldosXlsx, KilledAtAnyWriteTheChosenPathKeepsTheFileItHad) {
    Anio2023 f;
    ASSERT_NO_FATAL_FAILURE(f.conocido());
    QTemporaryDir dir;
    const QString destino = dir.filePath("Saldos.xlsx");
    const QStringList args = {f.path(), QString::number(f.id()), QString::number(f.y), destino};
    const testsupport::KilledRun entera = testsupport::runKilledAt(SALDOS_CHILD, args, 0);
    ASSERT_FALSE(entera.killed);
    ASSERT_EQ(entera.exitCode, 0) << entera.err.toStdString();
    ASSERT_GT(entera.writes, 0);
    EXPECT_EQ(lectores::leer(destino).value(0), "sheet Saldos Ajustados");
    const QByteArray anterior = "el libro de antes";
    for (int k = 1; k <= entera.writes; ++k) {
        testsupport::writeFile(destino, anterior);
        const testsupport::KilledRun r = testsupport::runKilledAt(SALDOS_CHILD, args, k);
        ASSERT_TRUE(r.killed) << k;
        EXPECT_EQ(testsupport::readFile(destino), anterior) << k;
    }
    // Only the hidden partial files of the killed runs lie beside it.
    for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(n == "Saldos.xlsx" || n.startsWith(".numerova-")) << n.toStdString();
}
