#include "reorganizar.h"

#include "catalog.h"
#include "indexbuild.h"

#include <QDir>
#include <QFileInfo>

namespace journal {

bool reorganizar(const QString& programa, const QString& cliente, const QString& anio) {
    const catalog::Places places{programa, cliente, anio};
    for (const catalog::IndexJob& job : catalog::indexJobs(catalog::Builder::IndexRebuild)) {
        const QString folder = catalog::folderOf(job.home, places);
        if (folder.isEmpty()) continue;
        const QString dbf = QDir(folder).filePath(job.file + ".dbf");
        if (!indexbuild::buildIndex(dbf, job.tags, indexbuild::WhenPresent::Replace)) return false;
    }
    return true;
}

}  // namespace journal
