// The rows of the listings on a small year with known amounts: the chart, the
// journal book, the ledgers (opening and running balances, print and workbook
// orders) and the trial balance (month and year columns, with and without the
// closing entries, a fiscal year across the turn of a century).
#include "centavos.h"
#include "ejercicio.h"
#include "mayorcuenta.h"

using namespace ejercicio;
using namespace informes;

namespace {

// Each account gives its opening line, one line per ledger line with its amount and running
// balance, and a line of debit and credit totals with the closing balance.
QStringList filas(const Mayor& m) {
    QStringList out;
    for (const CuentaMayor& c : m.cuentas) {
        out << QString("%1 ini %2").arg(c.codigo, c.saldoInicial.impreso());
        for (const LineaMayor& l : c.lineas)
            out << QString("  %1 #%2 %3 %4 = %5")
                       .arg(fechaCorta(l.fecha))
                       .arg(l.numero)
                       .arg(l.detalle, l.importe.impreso(), l.saldo.impreso());
        out << QString("  total %1/%2 saldo %3")
                   .arg(c.debe.impreso(), c.haber.impreso(), c.saldo().impreso());
    }
    return out;
}

// A '*' marks an account with subaccounts. The last line gives the month and year totals.
QStringList filas(const Balance& b) {
    QStringList out;
    for (const CuentaBalance& c : b.cuentas)
        out << QString("%1%2 %3/%4 %5/%6")
                   .arg(c.subcuentas > 0 ? "*" : "", c.codigo, c.debeMes.impreso(), c.haberMes.impreso(),
                        c.debeAnio.impreso(), c.haberAnio.impreso());
    out << QString("TOTALES %1/%2 %3/%4")
               .arg(b.debeMes.impreso(), b.haberMes.impreso(), b.debeAnio.impreso(), b.haberAnio.impreso());
    return out;
}

TEST(Importes, TextsAndFields) {
    // Amounts are whole cents: 123450 prints "1234.50", and the sign is kept below one unit, so -5
    // prints "-0.05".
    EXPECT_EQ(Centavos(123450).impreso(), "1234.50");
    EXPECT_EQ(Centavos(-8000).impreso(), "-80.00");
    EXPECT_EQ(Centavos(5).impreso(), "0.05");
    EXPECT_EQ(Centavos(-5).impreso(), "-0.05");
    EXPECT_EQ(importeEnCampo(Centavos(123450), 14), "       1234.50");
    // 100000000000000 cents prints "1000000000000.00", 16 characters. That does not fit 14, so the
    // field is filled with '*'.
    EXPECT_EQ(importeEnCampo(Centavos(Q_INT64_C(100000000000000)), 14), "**************");
}

TEST(Meses, TheFiscalYearsMonthsInOrder) {
    const QDate ini(1999, 7, 1), fin(2000, 6, 30);
    // A fiscal year across the turn of the century yields 12 month starts, July 1999 to June 2000.
    const QVector<QDate> meses = mesesDelEjercicio(ini, fin);
    ASSERT_EQ(meses.size(), 12);
    EXPECT_EQ(meses.first(), QDate(1999, 7, 1));
    EXPECT_EQ(meses.last(), QDate(2000, 6, 1));
}

class Informes : public Anio {
protected:
    Informes() { asientos(); }
};

TEST_F(Informes, ChartLeavesOutBlankRowsInCodeOrder) {
    const QVector<FilaPlan> plan = planDeCuentas(ej());
    ASSERT_FALSE(plan.isEmpty());
    EXPECT_EQ(plan.first().codigo, "1.0.0.00.00");
    EXPECT_EQ(plan.first().detalle.trimmed(), "ACTIVO");
    QStringList codigos;
    for (const FilaPlan& f : plan) codigos << f.codigo;
    // The order is checked against a sorted copy, so the codes must come in string order.
    QStringList ordenados = codigos;
    std::sort(ordenados.begin(), ordenados.end());
    EXPECT_EQ(codigos, ordenados);
    EXPECT_TRUE(codigos.contains(kGastos));
    EXPECT_FALSE(codigos.contains(""));
}

TEST_F(Informes, JournalBookPrintOrderAndWorkbookOrder) {
    RangoLibro r;
    r.desde = QDate(2024, 3, 1);
    r.hasta = QDate(2024, 12, 31);
    // March to December holds entries 2, 3 and 4, listed by number in print order.
    const LibroDiario imp = libroDiario(ej(), r, Orden::Impresion);
    EXPECT_EQ(imp.rango, "Desde el 01-03-24 al 31-12-24");
    QStringList nums;
    for (const AsientoLibro& a : imp.asientos) nums << QString::number(a.numero);
    EXPECT_EQ(nums.join(","), "2,3,4");
    const AsientoLibro& venta = imp.asientos[0];
    // Entry 2 balances, 500.00 on each side. A credit line carries a negative amount (-50000
    // cents).
    EXPECT_EQ(venta.debe, Centavos(50000));
    EXPECT_EQ(venta.haber, Centavos(50000));
    ASSERT_EQ(venta.lineas.size(), 2);
    EXPECT_EQ(venta.lineas[0].cuenta, kCaja);
    EXPECT_EQ(venta.lineas[0].nombre, "Caja");
    EXPECT_EQ(venta.lineas[0].detalle, "Cobro en efectivo");
    EXPECT_EQ(venta.lineas[1].importe, Centavos(-50000));

    // The workbook lists by date alone, so the entry saved first on 5 March comes first.
    nums.clear();
    // The workbook order sorts by date alone, so entry 3, saved first on 5 March, comes before
    // entry 2.
    for (const AsientoLibro& a : libroDiario(ej(), r, Orden::Planilla).asientos) nums << QString::number(a.numero);
    EXPECT_EQ(nums.join(","), "3,2,4");

    RangoLibro n;
    n.porFecha = false;
    n.numDesde = 2;
    n.numHasta = 3;
    const LibroDiario porNumero = libroDiario(ej(), n, Orden::Impresion);
    EXPECT_EQ(porNumero.rango, "Desde el asiento 2 al 3");
    ASSERT_EQ(porNumero.asientos.size(), 2);
    EXPECT_EQ(porNumero.asientos[0].numero, 2);

    // No entry falls in November, so the book has no entries.
    RangoLibro vacio;
    vacio.desde = QDate(2024, 11, 1);
    vacio.hasta = QDate(2024, 11, 30);
    EXPECT_TRUE(libroDiario(ej(), vacio, Orden::Impresion).asientos.isEmpty());
}

TEST_F(Informes, EveryLineOfAnEntryPrintsInItemOrderWhereverItsItemsStart) {
    {
        // Entry 2's lines as a modification may leave them: items 5 and 4.
        dbserver t(QDir(cli.year(2024)).filePath("asimovim"), QDir(cli.year(2024)).filePath("asimovim"));
        t.setOrder("id");
        const qint64 id = cli.diario(2024).idDeNumero(2);
        ASSERT_TRUE(t.seek(qlonglong(id)));
        // Walks entry 2's lines in table order while the ID matches, numbering them 5, then 4. So
        // Caja's line, first in the table, gets item 5, and Ventas's gets item 4.
        for (int item = 5; !t.Eof() && tablas::numero(t.get("ID")) == id; t.skip(1), --item) {
            ASSERT_TRUE(t.RLock());
            t.set("ITEM", qlonglong(item));
        }
    }
    RangoLibro r;
    r.porFecha = false;
    r.numDesde = r.numHasta = 2;
    auto cuentas = [&](Orden o) {
        QStringList out;
        for (const LineaLibro& l : libroDiario(ej(), r, o).asientos.value(0).lineas) out << l.cuenta;
        return out;
    };
    // Print sorts by item, putting Ventas (4) first. The workbook keeps table order.
    EXPECT_EQ(cuentas(Orden::Impresion), QStringList({kVentas, kCaja}));
    EXPECT_EQ(cuentas(Orden::Planilla), QStringList({kCaja, kVentas}));
}

TEST_F(Informes, LedgerOfAMonthStartsFromItsOpeningBalance) {
    // The opening balance is January's 1000. March then runs 1000 + 500 = 1500 and 1500 - 120 =
    // 1380.
    const Mayor m = mayor(ej(), RangoMayor{"1.1.1.01.01", "3.1.1.01.01", 2403}, Orden::Impresion);
    EXPECT_EQ(m.desde, QDate(2024, 3, 1));
    EXPECT_EQ(m.hasta, QDate(2024, 3, 31));
    // Capital's only line is in January: not printed although its opening balance is not 0.
    EXPECT_EQ(filas(m), QStringList({
                            "1.1.1.01.01 ini 1000.00",
                            "  05-03-24 #2 Venta - Cobro en efectivo 500.00 = 1500.00",
                            "  05-03-24 #3 Compra -  -120.00 = 1380.00",
                            "  total 500.00/120.00 saldo 1380.00",
                        }));

    // The workbook keeps table order and lists Capital by its opening balance.
    EXPECT_EQ(filas(mayor(ej(), RangoMayor{"1.1.1.01.01", "3.1.1.01.01", 2403}, Orden::Planilla)),
              QStringList({
                  "1.1.1.01.01 ini 1000.00",
                  "  05-03-24 #3 Compra -  -120.00 = 880.00",
                  "  05-03-24 #2 Venta - Cobro en efectivo 500.00 = 1380.00",
                  "  total 500.00/120.00 saldo 1380.00",
                  "3.1.1.01.01 ini -1000.00",
                  "  total 0.00/0.00 saldo -1000.00",
              }));
}

TEST_F(Informes, LedgerOfTheYearRunsFromZero) {
    // Month key 0 starts from zero. Caja's debits are 1000 + 500 = 1500, its credits 120 + 300 =
    // 420, and its balance 1080.
    const Mayor m = mayor(ej(), RangoMayor{"1", "1.1.1.01.99", 0}, Orden::Impresion);
    EXPECT_EQ(filas(m), QStringList({
                            "1.1.1.01.01 ini 0.00",
                            "  02-01-24 #1 Aporte -  1000.00 = 1000.00",
                            "  05-03-24 #2 Venta - Cobro en efectivo 500.00 = 1500.00",
                            "  05-03-24 #3 Compra -  -120.00 = 1380.00",
                            "  02-07-24 #4 Deposito -  -300.00 = 1080.00",
                            "  total 1500.00/420.00 saldo 1080.00",
                            "1.1.1.01.02 ini 0.00",
                            "  02-07-24 #4 Deposito -  300.00 = 300.00",
                            "  total 300.00/0.00 saldo 300.00",
                        }));
}

TEST_F(Informes, LedgerLineWithoutItsEntryIsReportedInPrintAndKeptInTheWorkbook) {
    ASSERT_NO_FATAL_FAILURE(desprenderAsiento4());
    // With entry 4 detached from its lines, print drops Banco's only line and reports 4 in
    // sinAsiento. The workbook keeps the line with number 0.
    const Mayor imp = mayor(ej(), RangoMayor{kBanco, kBanco, 0}, Orden::Impresion);
    // The account still heads its (now empty) ledger: it has a line in the period.
    ASSERT_EQ(imp.cuentas.size(), 1);
    EXPECT_TRUE(imp.cuentas[0].lineas.isEmpty());
    EXPECT_EQ(imp.cuentas[0].debe, Centavos());
    EXPECT_EQ(imp.sinAsiento, QVector<qint64>({4}));
    const Mayor pla = mayor(ej(), RangoMayor{kBanco, kBanco, 0}, Orden::Planilla);
    ASSERT_EQ(pla.cuentas.size(), 1);
    EXPECT_EQ(pla.cuentas[0].lineas[0].numero, 0);
}

TEST_F(Informes, TrialBalanceMonthAndYearColumns) {
    // March's month columns for Caja are 500/120. The totals' credit of 620 is Caja's 120 plus the
    // sale's 500. Summary rows marked '*' are not added again.
    const Balance b = balance(ej(), OpcionesBalance{kCaja, kVentas, 2403, true, false});
    EXPECT_EQ(b.nombreMes, "Marzo");
    EXPECT_EQ(b.anioTexto, "2024");
    EXPECT_EQ(filas(b), QStringList({
                            "1.1.1.01.01 500.00/120.00 1500.00/120.00",
                            "*3.0.0.00.00 0.00/0.00 0.00/1000.00",
                            "*3.1.0.00.00 0.00/0.00 0.00/1000.00",
                            "*3.1.1.00.00 0.00/0.00 0.00/1000.00",
                            "*3.1.1.01.00 0.00/0.00 0.00/1000.00",
                            "3.1.1.01.01 0.00/0.00 0.00/1000.00",
                            "*4.0.0.00.00 0.00/500.00 0.00/500.00",
                            "*4.1.0.00.00 0.00/500.00 0.00/500.00",
                            "*4.1.1.00.00 0.00/500.00 0.00/500.00",
                            "*4.1.1.01.00 0.00/500.00 0.00/500.00",
                            "4.1.1.01.01 0.00/500.00 0.00/500.00",
                            // summary accounts are not added again
                            "TOTALES 500.00/620.00 1500.00/1620.00",
                        }));
    // Summary accounts are listed with their totals but never added again.
    const Balance todo = balance(ej(), OpcionesBalance{"1", "9", 2412, true, false});
    const QStringList t = filas(todo);
    // December, all accounts: the year's debits are 1000 + 500 + 120 + 300 = 1920, matching the
    // credits. ACTIVO's 1800 is Caja's 1500 plus Banco's 300.
    EXPECT_TRUE(t.contains("*1.0.0.00.00 0.00/0.00 1800.00/420.00")) << t.join("\n").toStdString();
    EXPECT_EQ(t.last(), "TOTALES 0.00/0.00 1920.00/1920.00");
    // Up to the first month the month and year columns agree.
    EXPECT_EQ(filas(balance(ej(), OpcionesBalance{kCaja, kCaja, 2401, true, false})),
              QStringList({"1.1.1.01.01 1000.00/0.00 1000.00/0.00", "TOTALES 1000.00/0.00 1000.00/0.00"}));
}

TEST_F(Informes, TrialBalanceWithoutTheClosingEntriesOnlyInAClosedYear) {
    // The fifth field chooses whether the closing entries are left out: true in sin, false in con.
    const OpcionesBalance sin{kCaja, kVentas, 2412, true, true}, con{kCaja, kVentas, 2412, true, false};
    // No closing yet: there is no copy, the totals are read as they are.
    EXPECT_FALSE(balance(ej(), sin).leidoSinCierre);
    ASSERT_TRUE(cli.diario(2024).cierres().ok());

    const QStringList antes = filas(balance(ej(), sin));
    // Without the closing, Ventas shows only the sale's 500 credit. With it, the closing adds a
    // 500 debit.
    EXPECT_TRUE(antes.contains("4.1.1.01.01 0.00/0.00 0.00/500.00")) << antes.join("\n").toStdString();
    const QStringList despues = filas(balance(ej(), con));
    EXPECT_TRUE(despues.contains("4.1.1.01.01 500.00/0.00 500.00/500.00")) << despues.join("\n").toStdString();

    // Opened again, the copy left in the folder is stale: it is not read.
    cli.periodo(2024, [](dbserver& p) { p.set("CERRADO", false); });
    EXPECT_FALSE(balance(ej(), sin).leidoSinCierre);
    EXPECT_EQ(filas(balance(ej(), sin)), despues);
}

// A year from July 1999 to June 2000: its month keys 9907..9912 and 1..6.
class AnioDelCambioDeSiglo : public Anio {
protected:
    AnioDelCambioDeSiglo() : Anio(1999) {
        cli.periodo(1999, [](dbserver& p) {
            p.set("FECHAINI", QDate(1999, 7, 1));
            p.set("FECHAFIN", QDate(2000, 6, 30));
        });
        journal::Diario d = cli.diario(1999);
        // 100.00 in August 1999 and 40.00 in February 2000, so February's opening on Caja is
        // 100.00.
        guardar(d, QDate(1999, 8, 10), 1, "Agosto", {linea(kCaja, "100.00"), linea(kCapital, "-100.00")});
        guardar(d, QDate(2000, 2, 10), 2, "Febrero", {linea(kCaja, "40.00"), linea(kVentas, "-40.00")});
    }
};

TEST_F(AnioDelCambioDeSiglo, MonthsAreThoseOfTheFiscalYear) {
    // Month key 2 is February 2000. The year column adds both entries: 100 + 40 = 140.
    const Balance b = balance(ej(), OpcionesBalance{kCaja, kCaja, 2, true, false});
    EXPECT_EQ(b.nombreMes, "Febrero");
    EXPECT_EQ(b.anioTexto, "2000");
    EXPECT_EQ(filas(b), QStringList({"1.1.1.01.01 40.00/0.00 140.00/0.00", "TOTALES 40.00/0.00 140.00/0.00"}));
    // Key 9908 is August 1999, so the year text follows the month's own year.
    EXPECT_EQ(balance(ej(), OpcionesBalance{kCaja, kCaja, 9908, true, false}).anioTexto, "1999");

    const Mayor agosto = mayor(ej(), RangoMayor{kCaja, kCaja, 9908}, Orden::Impresion);
    EXPECT_EQ(agosto.desde, QDate(1999, 8, 1));
    ASSERT_EQ(agosto.cuentas.size(), 1);
    EXPECT_EQ(agosto.cuentas[0].lineas.size(), 1);
    const Mayor febrero = mayor(ej(), RangoMayor{kCaja, kCaja, 2}, Orden::Impresion);
    ASSERT_EQ(febrero.cuentas.size(), 1);
    EXPECT_EQ(febrero.cuentas[0].saldoInicial, Centavos(10000));
}

}  // namespace

