// The closing entries of a small year with known results, the next year's
// opening entry, renumbering around them, and their refusals.
#include "anio.h"
#include "intrusos.h"
#include "engine/error.h"
#include "textos.h"

using namespace anio;

namespace {

// Codes on the 111220 mask; the fixture's range 1 to 3 makes kCaja, kCapital and kResultado
// patrimonial, and kVentas and kGastos result accounts.
const QString kCaja = "1.1.1.01.01";
const QString kCapital = "3.1.1.01.01";
const QString kResultado = "3.2.1.01.01";
const QString kVentas = "4.1.1.01.01";
const QString kGastos = "5.1.1.01.01";
const QString kSinUso = "2.1.1.01.01";  // its debits equal its credits: not closed

// Formats each saved line as "item account amount" with the printed amount, so expectations
// compare as strings such as "1 4.1.1.01.01 500.00".
QStringList lineas(const journal::AsientoGuardado& e) {
    QStringList out;
    for (const journal::LineaGuardada& l : e.lineas)
        out << QString("%1 %2 %3").arg(l.item).arg(l.cuenta).arg(l.importe.impreso());
    return out;
}

class Cierre : public ::testing::Test {
protected:
    // Entries 1 to 5 leave kCaja at 1000 + 500 − 200 − 70 + 70 = 1300 and a result of 500 − 200 =
    // 300, the figures the closing tests expect.
    Cierre() : cli(111220, {2024, 2025}, {kCaja, kSinUso, kCapital, kResultado, kVentas, kGastos}) {
        cli.configen(2024, "1.0.0.00.00", "3.0.0.00.00", kResultado);
        journal::Diario d = cli.diario(2024);
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 1, 2), {debe(kCaja, c("1000.00")), haber(kCapital, c("1000.00"))}, 1)).ok());
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 5, 2), {debe(kCaja, c("500.00")), haber(kVentas, c("500.00"))}, 2)).ok());
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 7, 2), {debe(kGastos, c("200.00")), haber(kCaja, c("200.00"))}, 3)).ok());
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 8, 2), {debe(kSinUso, c("70.00")), haber(kCaja, c("70.00"))}, 4)).ok());
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 9, 2), {debe(kCaja, c("70.00")), haber(kSinUso, c("70.00"))}, 5)).ok());
    }
    Cliente cli;
};

