// The inflation-adjustment entry on small years: known answers, the refusals of
// a missing or zero index value, and the entry as the journal keeps it.
#include "anio_ajuste.h"
#include "indices.h"
#include "mes.h"
#include "saldosajustados.h"
#include "textosajuste.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using anio::c;

namespace {

using Fixture = anio::ClienteAjuste;

QString lineas(const inflation::Calculo& c) {
    QStringList out;
    for (const auto& l : c.lineas) out << l.cuenta + "=" + l.importe.impreso();
    return out.join(' ');
}

}  // namespace

// termino(r, k, v) takes an amount in centavos and two index values carrying six decimals. Each
// expected result is r×k/v − r, rounded half away from zero. Example: 100000 × 108700000 /
// 100000000 = 108700, and 108700 − 100000 = 8700 centavos. For 333: 333 × 1.012 = 336.996, which
// rounds to 337, giving 4.
TEST(Termino, RestatesAndRoundsHalvesAwayFromZero) {
    struct Caso {
        qint64 r, k, v, esperado;
    } casos[] = {
        {100000, 108700000, 100000000, 8700},   // 1,000.00 x 108.7 / 100 - 1,000.00
        {-100000, 108700000, 100000000, -8700},
        {1, 150000000, 100000000, 1},           // 0.005 up
        {-1, 150000000, 100000000, -1},         // -0.005 away from zero
        {1, 149999999, 100000000, 0},           // just under a half
        {333, 101200000, 100000000, 4},         // 3.996
        {0, 108700000, 100000000, 0},
        {100000, 100000000, 100000000, 0},
        {99999999999LL, 200000000, 100000000, 99999999999LL},  // no overflow on large amounts
    };
    // The cases carry no names, so the three inputs are streamed to identify a failing row. In the
    // last row r×k is about 2×10^19, past the range of qint64, so that row passes only if termino
    // never forms that product in 64 bits.
    for (const Caso& c : casos)
        EXPECT_EQ(inflation::termino(Centavos(c.r), c.k, c.v), Centavos(c.esperado)) << c.r << " " << c.k << " " << c.v;
}

// leerValor stores the typed number times 10^6 and trims surrounding blanks, so "108.7" gives
// 108700000 and " 0.000001 " gives 1. textoValor prints the stored value back with exactly six
// decimals.
TEST(Valores, TypedTextIsExactOrRefused) {
    qint64 v = -1;
    EXPECT_TRUE(inflation::leerValor("108.7", &v));
    EXPECT_EQ(v, 108700000);
    EXPECT_TRUE(inflation::leerValor(" 0.000001 ", &v));
    EXPECT_EQ(v, 1);
    // Refused: empty text, letters, a decimal comma, two points, a seventh decimal and an
    // exponent. v is reset to −1 before each call, so the second check proves a refusal leaves the
    // output untouched.
    for (const char* malo : {"", "abc", "1,5", "12.3.4", "1.0000001", "1e3"}) {
        v = -1;
        EXPECT_FALSE(inflation::leerValor(malo, &v)) << malo;
        EXPECT_EQ(v, -1) << malo;
    }
    EXPECT_EQ(inflation::textoValor(108700000), "108.700000");
}

// Ids 10 and 11 begin with the same digit as id 1, and their values are saved between those of id
// 1. valoresDe(1) must return exactly id 1's three values and none of theirs.
TEST(Valores, OneIndexIsFoundByIdAmongInterleavedKeys) {
    Fixture f;
    f.indice(1, "IPC");
    f.indice(10, "Otro");
    f.indice(11, "Tercero");
    f.valor(10, QDate(2023, 6, 1), "5");
    f.valor(1, QDate(2023, 6, 1), "100");
    f.valor(11, QDate(2023, 6, 1), "7");
    f.valor(1, QDate(2023, 7, 1), "101");
    // valoresDe keeps this value (size 3), but ultimosValores over May 2023 to April 2024 leaves
    // it out.
    f.valor(1, QDate(2024, 5, 1), "150");  // after the year
    const auto vs = inflation::valoresDe(f.path(), 1);
    ASSERT_EQ(vs.size(), 3);
    EXPECT_EQ(vs[0].valor, 100000000);
    EXPECT_EQ(vs[1].valor, 101000000);
    // ultimosValores maps each index id to its latest value within the given dates. Id 1 therefore
    // gets July's 101, not May 2024's 150.
    const auto ult = inflation::ultimosValores(f.path(), QDate(2023, 5, 1), QDate(2024, 4, 30));
    EXPECT_EQ(ult.value(1), 101000000);
    EXPECT_EQ(ult.value(10), 5000000);
    EXPECT_EQ(ult.value(11), 7000000);
}