namespace {

TEST_F(Informes, OnScreenLedgerOfAnAccount) {
    using informes::LedgerCuenta;
    journal::Diario d = cli.diario(2024);
    // Two lines of Caja in one entry, another entry's lines between them in the table.
    guardar(d, QDate(2024, 8, 1), 5, "Doble",
            {linea(kCaja, "10.00"), linea(kVentas, "-30.00"), linea(kCaja, "20.00")});
    const LedgerCuenta m = mayorDeCuenta(cli.year(2024), kCaja);
    EXPECT_EQ(m.detalle, "Caja");
    QStringList filas;
    for (const FilaCuenta& f : m.filas)
        filas << QString("%1 %2 %3 %4 %5")
                     .arg(f.numero)
                     .arg(f.detalle, montoPantalla(f.debe, f.conDebe), montoPantalla(f.haber, f.conHaber),
                          montoPantalla(f.debe - f.haber));
    // Sorted because only the rows themselves are checked, not their order.
    filas.sort();
    EXPECT_EQ(filas, QStringList({"1 Aporte 1000.00 0 1000.00", "2 Venta 500.00 0 500.00", "3 Compra 0 120.00 -120.00",
                                  "4 Deposito 0 300.00 -300.00", "5 Doble 30.00 0 30.00"}));
    // 1000 + 500 - 120 - 300 + 30 = 1110.00, that is 111000 cents.
    EXPECT_EQ(m.debe - m.haber, Centavos(111000));

    EXPECT_TRUE(tieneMovimientos(cli.year(2024), kCaja));
    EXPECT_FALSE(tieneMovimientos(cli.year(2024), "1.1.1.01.00"));  // its children's lines are not its own
    EXPECT_FALSE(tieneMovimientos(cli.year(2024), kResultado));
    // Neighbours with lines, passing over those without; none past either end.
    EXPECT_EQ(cuentaVecina(cli.year(2024), kCaja, true), kBanco);
    EXPECT_EQ(cuentaVecina(cli.year(2024), kBanco, true), kCapital);
    EXPECT_EQ(cuentaVecina(cli.year(2024), kCapital, false), kBanco);
    EXPECT_EQ(cuentaVecina(cli.year(2024), kCaja, false), "");
    EXPECT_EQ(cuentaVecina(cli.year(2024), kGastos, true), "");
}

}  // namespace
