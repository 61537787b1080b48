#include "indexbuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/cdx.h"
#include "engine/dbf.h"
#include "engine/fileio.h"
#include "engine/locks.h"
#include "engine/newfile.h"
#include "engine/patience.h"
#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"

namespace indexbuild {

namespace {

QVector<engine::TagDefinition> definitions(const catalog::TagList& tags) {
    QVector<engine::TagDefinition> out;
    for (const catalog::Tag& t : tags) out.push_back({t.name, t.expression});
    return out;
}

[[noreturn]] void failed(int subcode, const QString& what, const QString& path) {
    throw engine::AppError(engine::KindWrite, "INDEXBUILD", subcode, what, path, "buildIndex");
}

// Writes the index file of the table read through `fd` (open for writing: the
// header's structural-index flag is set once the file is in place) complete
// beside its final place and only then renames it over that place, so a failure at any point (an
// error, a killed process) leaves no half-built file that a later build would
// keep and no reader ever sees one. The caller holds the table exclusively.
void writeBeside(int fd, const QString& dbfPath, const catalog::TagList& tags,
                 const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    char prefix[engine::kDbfHeaderPrefix];
    qint64 got = engine::io::readAt(fd, prefix, sizeof prefix, 0, dbfPath, true);
    QByteArray headerBytes(qMax(engine::declaredHeaderLength(prefix, got, dbfPath),
                                engine::kDbfHeaderPrefix),
                           '\0');
    got = engine::io::readAt(fd, headerBytes.data(), headerBytes.size(), 0, dbfPath, true);
    const engine::DbfHeader header = engine::decodeDbfHeader(headerBytes.constData(), got, dbfPath);
    engine::checkDbfDataSize(header, engine::io::fileSize(fd, dbfPath), dbfPath);

    // Built whole under "<name>.new" in the folder held open and renamed over the
    // old file only then (newfile.h): a link or anything but a file under either
    // name stops the build, naming it.
    const QString name = QFileInfo(target).fileName();
    const engine::io::Folder held(folder);
    engine::io::NewFile fresh = engine::io::NewFile::createScratch(held, name + ".new");
    if (!fresh.isOpen())
        throw engine::AppError(engine::KindWrite, "INDEXBUILD", 2, fresh.failure(), target + ".new", "buildIndex",
                               fresh.error());
    {
        std::unique_ptr<engine::CdxFile> file = engine::CdxFile::create(fresh, target, header.fields);
        file->setSoleUser(true);
        QByteArray record(header.recordLength, '\0');
        file->createTags(definitions(tags), [&](const engine::RecordVisitor& visit) {
            for (quint32 r = 1; r <= header.recordCount; ++r) {
                engine::io::readAt(fd, record.data(), record.size(),
                                   off_t(header.headerLength) + off_t(r - 1) * header.recordLength,
                                   dbfPath);
                visit(r, record.constData());
            }
        });
        file->flush();
    }
    // A file of the same name in other letters would be found before ours; it goes
    // as a name (a link as a link).
    const QString existing = engine::io::findIgnoringCase(folder, name);
    if (!existing.isEmpty() && existing != target &&
        ::unlinkat(held.fd(), QFile::encodeName(QFileInfo(existing).fileName()).constData(), 0) != 0)
        failed(1, "Cannot remove the old index file", existing);
    QString why;
    if (!fresh.replace(name, &why))
        throw engine::AppError(engine::KindWrite, "INDEXBUILD", 2, why, target, "buildIndex", fresh.error());
    engine::writeStructuralIndexFlag(fd, true, dbfPath);
}

// Replace: the table is held as an exclusive open holds it (its open lock)
// from the first look to the end, but its index file is never opened: the
// rebuild exists for damaged files, and the table object refuses to open a
// table whose index cannot be read.
bool replaceIndex(const QString& dbfPath, const catalog::TagList& tags, Report* report) {
    const QFileInfo info(dbfPath);
    const QString folder = info.absolutePath();
    const QString target = QDir(folder).filePath(info.completeBaseName().toLower() + ".cdx");
    // Written only as itself: its header's flag is set at the end.
    const int fd = engine::io::openFile(dbfPath, O_RDWR | O_NOFOLLOW);
    if (fd < 0)
        throw engine::AppError(engine::KindOpen, "INDEXBUILD", 4,
                               QString("Cannot open table: ") + strerror(errno), dbfPath,
                               "buildIndex", errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // also releases the open lock
    } closer{fd};
    const bool granted = engine::guarded([&] {
        if (!engine::io::tryLock(fd, engine::io::LockKind::Exclusive, engine::kOpenLock, 1,
                                 dbfPath))
            throw engine::AppError(engine::KindOpen, "INDEXBUILD", 5,
                                   "Table in use by another workstation", dbfPath, "buildIndex",
                                   engine::OsSharingViolation, false, true);
    });
    if (!granted) {
        if (report) report->busy << target;
        return false;
    }
    writeBeside(fd, dbfPath, tags, target);
    if (report) report->built << target;
    return true;
}

}  // namespace

bool buildIndex(const QString& dbfPath, const catalog::TagList& tags, WhenPresent mode,
                Report* report) {
    const QFileInfo info(dbfPath);
    const QString folder = info.absolutePath();
    const QString base = info.completeBaseName();
    const QString cdxName = base.toLower() + ".cdx";
    QString existing = engine::io::findIgnoringCase(folder, cdxName);
    if (!existing.isEmpty() && mode == WhenPresent::Keep) {
        if (report) report->kept << existing;
        return true;
    }

    QString table = engine::io::findIgnoringCase(folder, info.fileName());
    if (table.isEmpty()) table = dbfPath;  // the open names what is missing
    if (mode == WhenPresent::Replace) {
        if (!QFileInfo::exists(table))
            throw engine::AppError(engine::KindOpen, "INDEXBUILD", 6, "Table not found", table,
                                   "buildIndex", ENOENT);
        return replaceIndex(table, tags, report);
    }
    // A refusal is, as a rule, another workstation building this very file: once
    // it is there it serves. A table still held when the patience runs out is
    // busy, and the caller tells the user.
    engine::Table t;
    engine::Patience paciencia = engine::lockPatience();
    while (!t.open(table, engine::OpenMode::Exclusive)) {
        existing = engine::io::findIgnoringCase(folder, cdxName);
        if (!existing.isEmpty()) {
            engine::setNetErr(false);
            if (report) report->kept << existing;
            return true;
        }
        if (!paciencia.pause()) {
            if (report) report->busy << QDir(folder).filePath(cdxName);
            return false;
        }
    }
    // Nobody else can open the table now. Look again: another workstation may
    // have built the file between the first look and the open.
    existing = engine::io::findIgnoringCase(folder, cdxName);
    if (existing.isEmpty()) {
        // Read through a descriptor of its own: the exclusive hold stays with t.
        const QString target = QDir(folder).filePath(cdxName);
        const int fd = engine::io::openFile(table, O_RDWR | O_NOFOLLOW);
        if (fd < 0)
            throw engine::AppError(engine::KindOpen, "INDEXBUILD", 4,
                                   QString("Cannot open table: ") + strerror(errno), table,
                                   "buildIndex", errno);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }  // t's lock is on another description
        } closer{fd};
        writeBeside(fd, table, tags, target);
        t.close();
        if (report) report->built << target;
        return true;
    }
    t.close();
    if (report) report->kept << existing;
    return true;
}

