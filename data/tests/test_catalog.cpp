// The catalogue as data: layouts the DBF format can hold, keys that name real
// fields, copies between tables that cannot cut a value, and the tag sets the
// builders rely on.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "campos.h"
#include "catalog.h"
#include "engine/error.h"

using catalog::Builder;
using catalog::Home;

namespace {

// Keeps the tags in list order, so comparing the result with an expected list checks both which
// tags a builder makes and the order it makes them in.
QStringList names(const catalog::TagList& tags) {
    QStringList out;
    for (const catalog::Tag& t : tags) out << t.name;
    return out;
}

// Identifiers of a key expression that are not one of the grammar's functions.
QStringList keyFields(const QString& expression) {
    // Function names are matched lower-cased, so Str, STR and str are all dropped. Any other
    // identifier is kept and must resolve to a field, an unknown function included. Example:
    // "cuenta+Str(mes,4)" yields cuenta and mes; the 4 never matches because an identifier cannot
    // start with a digit.
    static const QSet<QString> functions = {"str", "dtos", "hb_ntos"};
    QStringList out;
    QRegularExpressionMatchIterator it =
        QRegularExpression("[A-Za-z_][A-Za-z0-9_]*").globalMatch(expression);
    while (it.hasNext()) {
        const QString word = it.next().captured(0);
        if (!functions.contains(word.toLower())) out << word;
    }
    return out;
}

}  // namespace

// Every catalogue table must be a layout a DBF header can describe. Names are at most ten
// upper-case characters and unique in their table, offsets leave no gap, and each type has its own
// allowed widths.
TEST(Catalog, LayoutsFitTheDbfFormat) {
    for (const catalog::Table& t : catalog::tables()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_FALSE(t.fields.isEmpty());
        QSet<QString> seen;
        // Offsets start at 1 because the first byte of a DBF record is the deletion flag. Each
        // field then starts where the previous one ended: a first C field of width 15 puts the
        // next at 16.
        int offset = 1;
        for (const engine::FieldDesc& f : t.fields) {
            SCOPED_TRACE(f.name.toStdString());
            EXPECT_LE(f.name.size(), 10);
            EXPECT_EQ(f.name, f.name.toUpper());
            EXPECT_FALSE(seen.contains(f.name)) << "duplicate field";
            seen.insert(f.name);
            EXPECT_EQ(f.offset, offset);
            offset += f.width;
            switch (f.type) {
            case 'C': EXPECT_TRUE(f.width >= 1 && f.width <= 254); break;
            case 'N':
                EXPECT_TRUE(f.width >= 1 && f.width <= 20);
                // The sign, the point and the decimals must leave room for a digit,
                // and the exact decimal type carries 18 digits at most.
                if (f.decimals > 0) {
                    // With decimals the width must hold the point and at least one more position
                    // beside the decimals: N 4,2 passes (4 >= 4) and N 3,2 fails.
                    EXPECT_GE(f.width, f.decimals + 2);
                }
                // The point is the one position not counted toward the 18. N 19,2 leaves 18 and
                // passes, N 20,2 leaves 19 and fails, and N 20,0 fails too because no point is
                // subtracted.
                EXPECT_LE(f.width - (f.decimals > 0 ? 1 : 0), 18);
                break;
            case 'D': EXPECT_EQ(f.width, 8); break;
            case 'L': EXPECT_EQ(f.width, 1); break;
            case 'M': EXPECT_EQ(f.width, 10); break;
            // A type letter outside C, N, D, L and M fails, so a new field type needs a case here
            // first.
            default: ADD_FAILURE() << "type " << f.type;
            }
            // Only numeric fields may carry decimals; a D or C field with a nonzero count fails.
            if (f.type != 'N') {
                EXPECT_EQ(f.decimals, 0);
            }
        }
        // Memo presence must match exactly these three tables: an M field anywhere else, or one
        // dropped from any of them, fails. Every table but datos must have an index.
        EXPECT_EQ(t.hasMemo(), t.name == "datos" || t.name == "asimovim" || t.name == "movitipo");
        EXPECT_EQ(t.hasIndex(), t.name != "datos");
    }
}

