#include "dbserver.h"

#include <QFileInfo>
#include <QSet>
#include <vector>

#include "catalog.h"
#include "datautil.h"
#include "indexbuild.h"
#include "engine/fileio.h"
#include "engine/error.h"
#include "engine/field.h"
#include "engine/patience.h"
#include "engine/table.h"

using engine::AppError;
using engine::OpenMode;
using engine::Table;

namespace {

const char* const kSubsystem = "DBSERVER";

// Aliases of the tables open in this run, upper case, and the run-wide counter that
// tells apart two objects on tables of one name.
QSet<QString>& openAliases() {
    static QSet<QString> aliases;
    return aliases;
}
int g_aliasCounter = 0;

bool isZero(const QVariant& v) {
    if (!datautil::isNumber(v)) return false;
    if (v.userType() == qMetaTypeId<engine::Decimal>()) return v.value<engine::Decimal>().units == 0;
    return v.toDouble() == 0;
}

// The table's own index file (the CDX beside it) is missing or cannot be read.
// Its tags are the catalogue's, so it is derived data: rebuilt, never a reason
// for the program to end.
bool isOwnIndexFault(const AppError& e, const QString& table) {
    const QFileInfo index(e.fileName);
    if (index.suffix().compare(QLatin1String("cdx"), Qt::CaseInsensitive) != 0 &&
        !(e.kind == engine::KindOpen && index.suffix().isEmpty()))
        return false;
    if (index.completeBaseName().compare(QFileInfo(table).completeBaseName(), Qt::CaseInsensitive) != 0)
        return false;
    switch (e.kind) {
        case engine::KindOpen:     // not found
        case engine::KindRead:     // cut short
        case engine::KindCorrupt:  // bytes that are no index
            return true;
        default:
            return false;
    }
}

enum class Reconstruccion { Hecha, Reabrir, Rehusada };

// Rebuilds the index file with the catalogue's tags, which needs the table to
// itself. Another workstation that has it open is, as a rule, building that
// very file, which serves once it is there: while the patience lasts the open
// is tried again. After that the rebuild is a retryable error: Retry tries the
// open again (and the rebuild, when the file still does not serve), Ignore
// leaves this object without a table, as a refused open does.
Reconstruccion rebuildIndex(const QString& file, const catalog::Table& entry, engine::Patience& paciencia) {
    const QString dbf = engine::resolveTablePath(file);
    Reconstruccion r = Reconstruccion::Hecha;
    const bool done = engine::guarded([&] {
        if (r == Reconstruccion::Reabrir) return;  // the Retry of the error below
        if (indexbuild::buildIndex(dbf, entry.tags, indexbuild::WhenPresent::Replace)) return;
        r = Reconstruccion::Reabrir;
        if (paciencia.pause()) return;
        throw AppError(engine::KindOpen, kSubsystem, 1002,
                       "The index file is missing or damaged and cannot be rebuilt while "
                       "another workstation uses the table",
                       engine::io::sibling(dbf, ".cdx"), "use", 0, true, true);
    });
    if (done) return r;
    engine::setNetErr(true);
    return Reconstruccion::Rehusada;
}

}  // namespace

dbserver::dbserver(const QVariant& table, const QVariant& index, const QVariant& shared,
                   const QVariant& newArea, const QVariant& alias, const QVariant& driver,
                   const QVariant& readOnly, const QVariant& codePage) {
    init(table, index, shared, newArea, alias, driver, readOnly, codePage);
}

dbserver::~dbserver() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; close's own errors were the caller's to see.
    }
}

dbserver& dbserver::init(const QVariant& table, const QVariant& index, const QVariant& shared,
                         const QVariant& newArea, const QVariant& alias, const QVariant& driver,
                         const QVariant& readOnly, const QVariant& codePage) {
    if (table.isValid() && !table.toString().isEmpty())
        use(table, index, shared, newArea, alias, driver, readOnly, codePage);
    return *this;
}

