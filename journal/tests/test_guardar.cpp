// Saving, modifying and deleting an entry: numbering, refusals, what a
// modification keeps, and the periodo fields a deletion clears.
#include "anio.h"

#include "engine/error.h"
#include "listaasientos.h"
#include "tablas.h"
#include "textos.h"

#include <QProcess>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "4.1.1.01.01"};

// What the developer tool says of the year: empty when every check passes.
QString checkYear(const Cliente& cli) {
    // Runs the developer tool's check-year command on the 2024 folder and checks its exit code
    // against its output on every call: 0 when it printed nothing, 1 when it printed anything.
    QProcess p;
    p.start(NUMEROVA_DB, {"check-year", cli.year(2024)});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), out.isEmpty() ? 0 : 1) << out.toStdString();
    return out;
}

// A balanced two-line entry that debits cash and credits 2.1.1.01.01 by the same cents (100.00 by
// default) on 15 March 2024; `numero` is the number as typed, which the save may move.
journal::Asiento simple(int numero, qint64 cents = 10000, const QDate& f = QDate(2024, 3, 15)) {
    return asiento(f, {debe("1.1.1.01.01", cents), haber("2.1.1.01.01", cents)}, numero);
}

// The page's rows filled again into the rows of an earlier fill, after entries went
// and a description changed length and letters, read as a fill into nothing does.
TEST(FilasDeLaPagina, UnRellenoLeeComoUnaLecturaNueva) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    QVector<qint64> ids;
    // Six entries numbered 1 to 6, dated 1 to 6 March, each of 100*n cents and with a long
    // description, so that the later change to "Año" shortens a description and adds a non-ASCII
    // letter.
    for (int n = 1; n <= 6; ++n) {
        const journal::Guardado g = d.guardar(asiento(QDate(2024, 3, n), {debe("1.1.1.01.01", 100 * n),
                                                                          haber("2.1.1.01.01", 100 * n)},
                                                      n, QString("Asiento número %1 con un detalle largo").arg(n)));
        ASSERT_TRUE(g.ok());
        ids << g.id;
    }
    QVector<journal::FilaAsiento> filas;
    // This first fill of `filas` (six rows) is kept so that the second fill below writes into a
    // vector that already holds rows.
    ASSERT_TRUE(journal::filasAsientos(cli.year(2024), &filas));
    ASSERT_EQ(filas.size(), 6);
    // Deleting ids[1] and ids[5] (numbers 2 and 6) leaves four entries, and the modification of
    // ids[2] (number 3) moves its date to 1 April and shortens its description.
    ASSERT_TRUE(d.eliminarAsiento(ids[1]).ok());
    ASSERT_TRUE(d.eliminarAsiento(ids[5]).ok());
    journal::Asiento cambiado = asiento(QDate(2024, 4, 1), {debe("1.1.1.01.01", 7), haber("2.1.1.01.01", 7)}, 3, "Año");
    cambiado.id = ids[2];
    ASSERT_TRUE(d.guardar(cambiado).ok());

    // Refilling `filas` in place must give exactly what a fill into the empty `nuevas` gives, so
    // no text or id from the earlier six rows may survive the refill.
    ASSERT_TRUE(journal::filasAsientos(cli.year(2024), &filas));
    QVector<journal::FilaAsiento> nuevas;
    ASSERT_TRUE(journal::filasAsientos(cli.year(2024), &nuevas));
    ASSERT_EQ(filas.size(), 4);
    ASSERT_EQ(nuevas.size(), 4);
    for (int i = 0; i < filas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(journal::textosFila(filas[i], 1), journal::textosFila(nuevas[i], 1));
        EXPECT_EQ(filas[i].id, nuevas[i].id);
    }
    // Number 3 is expected second, after number 1, even though its date now falls after those of
    // numbers 4 and 5; trimmed because the stored description may carry padding.
    EXPECT_EQ(filas[1].detalle.trimmed(), QString("Año"));
}