// For each tag, the name is lower case and unique in its table, and the expression names at least
// one field. Every identifier must resolve through field(), and no Str() may be narrower than the
// field it converts.
TEST(Catalog, KeysNameFieldsOfTheirTableAndStrWidthsMatch) {
    // Captures the field and the width of each Str() call, case-insensitively: "Str(id, 8)" gives
    // id and 8. A Str() whose first argument is not a plain identifier does not match and is not
    // checked.
    QRegularExpression strWidth(R"(Str\((\w+),\s*(\d+)\))", QRegularExpression::CaseInsensitiveOption);
    for (const catalog::Table& t : catalog::tables()) {
        QSet<QString> tagNames;
        for (const catalog::Tag& tag : t.tags) {
            SCOPED_TRACE((t.name + "." + tag.name).toStdString());
            EXPECT_EQ(tag.name, tag.name.toLower());
            EXPECT_FALSE(tagNames.contains(tag.name));
            tagNames.insert(tag.name);
            const QStringList fields = keyFields(tag.expression);
            // An expression built only from functions or literals would give every record the same
            // key.
            EXPECT_FALSE(fields.isEmpty());
            for (const QString& f : fields) EXPECT_NE(t.field(f), nullptr) << f.toStdString();
            // A Str() narrower than its field would cut ids out of the key order.
            QRegularExpressionMatchIterator it = strWidth.globalMatch(tag.expression);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const engine::FieldDesc* f = t.field(m.captured(1));
                // ASSERT leaves the whole test here, so tables after a missing field go unchecked
                // until it is fixed.
                ASSERT_NE(f, nullptr);
                // Example: Str(mes,4) over a MES of width 4 passes; Str(id,8) over an ID of width
                // 10 would fail.
                EXPECT_GE(m.captured(2).toInt(), f->width);
            }
        }
    }
}

// find() ignores case and returns the same table for both spellings. It returns null for an
// extension, a folder prefix or an empty name. table() throws instead, and the error must be an
// argument error that is not retryable.
TEST(Catalog, LookupIgnoresCaseAndRefusesUnknownNames) {
    EXPECT_EQ(catalog::find("PLANCTAS"), catalog::find("planctas"));
    // The leading underscore is part of the name; "_balance" is a table in its own right.
    ASSERT_NE(catalog::find("_balance"), nullptr);
    EXPECT_EQ(catalog::find("planctas.dbf"), nullptr);
    EXPECT_EQ(catalog::find("0/planctas"), nullptr);
    EXPECT_EQ(catalog::find(""), nullptr);
    try {
        catalog::table("planctass");
        FAIL() << "no error";
    } catch (const engine::AppError& e) {
        EXPECT_EQ(e.kind, engine::KindArgument);
        EXPECT_FALSE(e.canRetry);
    }
    // Field and tag lookups ignore case as well: "usx" finds USX and "CUENTAMES" finds the
    // lower-case tag cuentames.
    EXPECT_EQ(catalog::table("Usuario").field("usx")->name, "USX");
    EXPECT_EQ(catalog::table("balance").tag("CUENTAMES")->expression, "cuenta+Str(mes,4)");
}

