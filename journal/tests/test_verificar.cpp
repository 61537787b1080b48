// The year check the journal's tests and the developer tool lean on: each kind
// of damage a year's files may hold is named, and only that.
#include "anio.h"

#include "pendiente.h"
#include "verificar.h"

#include <QFile>

using namespace anio;

namespace {

// These are the client's two postable accounts: the entry of every case debits the first and
// credits the second.
const QStringList kHojas = {"1.1.1.01.01", "2.1.1.01.01"};

// Changes a field of one record of a year table.
void cambiar(const Cliente& cli, const char* tabla, quint32 recno, const char* campo, const QVariant& valor) {
    // The record is reached with goTo and locked with RLock before set. An ASSERT inside this void
    // helper only returns from the helper, which is why callers run the damage under
    // ASSERT_NO_FATAL_FAILURE.
    dbserver t(QDir(cli.year(2024)).filePath(tabla), QDir(cli.year(2024)).filePath(tabla));
    t.goTo(recno);
    ASSERT_TRUE(t.RLock());
    t.set(campo, valor);
}

// The row of balance that holds the account in March 2024.
quint32 filaDeMarzo(const Cliente& cli, const QString& cuenta) {
    // The table is scanned from the top. CUENTA is trimmed before the comparison so that any
    // padding in the stored code does not prevent a match.
    dbserver t(QDir(cli.year(2024)).filePath("balance"));
    for (t.goTop(); !t.Eof(); t.skip(1))
        if (t.get("CUENTA").toString().trimmed() == cuenta && t.get("MES").toLongLong() == 2403) return t.RecNo();
    // Record numbers start at 1, so 0 means there is no row, and the caller asserts against it.
    return 0;
}

// One entry of 100.00 on 15 March (header record 1, lines 1 and 2), then the damage.
TEST(Verificar, EachDamageIsNamed) {
    // Each case pairs a name, a lambda that damages a freshly saved year, and the exact set of
    // findings verificar must report for that damage.
    const struct {
        const char* caso;
        std::function<void(Cliente&)> danar;
        QStringList violaciones;
    } casos[] = {
        {"sound", [](Cliente&) {}, {}},
        {"unfinished operation",
         [](Cliente& cli) {
             // Writing the pending-operation file is damage enough, because its presence alone is
             // the finding.
             QFile f(QDir(cli.year(2024)).filePath(journal::Pendiente::nombre()));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("{\"op\":\"recalculo\"}");
         },
         {QString("an operation was left unfinished (%1)").arg(journal::Pendiente::nombre())}},
        {"no periodo row",
         [](Cliente& cli) { cli.periodo(2024, [](dbserver& p) { p.set("PERIODO", qlonglong(2099)); }); },
         {"periodo has no row for 2024"}},
        {"year ends before the lines",
         [](Cliente& cli) { cli.periodo(2024, [](dbserver& p) { p.set("FECHAFIN", QDate(2024, 2, 29)); }); },
         {"line 1 of entry id 1 is dated outside the year", "line 2 of entry id 1 is dated outside the year"}},
        {"header without id", [](Cliente& cli) { cambiar(cli, "asientos", 1, "ID", qlonglong(0)); },
         {"asientos record 1: a header without id", "line 1 of entry id 1 has no header",
          "line 2 of entry id 1 has no header"}},
        {"header on another date", [](Cliente& cli) { cambiar(cli, "asientos", 1, "FECHA", QDate(2024, 3, 16)); },
         {"line 1 of entry id 1 is not dated on its entry's date",
          "line 2 of entry id 1 is not dated on its entry's date"}},
        {"header totals", [](Cliente& cli) { cambiar(cli, "asientos", 1, "DEBE", Centavos(9900).aCampo()); },
         {"entry id 1: header 99.00/100.00, lines 100.00/100.00"}},
        {"line on a summary account", [](Cliente& cli) { cambiar(cli, "asimovim", 1, "CUENTA", "1.1.1.01.00"); },
         {"balance 1.1.1.01.01 month 2403: net 100.00, the lines give 0.00",
          "line 1 of entry id 1: 1.1.1.01.00 is not a postable account of the chart"}},
        {"gross totals with the right net",
         [](Cliente& cli) {
             // The debit of 150.00 and credit of 50.00 still net to 100.00, so only the comparison
             // of gross totals can name this row.
             const quint32 r = filaDeMarzo(cli, "1.1.1.01.01");
             ASSERT_NE(r, 0u);
             cambiar(cli, "balance", r, "DEBE", Centavos(15000).aCampo());
             cambiar(cli, "balance", r, "HABER", Centavos(5000).aCampo());
         },
         {"balance 1.1.1.01.01 month 2403: 150.00/50.00, the lines give 100.00/0.00"}},
        {"a month's row twice",
         [](Cliente& cli) {
             // A second row with the same account and month 2403 goes next to the one the posting
             // made.
             dbserver t(QDir(cli.year(2024)).filePath("balance"), QDir(cli.year(2024)).filePath("balance"));
             ASSERT_TRUE(t.Append({{"CUENTA", "1.1.1.01.01"}, {"MES", qlonglong(2403)}}));
         },
         {"balance holds 1.1.1.01.01 month 2403 twice"}},
        {"no client's row",
         [](Cliente& cli) {
             // Moving the first usuario row to ID 8 leaves client 7, whom the expected finding
             // names, without a mask.
             dbserver u(QDir(cli.path()).filePath("usuario"), QDir(cli.path()).filePath("usuario"));
             u.goTop();
             ASSERT_TRUE(u.RLock());
             u.set("ID", qlonglong(8));
         },
         {"no client mask in usuario for 7"}},
        {"an index that lacks the entry",
         [](Cliente& cli) {
             // The index is put back to the copy taken before the entry was saved, so each of its
             // four tags lacks record 1.
             const QString cdx = QDir(cli.year(2024)).filePath("asientos.cdx");
             testsupport::writeFile(cdx, testsupport::readFile(cdx + ".antes"));
         },
         {"asientos: asientos.cdx ID: record 1 is missing", "asientos: asientos.cdx NUMERO: record 1 is missing",
          "asientos: asientos.cdx FECHA: record 1 is missing", "asientos: asientos.cdx FECHANUMER: record 1 is missing",
          // The headers are read through the index.
          "line 1 of entry id 1 has no header", "line 2 of entry id 1 has no header"}},
    };
    // Every case builds its own client, so the damage from one case cannot reach the next.
    for (const auto& k : casos) {
        SCOPED_TRACE(k.caso);
        Cliente cli(111220, {2024}, kHojas);
        // The index as it was before the entry, for the damage that puts it back.
        const QString cdx = QDir(cli.year(2024)).filePath("asientos.cdx");
        // The copy is taken before guardar so that it holds no key for the new entry.
        testsupport::writeFile(cdx + ".antes", testsupport::readFile(cdx));
        // 10000 centavos is 100.00, the figure the expected findings quote.
        const journal::Asiento a = asiento(QDate(2024, 3, 15), {debe(kHojas[0], 10000), haber(kHojas[1], 10000)});
        ASSERT_TRUE(cli.diario(2024).guardar(a).ok());
        // A failed ASSERT inside the damage lambda stops the test here, instead of checking a year
        // that was never damaged.
        ASSERT_NO_FATAL_FAILURE(k.danar(cli));
        // The balance's rows come in no fixed order.
        QStringList v = cli.verificar(2024);
        // Both lists are sorted, so the comparison ignores the order in which verificar reports
        // its findings.
        v.sort();
        QStringList esperadas = k.violaciones;
        esperadas.sort();
        EXPECT_EQ(v, esperadas);
        // Each is told to the user in words of the user's language.
        for (const QString& h : v)
            EXPECT_NE(journal::paraElUsuario({h}, {}), QStringList{"- " + h}) << h.toStdString();
    }
}

// A table another workstation holds alone leaves its tags unchecked, and says so.
TEST(Verificar, ATableHeldElsewhereIsNamed) {
    // While otra holds configen.dbf open exclusively, verificar cannot open that table and reports
    // it with its full path.
    Cliente cli(111220, {2024}, kHojas);
    const QString ruta = QDir(cli.year(2024)).filePath("configen.dbf");
    engine::Table otra;
    ASSERT_TRUE(otra.open(ruta, engine::OpenMode::Exclusive));
    const QStringList v = cli.verificar(2024);
    EXPECT_EQ(v, QStringList{ruta + ": held by another workstation"});
    // With an empty number map, the Spanish text carries the path unchanged.
    EXPECT_EQ(journal::paraElUsuario(v, {}),
              QStringList{"- La tabla " + ruta +
                          " está abierta en forma exclusiva en otra terminal: no se revisaron sus índices"});
}

// What the check finds is told to the user in Spanish, the entry by its number
// where the check names it by id (the notices of a record set aside, the
// migration's report).
TEST(Verificar, EachFindingIsToldInSpanish) {
    // This maps entry id 7 to number 3, so findings about id 7 are told as "Nº 3 (id 7)". Id 8 is
    // not in the map and is told by its id alone.
    const QHash<qint64, qint64> numeros{{7, 3}};
    const struct {
        const char* hallazgo;
        const char* aviso;
    } casos[] = {
        {"entry id 7: its lines sum to 1.00, not zero", "El asiento Nº 3 (id 7) no balancea: sus movimientos suman 1.00"},
        {"entry id 7: header 2.00/2.00, lines 1.00/2.00",
         "El asiento Nº 3 (id 7) tiene totales 2.00/2.00 y sus movimientos 1.00/2.00"},
        {"entry id 7 appears twice", "El asiento Nº 3 (id 7) está dos veces en la tabla de asientos"},
        {"entry number 3 is used by ids 7 and 9", "El número de asiento 3 está repetido (ids 7 y 9)"},
        {"asientos record 4: a header without id", "El registro 4 de la tabla de asientos no tiene id"},
        {"asimovim record 5: a line without id",
         "El registro 5 de la tabla de movimientos no tiene el id de su asiento"},
        {"line 5 of entry id 8 has no header", "El movimiento 5 del asiento id 8 no tiene asiento"},
        {"line 5 of entry id 7 is dated outside the year",
         "El movimiento 5 del asiento Nº 3 (id 7) tiene fecha fuera del ejercicio"},
        {"balance 1.1.1.01.01 month 2403: net 1.00, the lines give 0.00",
         "Los saldos mensuales de la cuenta 1.1.1.01.01 en el mes 2403 no coinciden con los movimientos"},
        {"balance holds 1.1.1.01.01 month 2403 twice",
         "Los saldos mensuales de la cuenta 1.1.1.01.01 en el mes 2403 están dos veces"},
        {"an operation was left unfinished (diario.pendiente)",
         "Quedó sin terminar una operación (diario.pendiente)"},
        {"no client mask in usuario for 7", "El cliente 7 no tiene máscara de cuentas en la tabla de clientes"},
        {"periodo has no row for 2024", "El ejercicio 2024 no figura en la tabla de ejercicios del cliente"},
        {"/p/7/2024/asientos.dbf: held by another workstation",
         "La tabla /p/7/2024/asientos.dbf está abierta en forma exclusiva en otra terminal: no se revisaron sus "
         "índices"},
        {"asimovim: cannot be read (Error DBFCDX/1003  Corruption detected: asimovim.dbf)",
         "No se pudo leer la tabla asimovim ni revisar sus índices"},
        // The index check's findings: the table, its index file and the tag first.
        {"asientos: asientos.cdx NUMERO: record 4 is missing",
         "Falta el registro 4 en el índice NUMERO de la tabla asientos (asientos.cdx)"},
        {"asientos: asientos.cdx NUMERO: record 4 is out of order",
         "El registro 4 está fuera de orden en el índice NUMERO de la tabla asientos (asientos.cdx)"},
        {"asientos: asientos.cdx NUMERO: key \"        3\" of record 4 matches no record",
         "Una clave del registro 4 en el índice NUMERO de la tabla asientos (asientos.cdx) no corresponde a "
         "ningún registro"},
        {"asientos: asientos.cdx NUMERO: record 4 has no key: Unknown field",
         "El registro 4 no da su clave para el índice NUMERO de la tabla asientos (asientos.cdx)"},
        {"asientos: asientos.cdx NUMERO: it keeps unique keys only",
         "Hay que reconstruir el índice NUMERO de la tabla asientos (asientos.cdx): no es de los que escribe el "
         "programa"},
        {"asientos: asientos.cdx NUMERO: page 1536 is reached twice",
         "Hay que reconstruir el índice NUMERO de la tabla asientos (asientos.cdx): su estructura está dañada"},
    };
    // Each finding is translated alone and must come back as a single line that starts with "- ".
    for (const auto& c : casos)
        EXPECT_EQ(journal::paraElUsuario({c.hallazgo}, numeros), QStringList{QString("- ") + c.aviso}) << c.hallazgo;
}

}  // namespace
