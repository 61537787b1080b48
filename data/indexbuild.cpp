#include "indexbuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/table.h"

namespace indexbuild {

namespace {

// The file `name` in `folder`, matched without regard to case; empty when absent.
QString findIgnoringCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (dir.exists(name)) return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

QVector<engine::TagDefinition> definitions(const catalog::TagList& tags) {
    QVector<engine::TagDefinition> out;
    for (const catalog::Tag& t : tags) out.push_back({t.name, t.expression});
    return out;
}

[[noreturn]] void failed(int subcode, const QString& what, const QString& path) {
    throw engine::AppError(engine::KindWrite, "INDEXBUILD", subcode, what, path, "buildIndex");
}

}  // namespace

bool buildIndex(const QString& dbfPath, const catalog::TagList& tags, WhenPresent mode,
                Report* report) {
    const QFileInfo info(dbfPath);
    const QString folder = info.absolutePath();
    const QString base = info.completeBaseName();
    const QString cdxName = base.toLower() + ".cdx";
    QString existing = findIgnoringCase(folder, cdxName);
    if (!existing.isEmpty() && mode == WhenPresent::Keep) {
        if (report) report->kept << existing;
        return true;
    }

    QString table = findIgnoringCase(folder, info.fileName());
    if (table.isEmpty()) table = dbfPath;  // the open names what is missing
    engine::Table t;
    if (!t.open(table, engine::OpenMode::Exclusive)) {
        if (report) report->busy << QDir(folder).filePath(cdxName);
        return false;
    }
    // Nobody else can open the table now. Look again: another workstation may
    // have built the file between the first look and the open.
    existing = findIgnoringCase(folder, cdxName);
    if (existing.isEmpty()) {
        t.createTags(definitions(tags));
        t.close();
        if (report) report->built << QDir(folder).filePath(cdxName);
        return true;
    }
    if (mode == WhenPresent::Keep) {
        t.close();
        if (report) report->kept << existing;
        return true;
    }

    // Replace: the new file is written complete beside the old one and only then
    // renamed over it, all under the one exclusive open, so a failure at any
    // point leaves the old index in place and no reader sees a half-built one.
    const QString fresh = QDir(folder).filePath(base.toLower() + ".cdx.new");
    QFile::remove(fresh);
    {
        std::unique_ptr<engine::CdxFile> file = engine::CdxFile::create(fresh, t.fields());
        file->setSoleUser(true);
        const quint32 count = t.recCount();
        file->createTags(definitions(tags), [&](const engine::RecordVisitor& visit) {
            for (quint32 r = 1; r <= count; ++r) {
                t.goTo(r);
                visit(r, t.recordBytes().constData());
            }
        });
        file->flush();
    }
    if (existing != QDir(folder).filePath(cdxName) && !QFile::remove(existing))
        failed(1, "Cannot remove the old index file", existing);
    if (::rename(QFile::encodeName(fresh).constData(),
                 QFile::encodeName(QDir(folder).filePath(cdxName)).constData()) != 0)
        failed(2, "Cannot put the rebuilt index file in place", fresh);
    t.close();
    if (report) report->built << QDir(folder).filePath(cdxName);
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

Report createProgramIndexes(const QString& programFolder) {
    return buildIndexes(catalog::indexJobs(catalog::Builder::ProgramStart),
                        catalog::Places{programFolder, {}, {}}, WhenPresent::Keep);
}

}  // namespace indexbuild