// Values move between these fields unchanged; a narrower target would cut them.
TEST(Catalog, ValuesCopiedBetweenTablesFit) {
    // One copy: a value read from table from, field fromField, and written to table to, field
    // toField.
    struct Copy {
        const char* from;
        const char* fromField;
        const char* to;
        const char* toField;
    };
    const Copy copies[] = {
        {"codprovi", "CPCODIGO", "usuario", "CODPROVI"},
        {"codprovi", "CPCODIGO", "localidades", "CODPROVI"},
        {"codprovi", "CPNOMBRE", "localidades", "PROVINCIA"},
        {"localidades", "LOCALIDAD", "usuario", "LOCALIDAD"},
        {"lastusu", "ID", "usuario", "ID"},
        {"usuario", "ID", "config", "ULTCLIENTE"},
        {"datos", "ULTINDICE", "indices", "ID"},
        {"indices", "ID", "inditem", "ID"},
        {"indices", "ID", "planctas", "INDICE1"},
        {"planctas", "CODIGO", "asimovim", "CUENTA"},
        {"planctas", "CODIGO", "movitipo", "CUENTA"},
        {"planctas", "CODIGO", "balance", "CUENTA"},
        {"planctas", "CODIGO", "configen", "CTADESDE"},
        {"planctas", "CODIGO", "configen", "CTAHASTA"},
        {"planctas", "CODIGO", "configen", "CTARESUL"},
        {"planctas", "CODIGO", "configen", "CTAAJUSTE"},
        {"configen", "ULTIDASI", "asientos", "ID"},
        {"configen", "ULTNUMASI", "asientos", "NUMERO"},
        {"asientos", "ID", "asimovim", "ID"},
        {"asientos", "ID", "periodo", "IDAPERTURA"},
        {"asientos", "ID", "periodo", "IDCIERRER"},
        {"asientos", "ID", "periodo", "IDCIERREP"},
        {"asientos", "ID", "periodo", "IDASIINFLA"},
        {"asitipo", "NUMERO", "movitipo", "MOVIMIENTO"},
        {"asimovim", "IMPORTE", "balance", "DEBE"},
        {"asientos", "DEBE", "balance", "DEBE"},
    };
    // The type must match, and neither the part before the decimals (width minus decimals) nor the
    // decimals may shrink. Example: N 16,2 into N 18,2 gives 14 <= 16 and 2 <= 2, so it passes; N
    // 16,2 into N 16,0 fails on the decimals.
    for (const Copy& c : copies) {
        SCOPED_TRACE(std::string(c.from) + "." + c.fromField + " -> " + c.to + "." + c.toField);
        const engine::FieldDesc* a = catalog::table(c.from).field(c.fromField);
        const engine::FieldDesc* b = catalog::table(c.to).field(c.toField);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->type, b->type);
        EXPECT_LE(a->width - a->decimals, b->width - b->decimals);
        EXPECT_LE(a->decimals, b->decimals);
    }

    // A removed client keeps every field of its usuario row from ID to USX.
    const catalog::Table& usuario = catalog::table("usuario");
    const catalog::Table& papelera = catalog::table("papelera");
    // The pointer difference turns USX into its index in usuario.fields, which holds because
    // field() returns a pointer into that vector. papelera must repeat usuario's fields from index
    // 0 through that index with the same name, type and width. The fields after it differ: usuario
    // has LSINPUNTOS and NUEVOASI, papelera has FECHAELIMI and HORAELIMI.
    const int usx = usuario.field("USX") - usuario.fields.data();
    for (int i = 0; i <= usx; ++i) {
        const engine::FieldDesc& u = usuario.fields[i];
        const engine::FieldDesc& p = papelera.fields[i];
        EXPECT_EQ(u.name, p.name);
        EXPECT_EQ(u.type, p.type);
        EXPECT_EQ(u.width, p.width);
    }
}

// These positions and widths are pinned because other code depends on them. Changing any of them
// in the catalogue means changing that code as well.
TEST(Catalog, FixedLayoutsThatCodeReadsByPosition) {
    // The entry dialog reads the year's dates as fields 2 and 3.
    const engine::FieldList& periodo = catalog::table("periodo").fields;
    EXPECT_EQ(periodo[0].name, "PERIODO");
    EXPECT_EQ(periodo[1].name, "FECHAINI");
    EXPECT_EQ(periodo[2].name, "FECHAFIN");
    // Seeks build these keys by padding: code to 15, month to 4.
    EXPECT_EQ(catalog::table("balance").field("CUENTA")->width, 15);
    EXPECT_EQ(catalog::table("balance").field("MES")->width, 4);
    EXPECT_EQ(catalog::table("usuario").field("CUIT")->width, 13);
    // The mask has six digits; an alias three.
    EXPECT_EQ(catalog::table("usuario").field("USX")->width, 6);
    EXPECT_EQ(catalog::table("planctas").field("ALIAS")->width, 3);
    EXPECT_GE(catalog::table("planctas").field("DETALLE")->width, 30);
    EXPECT_GE(catalog::table("config").field("WORKSTAT")->width, 64);
    // "hh:mm:ss"
    EXPECT_EQ(catalog::table("papelera").field("HORAELIMI")->width, 8);
}