dbserver& dbserver::use(const QVariant& tableArg, const QVariant& index, const QVariant& shared,
                        const QVariant& newArea, const QVariant& alias, const QVariant& driver,
                        const QVariant& readOnly, const QVariant& codePage) {
    close();
    if (shared.userType() == QMetaType::Bool) lShared = shared.toBool();
    if (newArea.isValid()) lnewarea = newArea.toBool();
    if (alias.isValid()) calias = alias.toString();
    if (driver.isValid()) cdriver = driver.toString();
    if (readOnly.isValid()) lReadonly = readOnly.toBool();
    if (codePage.isValid()) cCodePage = codePage.toString();

    const QString file = tableArg.toString();
    if (calias.isEmpty()) {
        ++g_aliasCounter;
        calias = QFileInfo(file).completeBaseName();
        if (openAliases().contains(calias.toUpper())) calias += QString::number(g_aliasCounter);
    }

    if (index.userType() == QMetaType::QStringList)
        acIndex = index.toStringList();
    else if (index.userType() == QMetaType::QString || index.userType() == QMetaType::QByteArray)
        acIndex = QStringList{index.toString()};
    else
        acIndex.clear();

    const OpenMode mode = lReadonly ? OpenMode::ReadOnly : lShared ? OpenMode::Shared : OpenMode::Exclusive;
    const catalog::Table* entry = catalog::find(QFileInfo(file).completeBaseName());
    if (entry && !entry->hasIndex()) entry = nullptr;
    // Another workstation holds a table exclusively for a moment (it builds an
    // index file): a shared open waits that out with the lock patience, and is
    // refused only when the table is held longer. An exclusive open is refused
    // at once: what keeps it out is, as a rule, others working in the table.
    engine::Patience paciencia = engine::lockPatience();
    for (bool rebuilt = false;;) {
        auto t = std::make_unique<Table>();
        engine::setNetErr(false);
        try {
            if (!t->open(file, mode)) {
                if (mode != OpenMode::Exclusive && paciencia.pause()) continue;
                return *this;  // refused: the network-error flag is set
            }
            for (const QString& name : acIndex) t->addIndex(name.trimmed());
        } catch (const AppError& e) {
            if (!entry || rebuilt || !isOwnIndexFault(e, file)) throw;
            t.reset();  // its open lock would keep the rebuild out
            switch (rebuildIndex(file, *entry, paciencia)) {
                case Reconstruccion::Hecha: rebuilt = true; break;
                case Reconstruccion::Reabrir: break;
                case Reconstruccion::Rehusada: return *this;
            }
            continue;
        }
        table_ = std::move(t);
        break;
    }
    registeredAlias_ = calias.toUpper();
    openAliases().insert(registeredAlias_);
    addSetGet();
    return *this;
}

dbserver& dbserver::addSetGet() {
    open("addSetGet");
    return *this;
}

bool dbserver::isOpen() const { return table_ && table_->isOpen(); }

Table& dbserver::open(const char* operation) const {
    if (!isOpen())
        throw AppError(engine::KindNotOpen, kSubsystem, 1001, "The table is not open",
                       QString(), operation, 0, true);
    return *table_;
}

namespace {
// 0 written into a text, memo, date or logical field is that type's blank.
QVariant comoSeEscribe(const engine::FieldDesc& f, const QVariant& value) {
    if (!isZero(value)) return value;
    switch (f.type) {
        case 'C':
        case 'M': return QString();
        case 'D': return QDate();
        case 'L': return false;
        default: return value;
    }
}
}  // namespace

bool dbserver::Append() { return open("Append").append(); }

bool dbserver::Append(const Campos& values) {
    Table& t = open("Append");
    return t.append(aCampos(values));
}
void dbserver::AppendFilas(const QVector<Campos>& filas) {
    Table& t = open("Append");
    QVector<QVector<QPair<int, QVariant>>> rows;
    rows.reserve(filas.size());
    // The rows of a block name the same fields as a rule: their places are looked
    // up again only when the names change.
    const Campos* nombrados = nullptr;
    QVector<int> lugares;
    for (const Campos& f : filas) {
        bool mismos = nombrados && nombrados->size() == f.size();
        for (int i = 0; mismos && i < f.size(); ++i) mismos = (*nombrados)[i].first == f[i].first;
        if (!mismos) {
            lugares.clear();
            for (const auto& v : f) lugares << t.fieldPos(v.first);
            nombrados = &f;
        }
        QVector<QPair<int, QVariant>> out;
        out.reserve(f.size());
        for (int i = 0; i < f.size(); ++i)
            if (const int pos = lugares[i]) out.append({pos, comoSeEscribe(t.fields()[pos - 1], f[i].second)});
        rows << out;
    }
    t.appendRows(rows);
}