TEST_F(Cierre, ClosingEntriesBringEveryAccountToZero) {
    journal::Diario d = cli.diario(2024);
    const QMap<QString, QString> antes = cli.balance(2024);
    // The five saved entries take ids and numbers 1 to 5, so the result closing is 6, the
    // patrimonial closing 7, and both counters end at 7.
    ASSERT_TRUE(d.cierres().ok());

    const journal::DatosPeriodo per = d.datosPeriodo();
    EXPECT_TRUE(per.cerrado);
    EXPECT_EQ(per.idCierreR, 6);
    EXPECT_EQ(per.idCierreP, 7);
    EXPECT_EQ(cli.contadores(2024), "7/7");

    const journal::AsientoGuardado r = d.leer(6), p = d.leer(7);
    EXPECT_EQ(r.numero, 6);
    EXPECT_EQ(r.fecha, QDate(2024, 12, 31));
    EXPECT_EQ(r.detalle, "Cierre de cuentas de resultado");
    // Positive amounts are debits and negative ones credits, as debe and haber of 500 each show:
    // sales are debited 500, expenses credited 200, and the 300 difference is credited to
    // kResultado.
    EXPECT_EQ(lineas(r), QStringList({"1 4.1.1.01.01 500.00", "2 5.1.1.01.01 -200.00", "3 3.2.1.01.01 -300.00"}));
    EXPECT_EQ(r.debe, c("500.00"));
    EXPECT_EQ(r.haber, c("500.00"));
    EXPECT_EQ(p.numero, 7);
    EXPECT_EQ(p.detalle, "Cierre de cuentas patrimoniales");
    // Caja's 1300 debit balance is credited, while capital's 1000 and the result's 300 are
    // debited, giving debe 1300.
    EXPECT_EQ(lineas(p), QStringList({"1 1.1.1.01.01 -1300.00", "2 3.1.1.01.01 1000.00", "3 3.2.1.01.01 300.00"}));
    EXPECT_EQ(p.debe, c("1300.00"));

    // Gross postings in December: each closed account's credits to its debit side.
    const QMap<QString, QString> b = cli.balance(2024);
    // Keys are "account yymm", and 2412 is December: caja's credits of 200 + 70 = 270 go to the
    // debit side and its debits of 1000 + 500 + 70 = 1570 to the credit side, a net of −1300.
    EXPECT_EQ(b.value("1.1.1.01.01 2412"), "270.00/1570.00");
    EXPECT_EQ(b.value("4.1.1.01.01 2412"), "500.00/0.00");
    // kSinUso was debited and credited 70 each, so no closing line and no December posting reach
    // it.
    EXPECT_FALSE(b.contains("2.1.1.01.01 2412"));
    for (const QString& cta : {kCaja, kCapital, kResultado, kVentas, kGastos, kSinUso})
        EXPECT_FALSE(d.shouldClose(cta)) << cta.toStdString();
    // The _balance table still holds the totals as they were before the closing entries.
    EXPECT_EQ(cli.balance(2024, "_balance"), antes);
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();

    EXPECT_EQ(journal::mensaje(d.cierres()).texto, "El período ya se encuentra cerrado");
    EXPECT_EQ(journal::mensaje(d.guardar(asiento(QDate(2024, 2, 1), {debe(kCaja, 1), haber(kCapital, 1)})).razon).texto,
              "No se puede guardar el asiento ya que el ejercicio está cerrado");

    // The next year opens with the patrimonial closing reversed, in its first month.
    journal::Diario d25 = cli.diario(2025);
    // A 2025 entry numbered 1 already exists, so the opening entry takes number 2 but is dated the
    // first day of the year.
    ASSERT_TRUE(d25.guardar(asiento(QDate(2025, 2, 1), {debe(kCaja, 1), haber(kCapital, 1)}, 1)).ok());
    ASSERT_TRUE(d25.confirmarApertura().ok());
    ASSERT_TRUE(d25.apertura().ok());
    const journal::DatosPeriodo p25 = d25.datosPeriodo();
    EXPECT_TRUE(p25.abierto);
    const journal::AsientoGuardado a = d25.leer(p25.idApertura);
    EXPECT_EQ(a.numero, 2);
    EXPECT_EQ(a.fecha, QDate(2025, 1, 1));
    EXPECT_EQ(a.detalle, "Asiento de apertura");
    // The patrimonial closing's lines with their signs reversed.
    EXPECT_EQ(lineas(a), QStringList({"1 1.1.1.01.01 1300.00", "2 3.1.1.01.01 -1000.00", "3 3.2.1.01.01 -300.00"}));
    // The summary account 1.0.0.00.00 shows caja's 1300 debit in January 2025.
    EXPECT_EQ(cli.balance(2025).value("1.0.0.00.00 2501"), "1300.00/0.00");
    EXPECT_EQ(journal::mensaje(d25.confirmarApertura()).texto, "Ya está creado el asiento de apertura de ejercicio");
    EXPECT_TRUE(cli.verificar(2025).isEmpty()) << cli.verificar(2025).join('\n').toStdString();

    // Renumbering puts the opening entry first among equal dates.
    ASSERT_TRUE(d25.guardar(asiento(QDate(2025, 1, 1), {debe(kCaja, 1), haber(kCapital, 1)}, 7)).ok());
    ASSERT_TRUE(d25.renumerarAsientos().ok());
    EXPECT_EQ(d25.leer(p25.idApertura).numero, 1);
    EXPECT_EQ(cli.contadores(2025).section('/', 1), "3");

    // Deleting the closing entries opens the year again, with totals from the lines.
    ASSERT_TRUE(d.eliminarCierres().ok());
    EXPECT_FALSE(d.datosPeriodo().cerrado);
    EXPECT_EQ(cli.balance(2024), antes);
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

TEST_F(Cierre, ProfitAndRangeAtTheEndOfTheChart) {
    // With the patrimonial range 3 to 5 at the end, groups 1 and 2 are the results.
    cli.configen(2024, "3.0.0.00.00", "5.0.0.00.00", kResultado);
    journal::Diario d = cli.diario(2024);
    ASSERT_TRUE(d.cierres().ok());
    const journal::AsientoGuardado r = d.leer(6);
    EXPECT_EQ(lineas(r), QStringList({"1 1.1.1.01.01 -1300.00", "2 3.2.1.01.01 1300.00"}));
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
}

TEST(Cierres, RefusalsAndAYearWithoutResults) {
    Cliente cli(111220, {2023, 2024}, {kCaja, kCapital, kResultado});
    journal::Diario d = cli.diario(2024);
    // The patrimonial range is checked before the result account: configuring the range alone
    // moves the refusal to the result account.
    EXPECT_EQ(journal::mensaje(d.cierres()).texto, "Debe configurar las cuentas patrimoniales antes de cerrar el ejercicio");
    cli.configen(2024, "1.0.0.00.00", "3.0.0.00.00", "");
    EXPECT_EQ(journal::mensaje(d.cierres()).texto, "Debe configurar la cuenta de resultado antes de cerrar el ejercicio");

    // Opening refusals: no closing entries in the previous year.
    EXPECT_EQ(journal::mensaje(d.confirmarApertura()).texto, "Debe generar los asientos de cierre del ejercicio anterior");
    EXPECT_EQ(journal::mensaje(cli.diario(2023).confirmarApertura()).texto, "No existe ejercicio anterior");
    cli.periodo(2023, [](dbserver& p) {
        p.set("CERRADO", true);
        p.set("MIGRADO", true);
    });

    // A migrated year is closed once; without result movements the first entry is
    // the balancing line alone, at 0.
    cli.configen(2023, "1.0.0.00.00", "3.0.0.00.00", kResultado);
    journal::Diario d23 = cli.diario(2023);
    ASSERT_TRUE(d23.guardar(asiento(QDate(2023, 6, 1), {debe(kCaja, 500), haber(kCapital, 500)})).ok());
    // Although CERRADO is set, a migrated year can still be closed; with no result movements the
    // single line is the result account at 0.
    ASSERT_TRUE(d23.cierres().ok());
    const journal::AsientoGuardado r = d23.leer(d23.datosPeriodo().idCierreR);
    EXPECT_EQ(lineas(r), QStringList({"1 3.2.1.01.01 0.00"}));
    EXPECT_EQ(r.debe + r.haber, Centavos(0));
    // Closing clears the migrated flag, so a second attempt is refused as already closed.
    EXPECT_FALSE(d23.datosPeriodo().migrado);
    EXPECT_EQ(journal::mensaje(d23.cierres()).texto, "El período ya se encuentra cerrado");

    // An account the new chart lacks stops the opening entry before anything is written.
    {
        // Deletes kCaja from 2024's chart under a record lock, while 2023's closing lines still
        // use it.
        dbserver plan(QDir(cli.year(2024)).filePath("planctas"), QDir(cli.year(2024)).filePath("planctas"));
        plan.setOrder("codigo");
        ASSERT_TRUE(plan.seek(kCaja));
        ASSERT_TRUE(plan.RLock());
        plan.delRec();
    }
    // The refusal names the missing account, and counters at 0/0 and no opening flag show nothing
    // was written.
    EXPECT_EQ(journal::mensaje(d.apertura()).texto, "La siguiente cuenta no existe: 1.1.1.01.01");
    EXPECT_EQ(cli.contadores(2024), "0/0");
    EXPECT_FALSE(d.datosPeriodo().abierto);
}

// The previous year is closed without a closing entry: imported and never closed
// here, the opening entry is made without lines; closed here, it is refused.
TEST(Apertura, PreviousYearClosedWithoutClosingEntry) {
    // One case per value of MIGRADO on the closed 2023.
    struct Caso {
        const char* caso;
        bool migrado;
        const char* error;  // empty: the opening entry is made
    };
    const Caso casos[] = {
        {"imported and never closed here", true, ""},
        {"closed here", false, "El ejercicio anterior no tiene asientos de cierre: no hay saldos que abrir"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.caso);
        Cliente cli(111220, {2023, 2024}, {kCaja, kCapital, kResultado});
        cli.periodo(2023, [&](dbserver& p) {
            p.set("CERRADO", true);
            p.set("MIGRADO", k.migrado);
        });
        journal::Diario d = cli.diario(2024);
        // Entry number 4 sets the number counter; a refusal leaves "1/4", and a success numbers
        // the opening 5 with no renumbering.
        ASSERT_TRUE(d.guardar(asiento(QDate(2024, 3, 1), {debe(kCaja, 500), haber(kCapital, 500)}, 4)).ok());
        const journal::Razon r = d.apertura();
        EXPECT_EQ(journal::mensaje(r).texto, QString::fromUtf8(k.error));
        const journal::DatosPeriodo per = d.datosPeriodo();
        if (!r.ok()) {
            EXPECT_FALSE(per.abierto);
            EXPECT_EQ(cli.registros(2024, "asientos"), 1u);
            EXPECT_EQ(cli.contadores(2024), "1/4");
            continue;
        }
        EXPECT_TRUE(per.abierto);
        const journal::AsientoGuardado a = d.leer(per.idApertura);
        EXPECT_EQ(a.numero, 5);
        EXPECT_EQ(a.fecha, QDate(2024, 1, 1));
        EXPECT_EQ(a.detalle, "Asiento de apertura");
        EXPECT_TRUE(a.lineas.isEmpty());
        EXPECT_EQ(a.debe, Centavos(0));
        EXPECT_EQ(a.haber, Centavos(0));
        EXPECT_EQ(cli.contadores(2024), "2/5");
        // Amounts are in cents: 500 appears as 5.00 in March, 2403.
        EXPECT_EQ(cli.balance(2024).value("1.0.0.00.00 2403"), "5.00/0.00");
        // An opening entry without lines posts nothing in January.
        for (const QString& clave : cli.balance(2024).keys())
            EXPECT_FALSE(clave.endsWith(" 2401")) << clave.toStdString();
        EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
        EXPECT_EQ(journal::mensaje(d.confirmarApertura()).texto, "Ya está creado el asiento de apertura de ejercicio");
    }
}

TEST(Renumerar, DateOrderThenRecordOrder) {
    Cliente cli(111220, {2024}, {kCaja, kCapital});
    journal::Diario d = cli.diario(2024);
    auto uno = [&](int n, const QDate& f) {
        return d.guardar(asiento(f, {debe(kCaja, 100), haber(kCapital, 100)}, n)).id;
    };
    // e9 and e2 share a date, and e9 was saved first, so it is numbered 1 and e2 2 despite their
    // original numbers; e5, in March, becomes 3.
    const qint64 e9 = uno(9, QDate(2024, 1, 15));
    const qint64 e5 = uno(5, QDate(2024, 3, 1));
    const qint64 e2 = uno(2, QDate(2024, 1, 15));
    ASSERT_TRUE(d.renumerarAsientos().ok());
    EXPECT_EQ(d.leer(e9).numero, 1);
    EXPECT_EQ(d.leer(e2).numero, 2);
    EXPECT_EQ(d.leer(e5).numero, 3);
    EXPECT_EQ(cli.contadores(2024).section('/', 1), "3");
    EXPECT_TRUE(cli.verificar(2024).isEmpty());

    // Once the period is marked closed, renumbering is refused.
    cli.periodo(2024, [](dbserver& p) { p.set("CERRADO", true); });
    EXPECT_EQ(journal::mensaje(d.renumerarAsientos()).texto,
              "No se puede renumerar los asientos ya que el ejercicio se encuentra cerrado");

    // A year with no entries renumbers without error and its counters stay at 0/0.
    Cliente vacio(111220, {2024}, {kCaja});
    ASSERT_TRUE(vacio.diario(2024).renumerarAsientos().ok());
    EXPECT_EQ(vacio.contadores(2024), "0/0");
}

}  // namespace