TEST(Numeracion, TypedNumberMovesPastNumbersInUse) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    ASSERT_TRUE(d.guardar(simple(12)).ok());
    ASSERT_TRUE(d.guardar(simple(13)).ok());
    // Numbers 12 and 13 are in use, so the typed 12 moves to 14; `numeroPedido` keeps the 12 for
    // the notice.
    const journal::Guardado g = d.guardar(simple(12));
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g.numero, 14);
    EXPECT_TRUE(g.numeroMovido);
    EXPECT_EQ(journal::avisoNumero(g.numeroPedido, g.numero).texto,
              "El número 12 ya está en uso. Se guardará el asiento con número 14");
    // The first figure follows the ids handed out (3 here, 4 after the next save), the second the
    // number last stored (14 here, then 3).
    EXPECT_EQ(cli.contadores(2024), "3/14");

    // A free number below the counter is taken as typed and the counter follows it.
    const journal::Guardado g3 = d.guardar(simple(3));
    EXPECT_EQ(g3.numero, 3);
    EXPECT_FALSE(g3.numeroMovido);
    EXPECT_EQ(cli.contadores(2024), "4/3");

    // Number 0 is never stored: it is the number of a free header.
    const journal::Guardado g0 = d.guardar(simple(0));
    EXPECT_EQ(g0.numero, 1);
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
}

TEST(Numeracion, IdsNeverRepeatEvenWhenTheCounterIsBehind) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    const journal::Guardado a = d.guardar(simple(1));
    {
        // Setting ULTIDASI to 0 behind a record lock makes the id counter lag behind the id
        // already used; the scope closes the table before the next save.
        dbserver cfg(QDir(cli.year(2024)).filePath("configen"));
        cfg.goTop();
        ASSERT_TRUE(cfg.RLock());
        cfg.set("ULTIDASI", qlonglong(0));
    }
    const journal::Guardado b = d.guardar(simple(2));
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

struct Rechazo {
    const char* caso;
    journal::Asiento asiento;
    const char* mensaje;
    const char* titulo;
    // -1 when the refusal names no line.
    int fila = -1;  // the line the refusal names, counted in the lines given
};

TEST(Guardar, RefusalsWriteNothing) {
    Cliente cli(111220, {2024}, kHojas);
    const QDate f(2024, 3, 15);
    // 10^17 cents, wider than the amount field can hold.
    const qint64 enorme = 1000000000000000LL * 100;  // sixteen digits of pesos
    const Rechazo casos[] = {
        {"missing account", asiento(f, {debe("9.9.9.99.99", 100), haber("2.1.1.01.01", 100)}),
         "Hay una cuenta incorrecta", "Error al grabar", 0},
        {"partial code of a postable account", asiento(f, {debe("1.1.1.01", 100), haber("2.1.1.01.01", 100)}),
         "Hay una cuenta incorrecta", "Error al grabar", 0},
        {"summary account", asiento(f, {debe("1.1.1.01.00", 100), haber("2.1.1.01.01", 100)}),
         "Hay una cuenta no imputable", "Error al grabar", 0},
        // A row without amounts is left out before the checks: the row named is still the one given.
        {"missing account after a summary one and a row at zero",
         asiento(f, {debe("1.1.1.01.01", 0), debe("1.1.1.01.00", 100), haber("9.9.9.99.99", 100)}),
         "Hay una cuenta incorrecta", "Error al grabar", 2},
        {"unbalanced", asiento(f, {debe("1.1.1.01.01", c("100.00")), haber("2.1.1.01.01", c("99.99"))}),
         "No puede guardar un asiento con saldo distinto de cero", "Error al guardar"},
        {"date outside the year", simple(1, 100, QDate(2025, 1, 1)), "Fecha inválida", "Error al guardar"},
        {"no date", simple(1, 100, QDate()), "Fecha inválida", "Error al guardar"},
        {"every row at zero", asiento(f, {debe("1.1.1.01.01", 0), haber("2.1.1.01.01", 0)}),
         "No se puede guardar un asiento con debe y haber en cero", "Error al guardar"},
        {"amount too wide for its field", simple(1, enorme), "Hay un importe demasiado grande", "Error al guardar", 0},
    };
    journal::Diario d = cli.diario(2024);
    // Every case runs on one Diario; the counts after the loop show that no refusal left a record
    // in any of the three tables or moved either counter.
    for (const Rechazo& r : casos) {
        const journal::Guardado g = d.guardar(r.asiento);
        EXPECT_EQ(journal::mensaje(g.razon).texto, QString::fromUtf8(r.mensaje)) << r.caso;
        EXPECT_EQ(journal::mensaje(g.razon).titulo, QString::fromUtf8(r.titulo)) << r.caso;
        EXPECT_EQ(g.razon.fila, r.fila) << r.caso;
    }
    EXPECT_EQ(cli.registros(2024, "asientos"), 0u);
    EXPECT_EQ(cli.registros(2024, "asimovim"), 0u);
    EXPECT_EQ(cli.registros(2024, "balance"), 0u);
    EXPECT_EQ(cli.contadores(2024), "0/0");
}