bool dbserver::Bof() const { return open("Bof").bof(); }
bool dbserver::Eof() const { return open("Eof").eof(); }
void dbserver::clearFilter() { open("clearFilter").clearFilter(); }

void dbserver::close() {
    if (!table_) return;
    if (!registeredAlias_.isEmpty()) openAliases().remove(registeredAlias_);
    registeredAlias_.clear();
    std::unique_ptr<Table> t = std::move(table_);
    t->close();
}

dbserver::Campos dbserver::enBlanco() const {
    Table& t = open("enBlanco");
    Campos blank;
    for (int i = 1; i <= t.fieldCount(); ++i) blank.append({t.fieldName(i), 0});
    return blank;
}

dbserver& dbserver::delRec() {
    open("delRec");
    return fieldsPut(enBlanco());
}

QVariant dbserver::fieldget(int pos) const {
    Table& t = open("fieldget");
    if (pos < 1 || pos > t.fieldCount()) return QVariant();
    return t.value(pos);
}

QVariant dbserver::fieldget(const QString& name) const {
    Table& t = open("fieldget");
    return fieldget(t.fieldPos(name));
}

QVariant dbserver::fieldPut(int pos, const QVariant& value) {
    Table& t = open("fieldPut");
    if (pos < 1 || pos > t.fieldCount()) return QVariant();
    const QVariant written = comoSeEscribe(t.fields()[pos - 1], value);
    t.setValue(pos, written);
    return written;
}

QVector<QPair<int, QVariant>> dbserver::aCampos(const Campos& values) const {
    const Table& t = *table_;
    QVector<QPair<int, QVariant>> out;
    out.reserve(values.size());
    for (const auto& v : values) {
        const int pos = t.fieldPos(v.first);
        if (pos) out.append({pos, comoSeEscribe(t.fields()[pos - 1], v.second)});
    }
    return out;
}

dbserver& dbserver::fieldsPut(const Campos& values) {
    Table& t = open("fieldsPut");
    t.setValues(aCampos(values));
    return *this;
}

QVariant dbserver::fieldPut(const QString& name, const QVariant& value) {
    Table& t = open("fieldPut");
    return fieldPut(t.fieldPos(name), value);
}

void dbserver::goBottom() { open("goBottom").goBottom(); }
void dbserver::goTo(quint32 recno) { open("goTo").goTo(recno); }
void dbserver::goTop() { open("goTop").goTop(); }
bool dbserver::Lock() { return open("Lock").lockFile(); }
bool dbserver::RLock() { return open("RLock").lockRecord(); }

quint32 dbserver::RecCount() {
    Table& t = open("RecCount");
    const quint32 here = t.recNo();
    quint32 count = 0;
    for (t.goTop(); !t.eof(); t.skip()) ++count;
    t.goTo(here);
    return count;
}

quint32 dbserver::RecNo() const { return open("RecNo").recNo(); }

bool dbserver::seek(const QVariant& value, bool soft) { return open("seek").seek(value, soft); }

void dbserver::setfilter(Condition condition, const QString& text) {
    Table& t = open("setfilter");
    if (!condition) {
        t.clearFilter();
        return;
    }
    t.setFilter([this, condition](const Table&) { return condition(*this); }, text);
}

void dbserver::setOrder(const QString& tag) { open("setOrder").setOrderTag(tag); }

dbserver& dbserver::skip(int n) {
    open("skip").skip(n);
    return *this;
}

QDate dbserver::toQdate(int pos) const {
    Table& t = open("toQdate");
    if (pos < 1 || pos > t.fieldCount() || t.fields()[pos - 1].type != 'D') return QDate(2000, 1, 1);
    return t.value(pos).toDate();
}

void dbserver::unlock() { open("unlock").unlockAll(); }

dbserver& dbserver::vaciar() {
    Table& t = open("vaciar");
    // The records are listed first and blanked after: a blanked record moves in the
    // controlling order, and in an order where the blank key is not the lowest (a
    // number tag with negative keys) a walk that blanks as it goes would step over
    // records it never blanked.
    std::vector<quint32> records;
    for (t.goTop(); !t.eof(); t.skip()) records.push_back(t.recNo());
    for (quint32 r : records) {
        t.goTo(r);
        t.lockRecord();
        delRec();
    }
    t.goTo(t.recCount() + 1);
    return *this;
}