// One movement of 1000.00 in November on an account tied to index 1. It is restated to the year's
// last value: 1000.00 × 108.7/100 − 1000.00 = 87.00. crear then writes it as a journal entry.
TEST(Ajuste, KnownAnswerWrittenThroughTheJournal) {
    Fixture f;
    f.ipc();
    f.asignar("1.1.01", 1);
    f.guardar(QDate(2023, 11, 15), c("1000.00"));
    const inflation::Calculo calc = f.ajuste().calcular();
    ASSERT_TRUE(calc.ok()) << inflation::mensaje(calc.razon).texto.toStdString();
    EXPECT_EQ(lineas(calc), "1.1.01=87.00");

    const inflation::Creado g = f.ajuste().crear();
    ASSERT_TRUE(g.ok()) << inflation::mensaje(g.razon).texto.toStdString();
    // The year's period record keeps the entry's id as idAjuste. The later refusals and the
    // deletion at the end of this test go through that field.
    EXPECT_EQ(f.diario(2023).datosPeriodo().idAjuste, g.id);
    const journal::AsientoGuardado e = f.diario(2023).leer(g.id);
    // The movement saved above took number 1, so the adjustment takes 2, and both counters read 2
    // afterwards.
    EXPECT_EQ(e.numero, 2);
    // The entry is dated the year's last day.
    EXPECT_EQ(e.fecha, QDate(2024, 4, 30));
    EXPECT_EQ(e.detalle, "Asiento de RECPAM");
    EXPECT_EQ(e.debe, Centavos(8700));
    EXPECT_EQ(e.haber, Centavos(8700));
    // Two lines: the restated account with the term on the debit side, and the adjustment account
    // 5.1.01 with the opposite amount.
    ASSERT_EQ(e.lineas.size(), 2);
    EXPECT_EQ(e.lineas[0].cuenta, "1.1.01");
    EXPECT_EQ(e.lineas[0].importe, Centavos(8700));
    EXPECT_EQ(e.lineas[1].cuenta, "5.1.01");
    EXPECT_EQ(e.lineas[1].importe, Centavos(-8700));
    EXPECT_EQ(e.lineas[1].detalle, "Ajuste por inflación");
    EXPECT_EQ(f.contadores(2023), "2/2");
    // Balance keys pair an account with its month key. The parent 5.0.0.00.00 also shows the 87.00
    // credit for April 2024, so the entry reaches parent totals too.
    EXPECT_EQ(f.balance(2023).value("1.1.01 2404"), "87.00/0.00");
    EXPECT_EQ(f.balance(2023).value("5.0.0.00.00 2404"), "0.00/87.00");
    EXPECT_TRUE(f.verificar(2023).isEmpty()) << f.verificar(2023).join('\n').toStdString();

    // NUMEROVA_DB's year check must accept the year as the entry left it. The process gets up to
    // 60 seconds to finish.
    QProcess p;
    p.start(NUMEROVA_DB, {"check-year", f.year(2023)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();

    // A second run is refused with the first entry's number; deleting it frees the year.
    const inflation::Creado otra = f.ajuste().crear();
    // The refusal names the existing entry's number, read through idAjuste.
    EXPECT_EQ(inflation::mensaje(otra.razon).texto, "Ya existe asiento de RECPAM. Asiento nº 2");
    // A workstation that checked before this entry was written is refused alike when it writes.
    journal::Asiento tarde = anio::asiento(QDate(2024, 4, 30), {anio::debe("1.1.01", 100), anio::haber("5.1.01", 100)});
    tarde.ajusteInflacion = true;
    EXPECT_EQ(journal::mensaje(f.diario(2023).guardar(tarde).razon).texto,
              "Ya existe asiento de RECPAM. Asiento nº 2");
    // Deleting the entry resets idAjuste to 0, which lets a new adjustment be made.
    ASSERT_TRUE(f.diario(2023).eliminarAsiento(g.id).ok());
    EXPECT_EQ(f.diario(2023).datosPeriodo().idAjuste, 0);
}

TEST(Ajuste, OpeningBalanceIsRestatedFromTheMonthBefore) {
    Fixture f;
    f.ipc();
    f.asignar("1.1.01", 1);
    f.asignar("1.1.02", 1);
    // The opening entry's line, and a movement in the same first month.
    f.guardar(QDate(2023, 5, 1), c("500.00"));
    // The opening entry is saved with number 5, and its id is written to IDAPERTURA. That marks
    // its line as the opening balance, to be restated from the month before the year, unlike the
    // ordinary movement of the same month.
    const journal::Guardado ap = f.diario(2023).guardar(anio::asiento(QDate(2023, 5, 1),
        {anio::debe("1.1.02", c("200.00")), anio::haber("2.1.01", c("200.00"))}, 5));
    ASSERT_TRUE(ap.ok());
    f.periodo(2023, [&](dbserver& p) { p.set("IDAPERTURA", qlonglong(ap.id)); });
    f.guardar(QDate(2023, 5, 20), c("100.00"), "1.1.02");
    const inflation::Calculo calc = f.ajuste().calcular();
    ASSERT_TRUE(calc.ok()) << inflation::mensaje(calc.razon).texto.toStdString();
    // 1.1.01: 500 x 108.7/94.5 - 500 = 75.132... -> 75.13
    // 1.1.02: 200 x 108.7/94 - 200 = 31.276... -> 31.28; 100 x 108.7/94.5 - 100 = 15.026... -> 15.03
    EXPECT_EQ(lineas(calc), "1.1.01=75.13 1.1.02=46.31");
    // calc's totals cover only the restated accounts: 7513 + 4631 = 12144 centavos debit. No
    // credit appears because both terms are positive.
    EXPECT_EQ(calc.debe, Centavos(12144));
    EXPECT_EQ(calc.haber, Centavos(0));
}

TEST(Ajuste, RefusalsAndAccountsLeftOut) {
    struct Caso {
        const char* nombre;
        std::function<void(Fixture&)> preparar;
        QString error;  // empty: computed, lines as in `lineas`
        QString lineas;
    };
    const std::vector<Caso> casos = {
        {"valor que falta",
         [](Fixture& f) {
             f.indice(2, "Mayorista");
             // Twelve months from May 2023, skipping i == 3, which is August 2023, the month of
             // the movement.
             for (int i = 0; i < 12; ++i)
                 if (i != 3) f.valor(2, QDate(2023, 5, 1).addMonths(i), "100");
             f.asignar("1.1.01", 2);
             f.guardar(QDate(2023, 8, 3), c("10.00"));
         },
         "Falta cargar el valor del índice Mayorista (2) de 08/2023, que necesita la cuenta 1.1.01", ""},
        {"valor cero",
         [](Fixture& f) {
             f.indice(2, "Mayorista");
             // i == 2 is July 2023, the movement's month, set to zero.
             for (int i = 0; i < 12; ++i) f.valor(2, QDate(2023, 5, 1).addMonths(i), i == 2 ? "0" : "100");
             f.asignar("1.1.01", 2);
             f.guardar(QDate(2023, 7, 3), c("10.00"));
         },
         "El valor del índice Mayorista (2) de 07/2023 es cero; lo necesita la cuenta 1.1.01", ""},
        {"último valor del año en cero",
         [](Fixture& f) {
             f.indice(2, "Mayorista");
             // i == 11 is April 2024, the year's last month. Every term is restated to that value,
             // so a zero there refuses the movement of August.
             for (int i = 0; i < 12; ++i) f.valor(2, QDate(2023, 5, 1).addMonths(i), i == 11 ? "0" : "100");
             f.asignar("1.1.01", 2);
             f.guardar(QDate(2023, 8, 3), c("10.00"));
         },
         "El valor del índice Mayorista (2) de 04/2024 es cero; lo necesita la cuenta 1.1.01", ""},
        {"mes anterior al ejercicio",
         [](Fixture& f) {
             f.indice(2, "Mayorista");
             for (int i = 0; i < 12; ++i) f.valor(2, QDate(2023, 5, 1).addMonths(i), "100");
             f.asignar("1.1.01", 2);
             // An opening line dated the year's first day needs the value of April 2023.
             // Mayorista's values only start in May 2023.
             const journal::Guardado ap = f.diario(2023).guardar(anio::asiento(QDate(2023, 5, 1),
                 {anio::debe("1.1.01", c("10.00")), anio::haber("2.1.01", c("10.00"))}));
             f.periodo(2023, [&](dbserver& p) { p.set("IDAPERTURA", qlonglong(ap.id)); });
         },
         "Falta cargar el valor del índice Mayorista (2) de 04/2023, que necesita la cuenta 1.1.01", ""},
        {"índice sin valores en el año",
         [](Fixture& f) {
             f.ipc();
             // Index 3 is assigned to an account but has no value at all.
             f.indice(3, "Vacío");
             f.asignar("1.1.02", 3);
         },
         "Faltan cargar índices", ""},
        {"índice no mensual y cuenta madre",
         [](Fixture& f) {
             f.ipc();
             // The third argument false makes index 3 non-monthly. This case and the parent
             // account below both give no line and no refusal, so crear has nothing to adjust.
             f.indice(3, "Anual", false);
             f.valor(3, QDate(2023, 6, 1), "100");
             f.asignar("1.1.01", 3);
             f.asignar("1.0.0.00.00", 1);  // a parent: its totals are its children's
             f.guardar(QDate(2023, 11, 15), c("1000.00"));
         },
         "", ""},
        {"términos que suman cero",
         [](Fixture& f) {
             f.ipc();
             f.asignar("1.1.01", 1);
             f.guardar(QDate(2023, 11, 15), c("1000.00"));
             // The same 1000.00 is credited to 1.1.01 one day later, in the same month. The two
             // terms, +87.00 and −87.00, cancel, so no line is left.
             f.guardar(QDate(2023, 11, 16), c("1000.00"), "2.1.01", "1.1.01");
         },
         "", ""},
    };
    // Each case runs in a fresh fixture. When the calculation is not refused, crear must warn that
    // nothing is left to adjust, without taking a number. No case may leave idAjuste set.
    for (const Caso& k : casos) {
        Fixture f;
        k.preparar(f);
        const inflation::Calculo calc = f.ajuste().calcular();
        EXPECT_EQ(inflation::mensaje(calc.razon).texto, k.error) << k.nombre;
        EXPECT_EQ(lineas(calc), k.lineas) << k.nombre;
        if (k.error.isEmpty()) {
            const QString antes = f.contadores(2023);
            const inflation::Creado g = f.ajuste().crear();
            EXPECT_EQ(inflation::mensaje(g.razon).texto, "No hay cuentas para ajustar") << k.nombre;
            EXPECT_EQ(inflation::mensaje(g.razon).titulo, "Advertencia") << k.nombre;
            EXPECT_EQ(f.contadores(2023), antes) << k.nombre;  // no number taken
        }
        EXPECT_EQ(f.diario(2023).datosPeriodo().idAjuste, 0) << k.nombre;
    }
}

TEST(Ajuste, ChecksInTheirOrder) {
    Fixture f;
    f.indice(1, "IPC");
    // Eleven monthly values fall one short of the twelve the year needs. Adding the twelfth lets
    // comprobar pass, so each later check is reached only once the earlier ones pass.
    for (int i = 0; i < 11; ++i) f.valor(1, QDate(2023, 5, 1).addMonths(i), "100");
    EXPECT_EQ(inflation::mensaje(f.ajuste().comprobar()).texto, "Faltan cargar índices");
    f.valor(1, QDate(2024, 4, 1), "101");
    EXPECT_TRUE(f.ajuste().comprobar().ok());
    f.asignar("5.1.01", 0);
    {
        // The year's configen table is opened, its first record is locked, and CTAAJUSTE is set to
        // the parent 5.1. The block closes the table before comprobar reads it. A parent account
        // is refused just as an unset one would be.
        dbserver cfg(QDir(f.year(2023)).filePath("configen"), QDir(f.year(2023)).filePath("configen"));
        cfg.goTop();
        ASSERT_TRUE(cfg.RLock());
        cfg.set("CTAAJUSTE", "5.1");  // a parent
    }
    EXPECT_EQ(inflation::mensaje(f.ajuste().comprobar()).texto,
              "Debe configurar la cuenta de Resultado por Exposición a los Cambios en el Poder Adquisitivo de la Moneda");
    // With the year marked CERRADO, the closed-year message replaces the one before.
    f.periodo(2023, [](dbserver& p) { p.set("CERRADO", true); });
    EXPECT_EQ(inflation::mensaje(f.ajuste().comprobar()).texto, "No se puede crear el asiento ya que el ejercicio se encuentra cerrado");
}

// Month keys carry two digits of the year: each is read within the year's own
// dates, and only the key of the year's first month takes the opening line. Each
// year: the month before it at 50, its months at 100 but the last at 110, the
// month after it at 200; an opening line of 100.00 on the first day and a
// movement of 10.00, so 100 x 110/50 - 100 = 120.00 and 10 x 110/100 - 10 = 1.00.
TEST(Ajuste, MonthKeysAreReadWithinTheYear) {
    struct Caso {
        const char* nombre;
        int anio;
        QDate ini, fin, movimiento;
    } casos[] = {
        {"julio a junio, movimiento en el primer mes", 2024, QDate(2023, 7, 1), QDate(2024, 6, 30), QDate(2023, 7, 10)},
        {"diciembre de 1999 es 9912", 2000, QDate(1999, 7, 1), QDate(2000, 6, 30), QDate(1999, 12, 15)},
        {"503 es marzo de 2005", 2005, QDate(2005, 1, 1), QDate(2005, 12, 31), QDate(2005, 3, 15)},
        {"primer ejercicio de catorce meses", 2024, QDate(2023, 3, 1), QDate(2024, 4, 30), QDate(2024, 3, 15)},
    };
    for (const Caso& k : casos) {
        // The fixture takes the year number and its first and last dates. The number can differ
        // from the calendar year of the first date, as in the 1999–2000 case.
        Fixture f(k.anio, k.ini, k.fin);
        f.indice(1, "IPC");
        f.valor(1, k.ini.addMonths(-1), "50");
        // A month whose following month starts past fin is the last one and gets 110. For July
        // 2023 to June 2024 that is June 2024, since July 2024 begins after June 30.
        for (QDate m = k.ini; m < k.fin; m = m.addMonths(1)) f.valor(1, m, m.addMonths(1) > k.fin ? "110" : "100");
        // fin plus one day is the first day of the month after the year. That value of 200 must
        // never be used.
        f.valor(1, k.fin.addDays(1), "200");
        f.asignar("1.1.01", 1);
        f.apertura(k.ini, c("100.00"));
        f.guardar(k.movimiento, c("10.00"));
        const inflation::Calculo calc = f.ajuste().calcular();
        EXPECT_EQ(inflation::mensaje(calc.razon).texto, "") << k.nombre;
        // The opening line gives 120.00 and the movement gives 1.00, so 121.00 in every case.
        EXPECT_EQ(lineas(calc), "1.1.01=121.00") << k.nombre;
    }
}

TEST(Ajuste, TwelveValuesWithinTheYearOverAllIndices) {
    struct Caso {
        const char* nombre;
        int primero, segundo;  // values of each index, from the first month on
        bool fuera;            // one value of each just outside the year
        QString error;
    } casos[] = {
        {"seis y seis", 6, 6, false, ""},
        {"seis y cinco", 6, 5, false, "Faltan cargar índices"},
        {"seis y cinco, y otros fuera del año", 6, 5, true, "Faltan cargar índices"},
    };
    for (const Caso& k : casos) {
        Fixture f;
        f.indice(1, "IPC");
        f.indice(2, "Mayorista");
        for (int i = 0; i < k.primero; ++i) f.valor(1, QDate(2023, 5, 1).addMonths(i), "100");
        for (int i = 0; i < k.segundo; ++i) f.valor(2, QDate(2023, 5, 1).addMonths(i), "100");
        // April 2023 and May 2024 lie one month on either side of the May–April year. The third
        // case shows they add nothing to the count.
        if (k.fuera) {
            f.valor(1, QDate(2023, 4, 1), "100");
            f.valor(2, QDate(2024, 5, 1), "100");
        }
        // The twelve values are counted across all indices together. Six plus six passes, and six
        // plus five fails.
        EXPECT_EQ(inflation::mensaje(f.ajuste().comprobar()).texto, k.error) << k.nombre;
    }
}

// Terms that balance each other still leave the line of the adjustment account,
// at 0; the entry's number is the first free one past the counter.
TEST(Ajuste, BalancedTermsKeepTheAdjustmentLineAndANumberNotInUse) {
    Fixture f;
    f.ipc();
    f.asignar("1.1.01", 1);
    f.asignar("1.1.02", 1);
    // 1000.00 is debited to 1.1.01 and credited to 1.1.02, both on index 1. The terms are +87.00
    // and −87.00, so the entry totals 87.00 on each side and the adjustment line is 0.
    f.guardar(QDate(2023, 11, 15), c("1000.00"), "1.1.01", "1.1.02");
    // Number 5 saved before 4: the counter says 4, and 5 is taken.
    f.guardar(QDate(2023, 12, 1), c("1.00"), "2.1.01", "5.1.01", 5);
    f.guardar(QDate(2023, 12, 1), c("1.00"), "2.1.01", "5.1.01", 4);
    // Three entries saved, with the number counter at 4 even though number 5 is in use.
    ASSERT_EQ(f.contadores(2023), "3/4");

    const inflation::Creado g = f.ajuste().crear();
    ASSERT_TRUE(g.ok()) << inflation::mensaje(g.razon).texto.toStdString();
    const journal::AsientoGuardado e = f.diario(2023).leer(g.id);
    EXPECT_EQ(e.id, 4);
    // Past counter 4, number 5 is taken, so the first free number is 6.
    EXPECT_EQ(e.numero, 6);
    EXPECT_EQ(e.debe, Centavos(8700));
    EXPECT_EQ(e.haber, Centavos(8700));
    QStringList ls;
    for (const journal::LineaGuardada& l : e.lineas) ls << QString("%1 %2 %3").arg(l.item).arg(l.cuenta).arg(l.importe.valor());
    // Items are numbered in order, and the adjustment account's zero line comes last.
    EXPECT_EQ(ls, QStringList({"1 1.1.01 8700", "2 1.1.02 -8700", "3 5.1.01 0"}));
    // The counters now stand at id 4 and number 6.
    EXPECT_EQ(f.contadores(2023), "4/6");
    EXPECT_TRUE(f.verificar(2023).isEmpty()) << f.verificar(2023).join('\n').toStdString();
    EXPECT_EQ(inflation::mensaje(f.ajuste().comprobar()).texto, "Ya existe asiento de RECPAM. Asiento nº 6");
}

// A year whose dates were changed after its entries were made keeps monthly totals
// of months it no longer holds: the entry and the adjusted balances refuse them
// alike, never restating a month outside the year under 2000 + its two digits.
TEST(Ajuste, AMonthOutsideTheYearIsRefusedAsTheAdjustedBalancesRefuseIt) {
    for (const QDate& fuera : {QDate(2024, 5, 20), QDate(2023, 4, 20)}) {
        // The year starts out spanning April 2023 to May 2024. This lets movements in both outside
        // months be saved before FECHAINI and FECHAFIN narrow it to May–April.
        anio::ClienteAjuste f(2023, QDate(2023, 4, 1), QDate(2024, 5, 31));
        f.ipc();
        // Values are loaded for May 2024 and March 2023, the month before April. A missing index
        // value therefore cannot be what refuses the calculation.
        f.valor(1, QDate(2024, 5, 1), "110");
        f.valor(1, QDate(2023, 3, 1), "90");
        f.asignar("1.1.01", 1);
        f.guardar(QDate(2023, 11, 15), c("1000.00"));
        f.guardar(fuera, c("10.00"));
        f.periodo(2023, [](dbserver& p) {
            p.set("FECHAINI", QDate(2023, 5, 1));
            p.set("FECHAFIN", QDate(2024, 4, 30));
        });
        const QString esperado =
            QString("Los saldos mensuales de la cuenta 1.1.01 tienen el mes %1, que no es del ejercicio")
                .arg(journal::mesClave(fuera));
        const inflation::Calculo calc = f.ajuste().calcular();
        EXPECT_EQ(inflation::mensaje(calc.razon).texto, esperado) << fuera.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(inflation::mensaje(calc.razon).titulo, "Error");
        // saldosAjustados, run on the same year, must refuse with the same text.
        EXPECT_EQ(inflation::mensaje(inflation::saldosAjustados(informes::Ejercicio{f.path(), f.id(), 2023}).razon).texto, esperado);
    }
}
