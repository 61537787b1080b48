/*
 * Builds a throwaway program folder for tests and adds clients and fiscal years to it the way the
 * program records them. The constructor must run first: it copies the shipped folder into a
 * temporary directory and builds its indexes, and everything later appends to tables or copies
 * templates from that copy. addClient writes the usuario row, creates the client folder with its
 * periodo table and indexes, then calls addYear for each year. addYear appends the year's periodo
 * row, fills the year folder from the templates or the ready chart, and builds that year's
 * indexes, all at paths taken from catalog.
 */
#include "programfolder.h"

#include "catalog.h"
#include "dbserver.h"
#include "indexbuild.h"
#include "testsupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

// path_ is built from dir_, which is declared before it in the class and so is constructed first;
// swapping the two declarations would read an unbuilt temporary directory.
ProgramFolder::ProgramFolder() : path_(QDir(dir_.path()).filePath("programa")) {
    EXPECT_TRUE(dir_.isValid());
    EXPECT_TRUE(copyTree(shippedProgramFolder(), path_)) << "build the programa target first";
    indexbuild::createProgramIndexes(path_);
}

// This body runs before the member dir_ is destroyed, so the process leaves the folder before it
// is removed.
ProgramFolder::~ProgramFolder() { QDir::setCurrent(QDir::tempPath()); }

QString ProgramFolder::file(const QString& relative) const { return QDir(path_).filePath(relative); }

QString ProgramFolder::clientFolder(int id) const { return catalog::clientFolder(path_, id); }

QString ProgramFolder::yearFolder(int id, int year) const { return catalog::yearFolder(path_, id, year); }

QString ProgramFolder::template_(const QString& file) const {
    return QDir(path_).filePath(QString(catalog::kTemplateFolder) + "/" + file);
}

void ProgramFolder::addClient(int id, const QString& code, const QString& name, int mask,
                              const QVector<int>& years, bool readyChart) {
    {
        // Scoped and closed so the usuario table is released before the client's tables and
        // indexes are built.
        dbserver usuario(file("usuario"), file("usuario"));
        ASSERT_TRUE(usuario.Append());
        usuario.set("ID", qlonglong(id));
        usuario.set("CODIGO", code);
        usuario.set("NOMBRE", name);
        usuario.set("USX", qlonglong(mask));
        usuario.close();
    }
    const QString client = clientFolder(id);
    ASSERT_TRUE(QDir().mkpath(client));
    // Only periodo.dbf is copied; its index comes from the ClientSelection build that follows.
    ASSERT_TRUE(QFile::copy(template_("periodo.dbf"), QDir(client).filePath("periodo.dbf")));
    indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::ClientSelection), catalog::places(path_, id),
                             indexbuild::WhenPresent::Replace);
    // The chart is used only when the mask equals catalog::kChartMask; any other mask gets false
    // even when readyChart is true.
    for (int year : years) addYear(id, year, mask == catalog::kChartMask && readyChart);
}

void ProgramFolder::addYear(int id, int year, bool readyChart) {
    const QString client = clientFolder(id);
    {
        dbserver periodo(QDir(client).filePath("periodo"), QDir(client).filePath("periodo"));
        ASSERT_TRUE(periodo.Append());
        periodo.set("PERIODO", qlonglong(year));
        // The period spans the whole calendar year, e.g. 2024 gives 2024-01-01 to 2024-12-31.
        periodo.set("FECHAINI", QDate(year, 1, 1));
        periodo.set("FECHAFIN", QDate(year, 12, 31));
        periodo.close();
    }
    const QString folder = yearFolder(id, year);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const catalog::Table* t : catalog::templateTables()) {
        // Tables that live elsewhere, such as in the client or program folder, are skipped here.
        if (t->home != catalog::Home::FiscalYear) continue;
        // Only planctas and configen can come from the chart folder; every other table always
        // comes from the template.
        const bool fromChart = readyChart && (t->name == "planctas" || t->name == "configen");
        const QString source = fromChart ? file(QString(catalog::kChartFolder) + "/" + t->name + ".dbf")
                                         : template_(t->name + ".dbf");
        ASSERT_TRUE(QFile::copy(source, QDir(folder).filePath(t->name + ".dbf"))) << t->name.toStdString();
        // The .fpt memo file is always taken from the template, even when its .dbf came from the
        // chart folder.
        if (t->hasMemo()) {
            ASSERT_TRUE(QFile::copy(template_(t->name + ".fpt"), QDir(folder).filePath(t->name + ".fpt")));
        }
    }
    // Replace rebuilds any index already present, so a year re-added over an existing folder gets
    // fresh indexes.
    indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear), catalog::places(path_, id, year),
                             indexbuild::WhenPresent::Replace);
}

}  // namespace testsupport
