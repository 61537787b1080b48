#include "conversion.h"

#include "campos.h"
#include "catalog.h"
#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/field.h"
#include "engine/fileio.h"
#include "engine/newfile.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "indexbuild.h"
#include "messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace conversion {

namespace {

const QString kTitle = QStringLiteral("Actualización de tablas");

// A conversion that cannot go on; the text is for the user.
struct Stop {
    QString message;
};

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The folder of a conversion, held open: every file of it is made, moved and
// removed through this descriptor (newfile.h), never by a path that a link put
// under one of its names would redirect.
engine::io::Folder held(const QString& folder) {
    engine::io::Folder f(folder);
    if (!f.isOpen())
        throw Stop{QStringLiteral("No se pudo abrir la carpeta %1: %2")
                       .arg(shown(folder), QString::fromLocal8Bit(strerror(f.error())))};
    return f;
}

// A name the conversion uses for its own files holds something it did not make.
[[noreturn]] void notOurs(const engine::io::Folder& folder, const QString& name) {
    throw Stop{QStringLiteral("No se pudo actualizar la tabla: %1 no es un archivo común (un enlace, una "
                              "carpeta u otra cosa puesta en su lugar), y no se usa.\nLas tablas no se "
                              "actualizaron: quítelo y vuelva a iniciar el programa.")
                   .arg(shown(folder.pathOf(name)))};
}

// Removes `name` from the folder as a name when it is a regular file; true when
// nothing is left under it. A link, FIFO or folder there is left as it is.
bool removeRegular(const engine::io::Folder& folder, const QString& name) {
    const engine::io::NameKind kind = folder.kindOf(name);
    if (kind == engine::io::NameKind::Missing) return true;
    if (kind != engine::io::NameKind::Regular) return false;
    return ::unlinkat(folder.fd(), QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

// Every regular file in the folder named `name` in another case than `name` itself.
void removeOtherCases(const engine::io::Folder& folder, const QString& name) {
    QDir dir(folder.path());
    const QString wanted = name.toLower();
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.toLower() == wanted && entry != name) removeRegular(folder, entry);
}

// The name, in the folder, of the file findIgnoringCase finds for `name`; `name`
// itself when there is none.
QString presentName(const engine::io::Folder& folder, const QString& name) {
    const QString found = engine::io::findIgnoringCase(folder.path(), name);
    return found.isEmpty() ? name : QFileInfo(found).fileName();
}

bool isNumber(const QVariant& v) {
    const int t = v.userType();
    return t == qMetaTypeId<engine::Decimal>() || t == QMetaType::LongLong || t == QMetaType::Int;
}

engine::Decimal asDecimal(const QVariant& v) {
    if (v.userType() == qMetaTypeId<engine::Decimal>()) return v.value<engine::Decimal>();
    return engine::Decimal{v.toLongLong(), 0};
}

// The form in which values of two different field types are compared: numbers
// as their plain text, dates as YYYYMMDD, logicals as T/F, texts without the
// blanks that pad them to their width.
QString comparable(const QVariant& v) {
    if (isNumber(v)) return asDecimal(v).toString();
    if (v.userType() == QMetaType::QDate) {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    if (v.userType() == QMetaType::Bool) return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    QString s = v.toString();
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

bool sameValue(const QVariant& before, const QVariant& after) {
    if (isNumber(before) && isNumber(after)) return asDecimal(before) == asDecimal(after);
    return comparable(before) == comparable(after);
}

// One table to convert: `table` in `folder`. The new table is built in a private
// folder of the user's and copied beside the old one under scratch names; a marker
// file says the scratch files are complete, so a swap cut short is finished rather
// than thrown away.
struct Target {
    QString folder;  // absolute
    QString table;   // lower-case name without extension

    QString file(const char* ext) const { return QDir(folder).filePath(table + QLatin1String(ext)); }
    QString name(const char* ext) const { return table + QLatin1String(ext); }
    QString scratchName(const char* ext) const { return table + "_conv" + ext; }
    QString markerName() const { return scratchName(".listo"); }
};

const char* const kParts[] = {".fpt", ".cdx", ".dbf"};  // swap order: the table last

// Scratch files of a run cut short go; anything but a regular file under one of
// their names stops the conversion, told.
void removeScratch(const Target& t, const engine::io::Folder& folder) {
    for (const char* ext : kParts)
        if (!removeRegular(folder, t.scratchName(ext))) notOurs(folder, t.scratchName(ext));
    if (!removeRegular(folder, t.markerName())) notOurs(folder, t.markerName());
}

// The marker's list of parts, read through the folder: only from a regular file
// (a link under its name is not followed, a FIFO does not block), and no more
// than a list of parts can hold.
QStringList markerParts(const engine::io::Folder& folder, const Target& t) {
    int fd;
    do fd = ::openat(folder.fd(), QFile::encodeName(t.markerName()).constData(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return {};
    struct stat st {};
    char bytes[64];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::pread(fd, bytes, sizeof bytes, 0);
    ::close(fd);
    if (n <= 0) return {};
    return QString::fromLatin1(bytes, int(n)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Puts a scratch file in place of the table's file of its kind (its mode that of
// the file it replaces, found whatever its case): only that very file, and only
// over a regular file or nothing.
void placePart(const Target& t, const engine::io::Folder& folder, engine::io::NewFile& part, const char* ext) {
    QString why;
    if (!part.replace(t.name(ext), presentName(folder, t.name(ext)), &why))
        throw Stop{why + QStringLiteral("\nLa actualización de las tablas se completará en el próximo inicio.")};
}

// Once the scratch files named in the marker are in place (memo and index first,
// the table last): removes the table's old files of the kinds the new table does
// not have, as an old memo or index file would not fit it, and names of its files
// in other cases.
void tidyAfterSwap(const Target& t, const engine::io::Folder& folder, const QStringList& parts) {
    for (const char* ext : kParts) {
        if (parts.contains(QLatin1String(ext)))
            removeOtherCases(folder, t.name(ext));
        else
            removeRegular(folder, presentName(folder, t.name(ext)));
    }
}

void settleLeftovers(const Target& t);

QString heldMessage(const QString& path) {
    return QStringLiteral(
               "La tabla %1 está abierta en otra estación de trabajo.\n"
               "Las tablas no se actualizaron: cierre el programa en las demás estaciones "
               "y vuelva a iniciarlo.")
        .arg(shown(path));
}

// Copies every record of `from` into the empty table `to`, each at its own record
// number, and checks every shared field against its source.
void copyRecords(engine::Table& from, engine::Table& to, const QString& oldPath) {
    QVector<QPair<int, int>> pairs;  // (source position, target position)
    for (int i = 1; i <= to.fieldCount(); ++i) {
        const int sp = from.fieldPos(to.fieldName(i));
        if (sp) pairs.append({sp, i});
    }
    const quint32 count = from.recCount();
    for (quint32 recno = 1; recno <= count; ++recno) {
        from.goTo(recno);
        if (!to.append())
            throw Stop{QStringLiteral("No se pudo agregar el registro %1 a la tabla nueva de %2.")
                           .arg(recno)
                           .arg(shown(oldPath))};
        for (const auto& p : pairs) {
            const QVariant value = from.value(p.first);
            try {
                to.setValue(p.second, value);
            } catch (const engine::AppError&) {
                // Reported below as a value that does not survive.
            }
            if (!sameValue(value, to.value(p.second)))
                throw Stop{QStringLiteral("El campo %1 del registro %2 de %3 no cabe en el formato "
                                          "nuevo (%4).\nLas tablas no se actualizaron.")
                               .arg(to.fieldName(p.second))
                               .arg(recno)
                               .arg(shown(oldPath), comparable(value))};
        }
    }
}

// The tags a converted table's new index file gets: the catalogue's for the
// table (periodo with the client-selection set, as every client's periodo.cdx is
// built), or, for a table the catalogue does not know, the tags of its old index
// file. The old file itself is not kept: a widened key field makes every key of it
// the wrong length.
QVector<engine::TagDefinition> tagsOf(const Target& t, engine::Table& old) {
    QVector<engine::TagDefinition> defs;
    if (const catalog::Table* known = catalog::find(t.table)) {
        const catalog::TagList tags = t.table == QLatin1String("periodo")
                                          ? catalog::tagsFor(t.table, catalog::Builder::ClientSelection)
                                          : known->tags;
        for (const catalog::Tag& tag : tags) defs.append({tag.name, tag.expression});
        return defs;
    }
    if (old.isOpen() && old.indexes() != nullptr && old.indexes()->fileCount() > 0) {
        engine::CdxFile* file = old.indexes()->file(0);
        for (int i = 0; i < file->tagCount(); ++i)
            defs.append({file->tagAt(i)->name().toLower(), file->tagAt(i)->expressionText()});
    }
    return defs;
}

enum class Pass { Check, Write };

// Copies the file `from` (in the private folder) into `to` through their
// descriptors.
void copyInto(const QString& from, engine::io::NewFile& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Stop{QStringLiteral("No se pudo leer %1.").arg(shown(from))};
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty()) break;
        if (!to.write(chunk))
            throw Stop{QStringLiteral("No se pudo grabar %1: %2")
                           .arg(shown(to.path()), QString::fromLocal8Bit(strerror(to.error())))};
    }
    if (in.error() != QFileDevice::NoError) throw Stop{QStringLiteral("No se pudo leer %1.").arg(shown(from))};
}

// Converts one target. The Check pass builds the new table and throws it away;
// the Write pass puts it in place of the table. False when the folder lacks the
// table and `createWhenMissing` is false.
bool convertTarget(const Target& t, const engine::FieldList& layout, Pass pass,
                   bool createWhenMissing) {
    settleLeftovers(t);
    const QString oldPath = engine::io::findIgnoringCase(t.folder, t.table + ".dbf");
    if (oldPath.isEmpty() && !createWhenMissing) return false;

    // Held from the copy to the swap, so no other workstation writes in between.
    engine::Table old;
    if (!oldPath.isEmpty()) {
        engine::setNetErr(false);
        if (!old.open(oldPath, engine::OpenMode::Exclusive)) throw Stop{heldMessage(oldPath)};
    }
    const engine::io::Folder folder = held(t.folder);
    removeScratch(t, folder);
    // The new table is built, by the engine's names, in a folder only this user
    // can enter; the shared folder receives copies made through descriptors.
    QTemporaryDir built(QDir(QDir::tempPath()).filePath(QStringLiteral("numerova-conv-XXXXXX")));
    if (!built.isValid())
        throw Stop{QStringLiteral("No se pudo crear una carpeta temporal en %1.").arg(shown(QDir::tempPath()))};
    const QString builtDbf = built.filePath(t.name(".dbf"));
    {
        engine::Table::create(builtDbf, layout);
        engine::Table fresh;
        fresh.open(builtDbf, engine::OpenMode::Exclusive);
        if (old.isOpen()) copyRecords(old, fresh, oldPath);
        const QVector<engine::TagDefinition> tags = tagsOf(t, old);
        if (!tags.isEmpty()) fresh.createTags(tags);
        fresh.close();
    }
    if (pass == Pass::Check) return true;

    // The scratch files, each made under its free name, written, given the mode of
    // the file it will replace and on the disk before the marker says they are
    // complete: a power loss never leaves a table name over an empty file.
    QStringList parts;
    std::vector<std::pair<const char*, engine::io::NewFile>> made;
    for (const char* ext : kParts) {
        const QString from = built.filePath(t.name(ext));
        if (!QFileInfo::exists(from)) continue;
        engine::io::NewFile part = engine::io::NewFile::create(folder, t.scratchName(ext));
        if (!part.isOpen()) {
            throw Stop{part.failure()};
        }
        copyInto(from, part);
        part.takeModeOf(presentName(folder, t.name(ext)));
        QString why;
        if (!part.keep(&why)) throw Stop{why};
        parts << QLatin1String(ext);
        made.emplace_back(ext, std::move(part));
    }
    engine::io::NewFile marker = engine::io::NewFile::create(folder, t.markerName());
    if (!marker.isOpen()) {
        throw Stop{marker.failure()};
    }
    QString why;
    if (!marker.write(parts.join(QLatin1Char(' ')).toLatin1()) || !marker.keep(&why))
        throw Stop{why.isEmpty() ? QStringLiteral("No se pudo escribir en %1.").arg(shown(t.folder)) : why};
    for (auto& m : made) placePart(t, folder, m.second, m.first);
    tidyAfterSwap(t, folder, parts);
    marker.discard();
    old.close();
    return true;
}

// Leftovers of a run cut short: a swap under way (the marker is there) is
// finished, with the table held exclusively as in every swap; an unfinished copy
// is thrown away. The table is always a part and is listed last, so a marker
// without ".dbf" was cut while being written, before any swap began: taking it
// at its word would remove the old table's files as kinds the new one lacks.
// The scratch files are those an earlier run made: each is taken only while it is
// a regular file with one name.
void settleLeftovers(const Target& t) {
    if (!QFileInfo(t.folder).isDir()) return;  // no folder, nothing left in it (the table is missing)
    const engine::io::Folder folder = held(t.folder);
    const engine::io::NameKind markerKind = folder.kindOf(t.markerName());
    if (markerKind != engine::io::NameKind::Missing && markerKind != engine::io::NameKind::Regular)
        notOurs(folder, t.markerName());
    const QStringList parts = markerParts(folder, t);
    if (!parts.contains(QLatin1String(".dbf"))) {
        removeScratch(t, folder);
        return;
    }
    engine::Table old;
    const QString oldPath = engine::io::findIgnoringCase(t.folder, t.table + ".dbf");
    if (!oldPath.isEmpty()) {
        engine::setNetErr(false);
        if (!old.open(oldPath, engine::OpenMode::Exclusive)) throw Stop{heldMessage(oldPath)};
    }
    for (const char* ext : kParts) {
        if (!parts.contains(QLatin1String(ext))) continue;
        const engine::io::NameKind kind = folder.kindOf(t.scratchName(ext));
        if (kind == engine::io::NameKind::Missing) continue;  // already in place
        engine::io::NewFile part = engine::io::NewFile::adopt(folder, t.scratchName(ext));
        if (!part.isOpen()) notOurs(folder, t.scratchName(ext));
        placePart(t, folder, part, ext);
    }
    tidyAfterSwap(t, folder, parts);
    if (!removeRegular(folder, t.markerName())) notOurs(folder, t.markerName());
}

QString lowerName(const QString& table) { return table.trimmed().toLower(); }

// The template's files go as names, through the folder held open.
void removeTemplate(const QString& templatePath) {
    const QFileInfo fi(templatePath);
    const engine::io::Folder folder = held(fi.absolutePath());
    for (const char* ext : kParts)
        removeRegular(folder, presentName(folder, fi.completeBaseName() + ext));
}

// Each client's periodo.cdx, built anew with the client-selection tags (beside
// the old file, then put in its place). The Check pass only makes sure no other
// workstation holds a periodo, so a busy one stops the conversion before anything
// was written.
void rebuildPeriodoIndexes(const QStringList& periodos, Pass pass) {
    for (const QString& dbf : periodos) {
        if (pass == Pass::Check) {
            engine::Table t;
            engine::setNetErr(false);
            if (!t.open(dbf, engine::OpenMode::Exclusive)) throw Stop{heldMessage(dbf)};
            continue;
        }
        if (!indexbuild::buildIndex(dbf, catalog::tagsFor(QStringLiteral("periodo"), catalog::Builder::ClientSelection),
                                    indexbuild::WhenPresent::Replace))
            throw Stop{heldMessage(dbf)};
    }
}

// Checks every target, then converts them, then removes the template. The
// template is held exclusively throughout, so two workstations starting at once
// never convert the same tables together. `periodos` are client tables whose
// index files are rebuilt along (the conversion of every fiscal year's table).
Result convertAll(const QString& templatePath, const QVector<Target>& targets, bool createWhenMissing,
                  const QStringList& periodos = {}) {
    Result r;
    r.templateFound = true;
    try {
        engine::Table tpl;
        engine::setNetErr(false);
        if (!tpl.open(templatePath, engine::OpenMode::Exclusive)) throw Stop{heldMessage(templatePath)};
        const engine::FieldList layout = tpl.fields();
        for (const Target& t : targets) convertTarget(t, layout, Pass::Check, createWhenMissing);
        rebuildPeriodoIndexes(periodos, Pass::Check);
        for (const Target& t : targets) {
            if (convertTarget(t, layout, Pass::Write, createWhenMissing))
                r.converted << t.file(".dbf");
            else
                r.missing << t.folder;
        }
        rebuildPeriodoIndexes(periodos, Pass::Write);
        removeTemplate(templatePath);
        tpl.close();
    } catch (const Stop& s) {
        r.error = s.message;
    } catch (const engine::AppError& e) {
        r.error = QStringLiteral("No se pudieron actualizar las tablas: %1 %2\n"
                                   "Las tablas que faltaban quedan como estaban.")
                        .arg(e.description, shown(e.fileName));
    }
    if (!r.error.isEmpty()) {
        messages::alerta(r.error, kTitle);
        return r;
    }
    r.completed = true;
    return r;
}

// The whole-number values > 0 of a numeric field over a table's rows: client ids,
// fiscal years. Anything else names no folder and is passed over.
QVector<qlonglong> positiveValues(const QString& tablePath, const QString& field) {
    QVector<qlonglong> values;
    engine::Table t;
    engine::setNetErr(false);
    if (!t.open(tablePath, engine::OpenMode::ReadOnly)) throw Stop{heldMessage(tablePath)};
    const int pos = t.fieldPos(field);
    if (pos == 0) return values;
    for (t.goTop(); !t.eof(); t.skip()) {
        const QVariant v = t.value(pos);
        if (!isNumber(v)) continue;
        const engine::Decimal d = asDecimal(v);
        if (d.rescaled(0) != d) continue;
        if (d.rescaled(0).units > 0) values << d.rescaled(0).units;
    }
    return values;
}

QVector<qlonglong> clientIds(const QString& programFolder) {
    const QString usuario = engine::io::findIgnoringCase(programFolder, QStringLiteral("usuario.dbf"));
    if (usuario.isEmpty()) return {};
    return positiveValues(usuario, campos::usuario::ID);
}

QString templatePathIn(const QString& programFolder, const QString& table) {
    return engine::io::findIgnoringCase(programFolder, templateName(table) + QStringLiteral(".dbf"));
}

Result stopped(const QString& message) {
    Result r;
    r.templateFound = true;
    r.error = message;
    messages::alerta(message, kTitle);
    return r;
}

QString absoluteFolder(const QString& programFolder) {
    return QDir(programFolder).absolutePath();
}

}  // namespace

QString templateName(const QString& table) { return QStringLiteral("_") + lowerName(table).mid(1); }

Result ACTUBASE(const QString& table, int /*mode*/, const QString& subFolder,
                const QString& programFolder) {
    const QString tpl = templatePathIn(programFolder, table);
    if (tpl.isEmpty()) return {};
    const QString folder = QDir::cleanPath(QDir(absoluteFolder(programFolder)).filePath(subFolder));
    return convertAll(tpl, {Target{folder, lowerName(table)}}, true);
}

Result ACTUCLIENTES(const QString& table, const QString& programFolder) {
    const QString tpl = templatePathIn(programFolder, table);
    if (tpl.isEmpty()) return {};
    const QDir program(absoluteFolder(programFolder));
    QVector<Target> targets;
    try {
        for (qlonglong id : clientIds(program.path()))
            targets << Target{catalog::clientFolder(program.path(), int(id)), lowerName(table)};
    } catch (const Stop& s) {
        return stopped(s.message);
    } catch (const engine::AppError& e) {
        return stopped(e.description + QStringLiteral(": ") + shown(e.fileName));
    }
    return convertAll(tpl, targets, false);
}

Result ACTUTODOS(const QString& table, const QString& programFolder) {
    const QString tpl = templatePathIn(programFolder, table);
    if (tpl.isEmpty()) return {};
    const QDir program(absoluteFolder(programFolder));
    QVector<Target> targets;
    QStringList periodos;
    try {
        for (qlonglong id : clientIds(program.path())) {
            const QDir client(catalog::clientFolder(program.path(), int(id)));
            const QString periodo = engine::io::findIgnoringCase(client.path(), QStringLiteral("periodo.dbf"));
            if (periodo.isEmpty()) continue;
            periodos << periodo;
            for (qlonglong year : positiveValues(periodo, campos::periodo::PERIODO))
                targets << Target{catalog::yearFolder(program.path(), int(id), int(year)), lowerName(table)};
        }
    } catch (const Stop& s) {
        return stopped(s.message);
    } catch (const engine::AppError& e) {
        return stopped(e.description + QStringLiteral(": ") + shown(e.fileName));
    }
    return convertAll(tpl, targets, false, periodos);
}

bool runStartupConversions(const QString& programFolder, const Backup& backupFirst) {
    bool templates = false;
    for (const char* table : {"usuario", "datos", "configen", "periodo"})
        templates = templates || !templatePathIn(programFolder, QLatin1String(table)).isEmpty();
    if (templates && backupFirst) {
        const QString failed = backupFirst();
        if (!failed.isEmpty()) {
            stopped(QStringLiteral("No se pudo hacer la copia de seguridad previa a la actualización de "
                                   "las tablas: %1\nLas tablas no se actualizaron.")
                        .arg(failed));
            return false;
        }
    }
    if (!ACTUBASE(QStringLiteral("usuario"), 2, QString(), programFolder).error.isEmpty()) return false;
    if (!ACTUBASE(QStringLiteral("datos"), 2, QString(), programFolder).error.isEmpty()) return false;
    if (!ACTUTODOS(QStringLiteral("configen"), programFolder).error.isEmpty()) return false;
    return ACTUCLIENTES(QStringLiteral("periodo"), programFolder).completed;
}

}  // namespace conversion
