/*
 * Builds the table catalogue once, the first time tables() is called, and answers every question
 * about it from that one vector. Field helpers fix each type's letter and width, make() fills in
 * record offsets, and buildCatalogue() lists program-folder, papelera, client and fiscal-year
 * tables in that order. Lookups by table, field or tag name ignore case. indexJobs() turns a
 * Builder into the index files it writes and their tags, and folderOf() with places() turns a
 * table's Home into an absolute folder.
 */
#include "catalog.h"

#include <QDir>

#include "engine/error.h"

namespace catalog {

const char* const kTemplateFolder = "0";
const char* const kChartFolder = "0/planctas";
const char* const kPapeleraFolder = "papelera";
const char* const kBackupFolder = "copias";
const char* const kImageFolder = "img";
const char* const kTranslationFolder = "translation";

namespace {

using engine::FieldDesc;
using engine::FieldList;

// Each helper sets type letter, width and decimals and leaves the offset at 0, for withOffsets()
// to fill in. D is always 8 wide and L always 1.
FieldDesc C(const char* name, int width) { return FieldDesc{name, 'C', width, 0, 0}; }
FieldDesc N(const char* name, int width, int decimals = 0) {
    return FieldDesc{name, 'N', width, decimals, 0};
}
FieldDesc D(const char* name) { return FieldDesc{name, 'D', 8, 0, 0}; }
FieldDesc L(const char* name) { return FieldDesc{name, 'L', 1, 0, 0}; }
// FoxPro 2 memo: the block number as ten ASCII digits.
FieldDesc M(const char* name) { return FieldDesc{name, 'M', 10, 0, 0}; }

// Widths shared by several tables, so that a value copied from one table to
// another (client fields into papelera, codes between chart, lines and totals)
// always fits.
constexpr int kId = 8;          // ids and counters
constexpr int kAmount = 18;     // amounts, with two decimals
constexpr int kCode = 15;       // dotted account code
constexpr int kProvince = 1;    // the province's letter in the postal code system

// Each offset is the sum of the widths before it, starting after the flag byte. For example,
// usuario gets ID at 1 (width 8), CODIGO at 9 (width 15) and NOMBRE at 24.
FieldList withOffsets(FieldList fields) {
    int offset = 1;  // byte 0 of a record is the deletion flag
    for (FieldDesc& f : fields) {
        f.offset = offset;
        offset += f.width;
    }
    return fields;
}

// The client fields from ID to USX, shared by usuario and papelera in this order.
FieldList clientFields() {
    // usuario and papelera append their own fields after these, so both tables share this prefix
    // at the same offsets.
    return {
        N("ID", kId),
        C("CODIGO", 15),
        C("NOMBRE", 80),
        C("DIRECCION", 80),
        C("CODPROVI", kProvince),
        C("LOCALIDAD", 50),
        N("CODPOST", 8),
        C("TELEFONO", 30),
        C("FAX", 30),
        C("EMAIL", 80),
        C("CONDIVA", 25),
        C("CUIT", 13),
        D("FECHAACT"),
        D("FECHAINI"),
        D("FECHAFIN"),
        C("IBNUMERO", 20),
        N("USX", 6),
    };
}

// Every table goes through here, so every catalogue table has its offsets filled. hasTemplate
// defaults to false, which keeps program-folder tables and papelera out of templateTables() and
// fiscalYearJobs().
Table make(const char* name, Home home, FieldList fields, TagList tags, bool hasTemplate = false) {
    return Table{name, home, withOffsets(std::move(fields)), std::move(tags), hasTemplate};
}

// Each tag is given as {name, key expression}, and a table's first tag is the one used by code
// that never selects a tag. The order of tables here is the order that tables() and tablesIn()
// report.
QVector<Table> buildCatalogue() {
    QVector<Table> t;

    // Program folder.
    FieldList usuario = clientFields();
    // These follow USX, so their offsets come after the shared client fields.
    usuario << L("LSINPUNTOS") << L("NUEVOASI");
    t << make("usuario", Home::Program, usuario,
              {{"id", "id"}, {"codigo", "codigo"}, {"cuit", "cuit"}});

    // The tokens are memos: an OAuth access token has no fixed length and
    // refresh tokens have grown over time.
    t << make("datos", Home::Program,
              {D("FECHACHECK"), D("ULTCOPIA"), N("TIPOHOJA", 1), M("TOKEN"), M("REFTOKEN"),
               C("PARENTID", 64), N("ULTINDICE", kId)},
              {});

    // A host name may be up to 64 characters.
    t << make("config", Home::Program, {C("WORKSTAT", 64), N("ULTCLIENTE", kId)},
              {{"ultcliente", "ultcliente"}, {"workstat", "workstat"}});

    t << make("lastusu", Home::Program, {N("ID", kId)}, {{"id", "id"}});

    t << make("indices", Home::Program, {N("ID", kId), C("NOMBRE", 20), L("MENSUAL")},
              {{"id", "id"}});

    // Published price indices carry up to six decimals.
    t << make("inditem", Home::Program, {N("ID", kId), D("FECHA"), N("VALOR", 18, 6)},
              {{"id", "id"}, {"idfecha", "hb_ntos(id) + dtos(fecha)"}});

    t << make("codprovi", Home::Program, {C("CPCODIGO", kProvince), C("CPNOMBRE", 40)},
              {{"cpcodigo", "cpcodigo"}, {"cpnombre", "cpnombre"}});

    t << make("localidades", Home::Program,
              {C("PROVINCIA", 40), C("LOCALIDAD", 50), C("CODPROVI", kProvince),
               N("CODIGOPOST", 4)},
              {{"provincia", "provincia"},
               {"localidad", "localidad"},
               {"codprovi", "codprovi"},
               {"codigopost", "codigopost"}});

    // Removed clients.
    FieldList papelera = clientFields();
    // papelera also has only the id tag, while usuario keeps codigo and cuit as well.
    papelera << D("FECHAELIMI") << C("HORAELIMI", 8);
    t << make("papelera", Home::Papelera, papelera, {{"id", "id"}});

    // Client folder.
    t << make("periodo", Home::Client,
              {N("PERIODO", 4), D("FECHAINI"), D("FECHAFIN"), L("PERACTUAL"), L("ABIERTO"),
               L("CERRADO"), L("MIGRADO"), N("IDAPERTURA", kId), N("IDASIINFLA", kId),
               N("IDCIERREP", kId), N("IDCIERRER", kId)},
              {{"periodo", "periodo"}, {"peractual", "peractual"}}, true);

    // Fiscal-year folder. Account names are typed up to 30 characters; the
    // field leaves room for names brought in by the migration.
    t << make("planctas", Home::FiscalYear,
              {C("CODIGO", kCode), C("DETALLE", 40), N("ALIAS", 3), N("NIVEL", 1),
               N("SUBCUENTAS", 9), N("INDICE1", kId)},
              {{"codigo", "codigo"}, {"alias", "alias"}, {"indice", "indice1"}}, true);

    // The catalogue gives configen only ultidasi. The ultnumasi tag exists only in the
    // YearSelection job built by fiscalYearJobs().
    t << make("configen", Home::FiscalYear,
              {N("ULTIDASI", kId), N("ULTNUMASI", 6), C("CTADESDE", kCode), C("CTAHASTA", kCode),
               C("CTARESUL", kCode), C("CTAAJUSTE", kCode)},
              {{"ultidasi", "ultidasi"}}, true);

    // fechanumero orders entries by date and then by number, with the number padded to its
    // six-digit width.
    t << make("asientos", Home::FiscalYear,
              {N("ID", kId), N("NUMERO", 6), D("FECHA"), C("DETALLE", 80), N("DEBE", kAmount, 2),
               N("HABER", kAmount, 2)},
              {{"id", "id"},
               {"numero", "numero"},
               {"fecha", "fecha"},
               {"fechanumero", "dtos(fecha) + Str(numero, 6)"}},
              true);

    // MOVIMIENTO is keyed by Str() without a width, which is ten characters.
    t << make("asimovim", Home::FiscalYear,
              {N("ID", kId), N("ITEM", 4), C("CUENTA", kCode), D("FECHA"), M("DETALLE"),
               N("IMPORTE", kAmount, 2), N("MOVIMIENTO", 10)},
              {{"iditem", "Str(id, 8) + Str(item, 4)"},
               {"cuentafecha", "cuenta + dtos(fecha)"},
               {"id", "id"},
               {"item", "item"},
               {"cuenta", "cuenta"},
               {"mayor", "Str(movimiento) + Str(item)"}},
              true);

    t << make("asitipo", Home::FiscalYear, {N("NUMERO", kId), C("DETALLE", 80)},
              {{"numero", "numero"}}, true);

    t << make("movitipo", Home::FiscalYear,
              {N("MOVIMIENTO", kId), N("ITEM", 4), C("CUENTA", kCode), M("DETALLE")},
              {{"item", "item"},
               {"movitem", "Str(movimiento, 8) + Str(item, 4)"},
               {"movimiento", "movimiento"},
               {"cuenta", "cuenta"}},
              true);

    // balance and _balance share one field list and one tag list, so a change here changes both.
    // Only the hasTemplate flag tells them apart.
    const FieldList balance = {C("CUENTA", kCode), N("MES", 4), N("DEBE", kAmount, 2),
                               N("HABER", kAmount, 2)};
    const TagList balanceTags = {
        {"cuentames", "cuenta+Str(mes,4)"}, {"cuenta", "cuenta"}, {"mes", "mes"}};
    t << make("balance", Home::FiscalYear, balance, balanceTags, true);
    // The copy of balance taken before the closing entries: a DBF and CDX copy,
    // never built from scratch.
    t << make("_balance", Home::FiscalYear, balance, balanceTags, false);
    return t;
}

// The result follows the order of names, not the catalogue's order, so a caller can choose which
// tag comes first. Every name must be a tag of the table.
TagList pick(const Table& table, const QStringList& names) {
    TagList out;
    for (const QString& n : names) {
        const Tag* tag = table.tag(n);
        Q_ASSERT(tag);
        out << *tag;
    }
    return out;
}

// The index file takes the table's own name, so its CDX sits beside the DBF. table() raises
// AppError for an unknown name.
IndexJob job(const QString& name, const TagList& tags) {
    const Table& t = table(name);
    return IndexJob{t.name, t.home, t.name, tags};
}

// This overload uses the catalogue's full tag list in catalogue order.
IndexJob job(const QString& name) { return job(name, table(name).tags); }

IndexJob jobWithTags(const QString& name, const QStringList& tagNames) {
    return job(name, pick(table(name), tagNames));
}

// Walks the fiscal-year tables in catalogue order. With selection false, each table gets its full
// tag list. With selection true, asimovim loses mayor, balance's tags are reordered so cuenta
// comes first, and configen gains ultnumasi.
QVector<IndexJob> fiscalYearJobs(bool selection) {
    QVector<IndexJob> jobs;
    for (const Table* t : tablesIn(Home::FiscalYear)) {
        if (!t->hasTemplate) continue;  // _balance is copied, not built
        if (!selection) {
            jobs << job(t->name);
        } else if (t->name == QLatin1String("asimovim")) {
            // Every asimovim tag except mayor, with iditem still first.
            jobs << jobWithTags(t->name, {"iditem", "cuentafecha", "id", "cuenta", "item"});
        } else if (t->name == QLatin1String("balance")) {
            // Puts cuenta first in place of cuentames.
            jobs << jobWithTags(t->name, {"cuenta", "mes", "cuentames"});
        } else if (t->name == QLatin1String("configen")) {
            // Here tags.first() is ultidasi, the only tag configen has in the catalogue.
            jobs << job(t->name, TagList{t->tags.first(), {"ultnumasi", "ultnumasi"}});
        } else {
            jobs << job(t->name);
        }
    }
    return jobs;
}

}  // namespace

// Linear search that returns the first field whose name matches, ignoring case.
const engine::FieldDesc* Table::field(const QString& fieldName) const {
    for (const engine::FieldDesc& f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// True for datos, asimovim and movitipo, the tables with an M field.
bool Table::hasMemo() const {
    for (const engine::FieldDesc& f : fields)
        if (f.type == 'M') return true;
    return false;
}

const Tag* Table::tag(const QString& tagName) const {
    for (const Tag& t : tags)
        if (t.name.compare(tagName, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// The function-local static is built on the first call, so nothing depends on the order in which
// other files start up. The vector is never changed afterwards, so the Table pointers and
// references handed out stay valid.
const QVector<Table>& tables() {
    static const QVector<Table> all = buildCatalogue();
    return all;
}

// The comparison is of whole names, so "planctas.dbf" or a path finds nothing.
const Table* find(const QString& name) {
    for (const Table& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

const Table& table(const QString& name) {
    const Table* t = find(name);
    if (!t)
        throw engine::AppError(engine::KindArgument, "CATALOG", 1, "Tabla desconocida: " + name,
                               name, "catalog::table");
    return *t;
}

// Keeps catalogue order, which is also the order within each folder.
QVector<const Table*> tablesIn(Home home) {
    QVector<const Table*> out;
    for (const Table& t : tables())
        if (t.home == home) out << &t;
    return out;
}

QStringList runtimeIcons() {
    return {"icon-flechita.png",  "icon-flechita2.png",         "icon-flechita3.png",
            "icon-flechita4.png", "icon-modificar-cliente.png", "icon-eliminar-cliente.png"};
}

// This gives periodo and every fiscal-year table except _balance.
QVector<const Table*> templateTables() {
    QVector<const Table*> out;
    for (const Table& t : tables())
        if (t.hasTemplate) out << &t;
    return out;
}

QVector<const Table*> chartTables() { return {&table("planctas"), &table("configen")}; }

// IndexRebuild lists program-folder tables, then periodo, then the seven fiscal-year tables
// alphabetically rather than in catalogue order, and leaves out papelera. No builder lists datos,
// which has no tags. ChartImport writes only codigo and alias for planctas, without the indice
// tag.
QVector<IndexJob> indexJobs(Builder builder) {
    switch (builder) {
    case Builder::ProgramStart:
        return {job("usuario"), job("indices"),  job("inditem"),  job("lastusu"),
                job("config"),  job("papelera"), job("codprovi"), job("localidades")};
    case Builder::IndexRebuild: {
        QVector<IndexJob> jobs = {job("config"),  job("lastusu"),  job("usuario"),
                                  job("indices"), job("inditem"),  job("codprovi"),
                                  job("localidades"), job("periodo")};
        for (const char* name :
             {"asientos", "asimovim", "asitipo", "balance", "configen", "movitipo", "planctas"})
            jobs << job(name);
        return jobs;
    }
    case Builder::NewFiscalYear:
        return fiscalYearJobs(false);
    case Builder::YearSelection:
        return fiscalYearJobs(true);
    case Builder::ClientSelection:
        return {job("periodo")};
    case Builder::ChartImport:
        return {jobWithTags("planctas", {"codigo", "alias"})};
    }
    // Reached only for a value outside the enum.
    return {};
}

// Builds the builder's whole job list and returns the tags of the first job for the table. For
// example, planctas under ChartImport gives codigo and alias, and datos gives an empty list under
// every builder.
TagList tagsFor(const QString& tableName, Builder builder) {
    for (const IndexJob& j : indexJobs(builder))
        if (j.table.compare(tableName, Qt::CaseInsensitive) == 0) return j.tags;
    return {};
}

// An empty program folder gives an empty papelera folder, rather than a path built on an empty
// base.
QString folderOf(Home home, const Places& places) {
    switch (home) {
    case Home::Program:
        return places.program;
    case Home::Papelera:
        return places.program.isEmpty() ? QString()
                                        : QDir(places.program).filePath(kPapeleraFolder);
    case Home::Client:
        return places.client;
    case Home::FiscalYear:
        return places.year;
    }
    return {};
}

// For example, program "/p" and client 12 give "/p/12".
QString clientFolder(const QString& program, int client) {
    if (client <= 0) return {};
    return QDir(program).filePath(QString::number(client));
}

// A year folder always sits under its client folder, so a client ID of 0 or less also empties it.
QString yearFolder(const QString& program, int client, int year) {
    if (client <= 0 || year <= 0) return {};
    return QDir(clientFolder(program, client)).filePath(QString::number(year));
}

// Each folder is left empty when its ID or year is 0 or less, which folderOf() then reports as not
// known.
Places places(const QString& program, int client, int year) {
    return Places{program, clientFolder(program, client), yearFolder(program, client, year)};
}

}  // namespace catalog