Report buildIndexes(const QVector<catalog::IndexJob>& jobs, const catalog::Places& places,
                    WhenPresent mode) {
    Report report;
    for (const catalog::IndexJob& job : jobs) {
        const QString folder = catalog::folderOf(job.home, places);
        if (folder.isEmpty())
            throw engine::AppError(engine::KindArgument, "INDEXBUILD", 3,
                                   "No folder given for " + job.table, job.table, "buildIndexes");
        buildIndex(QDir(folder).filePath(job.file + ".dbf"), job.tags, mode, &report);
    }
    if (!report.busy.isEmpty()) engine::setNetErr(true);
    return report;
}

Report addCatalogueTags(const QVector<catalog::IndexJob>& jobs, const catalog::Places& places) {
    Report report;
    for (const catalog::IndexJob& job : jobs) {
        const QString folder = catalog::folderOf(job.home, places);
        if (folder.isEmpty())
            throw engine::AppError(engine::KindArgument, "INDEXBUILD", 3,
                                   "No folder given for " + job.table, job.table, "addCatalogueTags");
        const QString index = engine::io::findIgnoringCase(folder, job.file.toLower() + ".cdx");
        const QString table = engine::io::findIgnoringCase(folder, job.file + ".dbf");
        if (index.isEmpty() || table.isEmpty()) continue;
        const auto lacking = [&](const engine::Table& t) {
            QVector<engine::TagDefinition> out;
            for (const catalog::Tag& tag : catalog::table(job.table).tags)
                if (!t.indexes() || !t.indexes()->findTag(tag.name)) out.push_back({tag.name, tag.expression});
            return out;
        };
        // A first look through a shared open, which keeps nobody out: nearly
        // always every tag is there, and the table is not held whole for nothing.
        // A file this open refuses (a build of a dead writer to complete) is
        // looked at through the exclusive open, which completes it.
        try {
            engine::Table look;
            if (!look.open(table, engine::OpenMode::ReadOnly)) continue;
            if (lacking(look).isEmpty()) continue;
        } catch (const engine::AppError&) {
        }
        engine::Table t;
        try {
            if (!t.open(table, engine::OpenMode::Exclusive)) {
                report.deferred << index;
                continue;
            }
        } catch (const engine::AppError&) {
            continue;
        }
        // Looked at again under the exclusive open, which lasts to the end of the
        // build: another workstation may have added the tags meanwhile.
        const QVector<engine::TagDefinition> missing = lacking(t);
        if (missing.isEmpty()) continue;
        try {
            t.createTags(missing);
        } catch (const engine::AppError& e) {
            // A table of another layout that cannot key the tag: its file serves
            // as it is, and the reorganisation, which builds every tag, says why.
            if (e.kind != engine::KindExpression && e.kind != engine::KindNoField) throw;
            continue;
        }
        t.close();
        report.built << index;
    }
    // A held table is no failure here: the flag its refused open set is not kept.
    engine::setNetErr(false);
    return report;
}

Report createProgramIndexes(const QString& programFolder) {
    return buildIndexes(catalog::indexJobs(catalog::Builder::ProgramStart),
                        catalog::Places{programFolder, {}, {}}, WhenPresent::Keep);
}

}  // namespace indexbuild