// Code names fields through the constants of campos.h; one spelled wrong would
// read as no value and write nothing, with no error anywhere.
TEST(Catalog, FieldNameConstantsAreTheFieldsOfTheirTable) {
    using namespace campos;
    // Each case lists the campos constants in record order. Fields are joined with spaces for the
    // comparison, so a failure prints both whole lists.
    const struct {
        const char* table;
        QStringList fields;  // in record order
    } cases[] = {
        {"usuario",
         {usuario::ID, usuario::CODIGO, usuario::NOMBRE, usuario::DIRECCION, usuario::CODPROVI,
          usuario::LOCALIDAD, usuario::CODPOST, usuario::TELEFONO, usuario::FAX, usuario::EMAIL,
          usuario::CONDIVA, usuario::CUIT, usuario::FECHAACT, usuario::FECHAINI, usuario::FECHAFIN,
          usuario::IBNUMERO, usuario::USX, usuario::LSINPUNTOS, usuario::NUEVOASI}},
        {"datos",
         {datos::FECHACHECK, datos::ULTCOPIA, datos::TIPOHOJA, datos::TOKEN, datos::REFTOKEN,
          datos::PARENTID, datos::ULTINDICE}},
        {"config", {config::WORKSTAT, config::ULTCLIENTE}},
        {"lastusu", {lastusu::ID}},
        {"indices", {indices::ID, indices::NOMBRE, indices::MENSUAL}},
        {"inditem", {inditem::ID, inditem::FECHA, inditem::VALOR}},
        {"codprovi", {codprovi::CPCODIGO, codprovi::CPNOMBRE}},
        {"localidades",
         {localidades::PROVINCIA, localidades::LOCALIDAD, localidades::CODPROVI,
          localidades::CODIGOPOST}},
        {"papelera",
         {papelera::ID, papelera::CODIGO, papelera::NOMBRE, papelera::DIRECCION, papelera::CODPROVI,
          papelera::LOCALIDAD, papelera::CODPOST, papelera::TELEFONO, papelera::FAX, papelera::EMAIL,
          papelera::CONDIVA, papelera::CUIT, papelera::FECHAACT, papelera::FECHAINI,
          papelera::FECHAFIN, papelera::IBNUMERO, papelera::USX, papelera::FECHAELIMI,
          papelera::HORAELIMI}},
        {"periodo",
         {periodo::PERIODO, periodo::FECHAINI, periodo::FECHAFIN, periodo::PERACTUAL,
          periodo::ABIERTO, periodo::CERRADO, periodo::MIGRADO, periodo::IDAPERTURA,
          periodo::IDASIINFLA, periodo::IDCIERREP, periodo::IDCIERRER}},
        {"planctas",
         {planctas::CODIGO, planctas::DETALLE, planctas::ALIAS, planctas::NIVEL,
          planctas::SUBCUENTAS, planctas::INDICE1}},
        {"configen",
         {configen::ULTIDASI, configen::ULTNUMASI, configen::CTADESDE, configen::CTAHASTA,
          configen::CTARESUL, configen::CTAAJUSTE}},
        {"asientos",
         {asientos::ID, asientos::NUMERO, asientos::FECHA, asientos::DETALLE, asientos::DEBE,
          asientos::HABER}},
        {"asimovim",
         {asimovim::ID, asimovim::ITEM, asimovim::CUENTA, asimovim::FECHA, asimovim::DETALLE,
          asimovim::IMPORTE, asimovim::MOVIMIENTO}},
        {"asitipo", {asitipo::NUMERO, asitipo::DETALLE}},
        {"movitipo", {movitipo::MOVIMIENTO, movitipo::ITEM, movitipo::CUENTA, movitipo::DETALLE}},
        {"balance", {balance::CUENTA, balance::MES, balance::DEBE, balance::HABER}},
        {"_balance", {balance::CUENTA, balance::MES, balance::DEBE, balance::HABER}},
    };
    // covered must equal tables() in the same order, so each table needs exactly one case, and a
    // new table fails here until it gets one.
    QStringList covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        covered << c.table;
        QStringList fields;
        for (const engine::FieldDesc& f : catalog::table(c.table).fields) fields << f.name;
        EXPECT_EQ(c.fields.join(' ').toStdString(), fields.join(' ').toStdString());
    }
    QStringList tables;
    for (const catalog::Table& t : catalog::tables()) tables << t.name;
    EXPECT_EQ(covered.join(' ').toStdString(), tables.join(' ').toStdString());
}

