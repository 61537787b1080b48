/*
 * Rebuilds the tags of each table the catalogue lists for an index rebuild, in its order, inside
 * the folder each job's home resolves to.
 */
#include "reorganizar.h"

#include "catalog.h"
#include "indexbuild.h"

#include <QDir>
#include <QFileInfo>

namespace journal {

bool reorganizar(const QString& programa, const QString& cliente, const QString& anio, const Avance& avance) {
    const catalog::Places places{programa, cliente, anio};
    const auto jobs = catalog::indexJobs(catalog::Builder::IndexRebuild);
    qint64 hechas = 0;
    for (const catalog::IndexJob& job : jobs) {
        if (avance) avance(hechas++, qint64(jobs.size()));
        const QString folder = catalog::folderOf(job.home, places);
        if (folder.isEmpty()) continue;
        const QString dbf = QDir(folder).filePath(job.file + ".dbf");
        // Returns at the first table whose rebuild fails, so the closing progress call is skipped.
        if (!indexbuild::buildIndex(dbf, job.tags, indexbuild::WhenPresent::Replace)) return false;
    }
    if (avance) avance(hechas, hechas);
    return true;
}

}  // namespace journal