// Negative amounts in the cells: each line keeps debit minus credit, and the
// header's totals are those signed amounts summed by sign, as the monthly
// totals post them.
TEST(Guardar, NegativeAmountsAreSavedAsSignedLines) {
    struct Caso {
        const char* caso;
        QVector<journal::Linea> lineas;
        QVector<Centavos> importes;
        Centavos debe, haber;
        const char* caja;  // the cash account's totals in the month
    };
    // Each line keeps debit minus credit, and the header sums positives as debe and negatives as
    // haber. For "negative credit": 100 - 0 = 100, 0 - (-50) = 50 and 0 - 150 = -150, so debe =
    // 100 + 50 = 150 and haber = 150. In "both cells", -20 - 10 = -30, which posts 30.00 to the
    // cash account's credit.
    const Caso casos[] = {
        {"negative debit", {debe("1.1.1.01.01", c("100.00")), debe("1.1.1.01.01", c("-50.00")),
                            haber("2.1.1.01.01", c("50.00"))},
         {c("100.00"), c("-50.00"), c("-50.00")}, c("100.00"), c("100.00"), "100.00/50.00"},
        {"negative credit", {debe("1.1.1.01.01", c("100.00")), haber("2.1.1.01.01", c("-50.00")),
                             haber("4.1.1.01.01", c("150.00"))},
         {c("100.00"), c("50.00"), c("-150.00")}, c("150.00"), c("150.00"), "100.00/0.00"},
        {"both cells of a row", {journal::Linea{"1.1.1.01.01", QString(), c("-20.00"), c("10.00")},
                                 debe("2.1.1.01.01", c("30.00"))},
         {c("-30.00"), c("30.00")}, c("30.00"), c("30.00"), "0.00/30.00"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.caso);
        Cliente cli(111220, {2024}, kHojas);
        journal::Diario d = cli.diario(2024);
        const journal::Guardado g = d.guardar(asiento(QDate(2024, 3, 15), k.lineas));
        ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
        EXPECT_EQ(g.debe, k.debe);
        EXPECT_EQ(g.haber, k.haber);
        const journal::AsientoGuardado e = d.leer(g.id);
        EXPECT_EQ(e.debe, k.debe);
        EXPECT_EQ(e.haber, k.haber);
        QVector<Centavos> importes;
        for (const journal::LineaGuardada& l : e.lineas) importes << l.importe;
        EXPECT_EQ(importes, k.importes);
        // Balance keys are the account and the year-month ("2403" is March 2024); values are
        // "debit/credit".
        EXPECT_EQ(cli.balance(2024).value("1.1.1.01.01 2403"), k.caja);
        EXPECT_EQ(checkYear(cli), "");
    }
}

TEST(Guardar, ClosedYearRefusesUnlessMigrated) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    // CERRADO alone refuses the save; MIGRADO set afterwards lets it through while CERRADO stays
    // set.
    cli.periodo(2024, [](dbserver& p) { p.set("CERRADO", true); });
    EXPECT_EQ(journal::mensaje(d.guardar(simple(1)).razon).texto,
              "No se puede guardar el asiento ya que el ejercicio está cerrado");
    cli.periodo(2024, [](dbserver& p) { p.set("MIGRADO", true); });
    EXPECT_TRUE(d.guardar(simple(1)).ok());
}