// Template tables may only live in client or fiscal-year folders, and both lists are compared in
// order, not as sets.
TEST(Catalog, FoldersAndTemplates) {
    QStringList inTemplate;
    for (const catalog::Table* t : catalog::templateTables()) {
        inTemplate << t->name;
        EXPECT_TRUE(t->home == Home::Client || t->home == Home::FiscalYear);
    }
    EXPECT_EQ(inTemplate, (QStringList{"periodo", "planctas", "configen", "asientos", "asimovim",
                                       "asitipo", "movitipo", "balance"}));
    QStringList program;
    for (const catalog::Table* t : catalog::tablesIn(Home::Program)) program << t->name;
    EXPECT_EQ(program, (QStringList{"usuario", "datos", "config", "lastusu", "indices", "inditem",
                                    "codprovi", "localidades"}));

    // For root, client 7 and year 2024: Program is the root, Papelera is root/papelera, Client is
    // root/7 and FiscalYear is root/7/2024.
    const catalog::Places places = catalog::places("/srv/numerova", 7, 2024);
    EXPECT_EQ(catalog::folderOf(Home::Program, places), "/srv/numerova");
    EXPECT_EQ(catalog::folderOf(Home::Papelera, places), "/srv/numerova/papelera");
    EXPECT_EQ(catalog::folderOf(Home::Client, places), "/srv/numerova/7");
    EXPECT_EQ(catalog::folderOf(Home::FiscalYear, places), "/srv/numerova/7/2024");
    // A default Places has no root, so even the papelera folder comes out empty rather than a bare
    // "papelera".
    EXPECT_EQ(catalog::folderOf(Home::Papelera, catalog::Places{}), "");
    // A client or year not chosen yet names no folder, never "0" under the program folder.
    EXPECT_EQ(catalog::folderOf(Home::Client, catalog::places("/srv/numerova", 0, 2024)), "");
    EXPECT_EQ(catalog::folderOf(Home::FiscalYear, catalog::places("/srv/numerova", 7, 0)), "");
}