// The copy of the totals before the closing entries is made in the year's folder,
// which the group writes: a link to another member's private file, a FIFO or a
// folder under its name stops the closing with a reason naming it, and nothing
// outside the folder is written.
TEST_F(Cierre, TheTotalsCopyIsNeverWrittenThroughWhatIsPutUnderItsName) {
    using namespace intrusos;
    // Each kind of object is planted, on behalf of another member, at the path of the totals copy,
    // in a fresh client with a sales entry so that there is something to close.
    for (Cosa cosa : kCosas) {
        SCOPED_TRACE(intrusos::nombre(cosa));
        Cliente otro(111220, {2024}, {kCaja, kCapital, kResultado, kVentas});
        otro.configen(2024, "1.0.0.00.00", "3.0.0.00.00", kResultado);
        journal::Diario d = otro.diario(2024);
        ASSERT_TRUE(d.guardar(asiento(QDate(2024, 5, 2), {debe(kCaja, c("500.00")), haber(kVentas, c("500.00"))}, 1)).ok());
        Ajeno ajeno;
        const QString copia = QDir(otro.year(2024)).filePath("_balance.dbf");
        intrusos::quitar(copia);
        ASSERT_TRUE(plantar(cosa, copia, ajeno));
        QString motivo;
        // The refusal is expected as an engine::AppError; if cierres returns instead, motivo stays
        // empty and the check below fails.
        try {
            d.cierres();
        } catch (const engine::AppError& e) {
            motivo = e.description;
        }
        EXPECT_TRUE(motivo.startsWith("No se") && motivo.contains(copia)) << motivo.toStdString();
        // The other member's files must show no change, and the planted object must keep its type.
        EXPECT_EQ(ajeno.cambio().toStdString(), "");
        EXPECT_EQ(tipo(copia), tipoDe(cosa));
    }
}