TEST(Guardar, ModificationKeepsIdAndNumberOnNewLineRecords) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    const journal::Guardado g = d.guardar(simple(5));
    ASSERT_TRUE(g.ok());
    journal::Asiento m = asiento(QDate(2024, 4, 1),
                                 {debe("1.1.1.01.02", c("30.00")), debe("1.1.1.01.01", c("20.00")),
                                  haber("4.1.1.01.01", c("50.00"))},
                                 99, "Modificado");
    m.id = g.id;
    // The typed 99 is ignored: a modification keeps its id and its number 5.
    const journal::Guardado g2 = d.guardar(m);
    ASSERT_TRUE(g2.ok()) << journal::mensaje(g2.razon).texto.toStdString();
    EXPECT_EQ(g2.id, g.id);
    EXPECT_EQ(g2.numero, 5);
    const journal::AsientoGuardado e = d.leer(g.id);
    EXPECT_EQ(e.detalle, "Modificado");
    ASSERT_EQ(e.lineas.size(), 3);
    EXPECT_EQ(e.lineas[0].cuenta, "1.1.1.01.02");
    // The two old lines are blank records now; the three new ones came after them.
    EXPECT_EQ(cli.registros(2024, "asimovim"), 5u);
    const QMap<QString, QString> b = cli.balance(2024);
    // The entry moved from March to April, so its March posting to 2.1.1.01.01 must be gone, not
    // merely zeroed.
    EXPECT_FALSE(b.contains("2.1.1.01.01 2403"));
    // The summary account 1.0.0.00.00 gathers both debits of April: 30.00 + 20.00 = 50.00.
    EXPECT_EQ(b.value("1.0.0.00.00 2404"), "50.00/0.00");
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();

    // An entry deleted meanwhile cannot be modified.
    ASSERT_TRUE(d.eliminarAsiento(g.id).ok());
    // Once the id is deleted, saving with that id is refused and not treated as a new entry; the
    // empty balance shows that the refusal posted nothing.
    EXPECT_EQ(journal::mensaje(d.guardar(m).razon).texto,
              "No se puede modificar el asiento ya que el mismo fue eliminado. Por favor cree un asiento nuevo");
    EXPECT_TRUE(cli.balance(2024).isEmpty());
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

TEST(Eliminar, OpeningEntryCanBeMadeAgainAfterItsDeletion) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    const journal::Guardado g = d.guardar(simple(1));
    // Marks the entry as the year's opening entry; deleting it must clear both IDAPERTURA and
    // ABIERTO.
    cli.periodo(2024, [&](dbserver& p) {
        p.set("IDAPERTURA", qlonglong(g.id));
        p.set("ABIERTO", true);
    });
    ASSERT_TRUE(d.eliminarAsiento(g.id).ok());
    const journal::DatosPeriodo per = d.datosPeriodo();
    EXPECT_FALSE(per.abierto);
    EXPECT_EQ(per.idApertura, 0);
    // Deleting an id that no longer exists, or id 0, succeeds and changes nothing.
    EXPECT_TRUE(d.eliminarAsiento(g.id).ok());  // no entry: nothing happens
    EXPECT_TRUE(d.eliminarAsiento(0).ok());
}

}  // namespace