// tagsFor gives the tags a builder writes for a table, in its writing order. The same table can
// differ by builder: balance puts cuentames first for NewFiscalYear and IndexRebuild but last for
// YearSelection. An empty list means that builder makes no tags for the table.
TEST(Catalog, BuilderTagSets) {
    struct Case {
        Builder builder;
        const char* table;
        QStringList tags;
    };
    const Case cases[] = {
        {Builder::ProgramStart, "usuario", {"id", "codigo", "cuit"}},
        {Builder::ProgramStart, "config", {"ultcliente", "workstat"}},
        {Builder::ProgramStart, "localidades", {"provincia", "localidad", "codprovi", "codigopost"}},
        {Builder::ProgramStart, "periodo", {}},
        {Builder::NewFiscalYear, "balance", {"cuentames", "cuenta", "mes"}},
        {Builder::YearSelection, "balance", {"cuenta", "mes", "cuentames"}},
        {Builder::IndexRebuild, "balance", {"cuentames", "cuenta", "mes"}},
        {Builder::NewFiscalYear, "asimovim", {"iditem", "cuentafecha", "id", "item", "cuenta", "mayor"}},
        {Builder::YearSelection, "asimovim", {"iditem", "cuentafecha", "id", "cuenta", "item"}},
        {Builder::NewFiscalYear, "configen", {"ultidasi"}},
        {Builder::YearSelection, "configen", {"ultidasi", "ultnumasi"}},
        {Builder::YearSelection, "planctas", {"codigo", "alias", "indice"}},
        {Builder::ChartImport, "planctas", {"codigo", "alias"}},
        {Builder::ClientSelection, "periodo", {"periodo", "peractual"}},
        {Builder::IndexRebuild, "periodo", {"periodo", "peractual"}},
        {Builder::IndexRebuild, "papelera", {}},
        {Builder::IndexRebuild, "datos", {}},
        {Builder::NewFiscalYear, "_balance", {}},
        {Builder::YearSelection, "_balance", {}},
    };
    for (const Case& c : cases) {
        // The builder is traced as its integer value, since the enum has no printer here.
        SCOPED_TRACE(std::string(c.table) + " builder " + std::to_string(int(c.builder)));
        EXPECT_EQ(names(catalog::tagsFor(c.table, c.builder)), c.tags);
    }
    // Whatever the order, a tag always carries the catalogue's key expression.
    for (Builder b : {Builder::ProgramStart, Builder::IndexRebuild, Builder::NewFiscalYear,
                      Builder::YearSelection, Builder::ClientSelection, Builder::ChartImport}) {
        // indexJobs lists the files each builder indexes. Each job's home must be its table's
        // home, so its folder resolves the same way folderOf does for that table.
        for (const catalog::IndexJob& j : catalog::indexJobs(b)) {
            const catalog::Table& t = catalog::table(j.table);
            EXPECT_EQ(j.home, t.home);
            for (const catalog::Tag& tag : j.tags) {
                const catalog::Tag* own = t.tag(tag.name);
                // A tag missing from the table's catalogue entry is accepted only if it is exactly
                // ultnumasi over the field of that name. Any other extra tag, or a differing
                // expression, fails.
                if (own) {
                    EXPECT_EQ(tag.expression, own->expression);
                } else {
                    EXPECT_EQ(tag, (catalog::Tag{"ultnumasi", "ultnumasi"}));
                }
            }
        }
    }
}

TEST(Catalog, ProgramStartBuildsTheProgramFolderFilesInOrder) {
    QStringList files;
    // These Places carry only the root "P", so only Program and Papelera homes resolve to folders.
    // The expected order (usuario, indices, inditem, lastusu, config, papelera...) is the build
    // order, not the order of tables().
    for (const catalog::IndexJob& j : catalog::indexJobs(Builder::ProgramStart)) {
        const QString folder = catalog::folderOf(j.home, catalog::Places{"P", {}, {}});
        files << folder + "/" + j.file;
    }
    EXPECT_EQ(files, (QStringList{"P/usuario", "P/indices", "P/inditem", "P/lastusu", "P/config",
                                  "P/papelera/papelera", "P/codprovi", "P/localidades"}));

    // The rebuild skips datos and papelera, which match the empty tag sets expected for
    // IndexRebuild above, and runs the program tables before the client and fiscal-year ones.
    QStringList rebuilt;
    for (const catalog::IndexJob& j : catalog::indexJobs(Builder::IndexRebuild)) rebuilt << j.table;
    EXPECT_EQ(rebuilt, (QStringList{"config", "lastusu", "usuario", "indices", "inditem", "codprovi",
                                    "localidades", "periodo", "asientos", "asimovim", "asitipo",
                                    "balance", "configen", "movitipo", "planctas"}));
}