namespace {

// A year another workstation holds: the retryable lock error, and nothing written.
TEST(Guardar, HeldYearGivesTheRetryableErrorAndWritesNothing) {
    Cliente cli(111220, {2024}, kHojas);
    // With no patience the lock wait gives up at once and throws instead of waiting; 1000 is set
    // again at the end of the test.
    tablas::setPacienciaBloqueo(0);
    dbserver otra(QDir(cli.year(2024)).filePath("balance"));
    // A second handle holding the lock on balance stands for the other workstation until it is
    // closed below.
    ASSERT_TRUE(otra.Lock());
    journal::Diario d = cli.diario(2024);
    try {
        d.guardar(simple(1));
        ADD_FAILURE() << "saved under another workstation's lock";
    } catch (const engine::AppError& e) {
        EXPECT_EQ(e.kind, engine::KindLock);
        EXPECT_TRUE(e.canRetry);
    }
    otra.close();
    tablas::setPacienciaBloqueo(1000);
    EXPECT_EQ(cli.registros(2024, "asientos"), 0u);
    // The refused save advanced neither counter, so the next save after the lock is released still
    // starts from "0/0".
    EXPECT_EQ(cli.contadores(2024), "0/0");
    EXPECT_TRUE(d.guardar(simple(1)).ok());
}

// A damaged table is reported naming its file before anything is written.
TEST(Guardar, DamagedTableIsNamedAndNothingIsWritten) {
    Cliente cli(111220, {2024}, kHojas);
    const QString dbf = QDir(cli.year(2024)).filePath("balance.dbf");
    {
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites the first 32 bytes of balance.dbf, where a dBase table keeps its header.
        f.write(QByteArray(32, '\xff'));
    }
    try {
        cli.diario(2024).guardar(simple(1));
        ADD_FAILURE() << "saved beside a damaged table";
    } catch (const engine::AppError& e) {
        // The error names the damaged file, and the counts after it show that nothing was written
        // to any table.
        EXPECT_TRUE(e.fileName.endsWith("balance.dbf", Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_EQ(cli.registros(2024, "asientos"), 0u);
    EXPECT_EQ(cli.registros(2024, "asimovim"), 0u);
    EXPECT_EQ(cli.contadores(2024), "0/0");
}

// The developer tool: exit 0 on a sound year, 1 with one line per violation.
TEST(CheckYear, ToolListsEachViolation) {
    Cliente cli(111220, {2024}, kHojas);
    ASSERT_TRUE(cli.diario(2024).guardar(simple(1)).ok());
    EXPECT_EQ(checkYear(cli), "");
    {
        // Two faults: the first balance row's DEBE becomes one cent against 100.00 of lines, and a
        // header with id 2 reuses number 1. The tool must print exactly one line for each.
        dbserver bal(QDir(cli.year(2024)).filePath("balance"));
        bal.goTop();
        ASSERT_TRUE(bal.RLock());
        bal.set("DEBE", QVariant::fromValue(engine::Decimal::fromCents(1)));
        dbserver cab(QDir(cli.year(2024)).filePath("asientos"));
        ASSERT_TRUE(cab.Append());
        cab.set("ID", qlonglong(2));
        cab.set("NUMERO", qlonglong(1));
        cab.set("FECHA", QDate(2024, 3, 15));
    }
    const QString out = checkYear(cli);
    const QStringList lineas = out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lineas.size(), 2) << out.toStdString();
    EXPECT_TRUE(out.contains("entry number 1 is used by ids 1 and 2"));
    EXPECT_TRUE(out.contains("month 2403: net 0.01, the lines give 100.00")) << out.toStdString();
}

// A line's text is a memo: a reference a read would stop at, or one that a write
// of one line would overwrite another's text through, fails both checks.
TEST(CheckYear, MemoReferencesOutsideTheFileOrSharedFailBothChecks) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Asiento a = simple(1);
    a.lineas[0].detalle = "Cobro de la factura 12";
    a.lineas[1].detalle = "Saldo del cliente";
    ASSERT_TRUE(cli.diario(2024).guardar(a).ok());
    const QString dbf = QDir(cli.year(2024)).filePath("asimovim.dbf");
    const QByteArray sano = testsupport::readFile(dbf);
    int uno = 0, dos = 0, ancho = 0;  // where the references of records 1 and 2 lie
    {
        engine::Table t;
        ASSERT_TRUE(t.open(dbf, engine::OpenMode::ReadOnly));
        ASSERT_EQ(t.recCount(), 2u);
        const engine::FieldDesc& f = t.fields()[t.fieldPos("DETALLE") - 1];
        // Byte offsets within the file of record 1's and record 2's DETALLE references: the header
        // length plus the field's offset, then one record length further.
        uno = t.header().headerLength + f.offset;
        dos = uno + t.header().recordLength;
        ancho = f.width;
    }
    // Runs one tool command and gathers stdout and stderr together, because the tests only look
    // for a file name, record number and field anywhere in the text.
    auto correr = [&](const QString& orden, const QString& ruta, QString* salida) {
        QProcess p;
        p.start(NUMEROVA_DB, {orden, ruta});
        EXPECT_TRUE(p.waitForFinished(60000));
        *salida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    const struct {
        const char* caso;
        QByteArray referencia;  // record 2's, right-aligned as stored
    } casos[] = {
        {"past the end of the file", "99999"},
        {"negative", "-2"},
        {"the blocks of record 1", sano.mid(uno, ancho).trimmed()},
    };
    QString salida;
    // Both checks must pass before any damage, so that a later exit of 1 comes from the altered
    // reference alone.
    ASSERT_EQ(correr("check", dbf, &salida), 0) << salida.toStdString();
    ASSERT_EQ(correr("check-year", cli.year(2024), &salida), 0) << salida.toStdString();
    for (const auto& c : casos) {
        QByteArray bytes = sano;
        // Each case starts again from the sound bytes, so only one bad reference is present at a
        // time; the value is right-justified to the field's width, as stored.
        bytes.replace(dos, ancho, c.referencia.rightJustified(ancho, ' '));
        testsupport::writeFile(dbf, bytes);
        // Both the single-file check and the whole-year check must fail and name record 2's
        // DETALLE.
        for (const QString orden : {"check", "check-year"}) {
            EXPECT_EQ(correr(orden, orden == "check" ? dbf : cli.year(2024), &salida), 1)
                << c.caso << " " << orden.toStdString();
            EXPECT_TRUE(salida.contains("asimovim.dbf record 2 DETALLE")) << c.caso << ": " << salida.toStdString();
        }
    }
}

}  // namespace
