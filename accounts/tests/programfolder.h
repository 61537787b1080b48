// A program folder for the chart's tests: a copy of the shipped one (with the
// ready-made chart for mask 111220) in a temporary folder, with clients and
// fiscal years made as the program makes them: a usuario row, the client's
// periodo, and each year's folder filled from the templates in "0" and, for a
// client of mask 111220, from the ready-made chart.
#pragma once

#include "catalog.h"
#include "dbserver.h"
#include "engine/table.h"
#include "indexbuild.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testfolder {

inline void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir()) QDir().mkpath(target);
        else ASSERT_TRUE(QFile::copy(path, target)) << target.toStdString();
    }
}

class ProgramFolder {
public:
    ProgramFolder() {
        EXPECT_TRUE(dir_.isValid());
        copyTree(QStringLiteral(NUMEROVA_PROGRAM_FOLDER), path());
        indexbuild::createProgramIndexes(path());
    }

    QString path() const { return dir_.path(); }
    QString clientFolder(int id) const { return QDir(path()).filePath(QString::number(id)); }
    QString yearFolder(int id, int year) const {
        return QDir(clientFolder(id)).filePath(QString::number(year));
    }

    // A client with its fiscal years. A client of mask 111220 starts every year
    // with the ready-made chart; any other with the empty template.
    void addClient(int id, const QString& code, const QString& name, int mask, const QVector<int>& years,
                   bool readyChart = true) {
        {
            dbserver usuario(QDir(path()).filePath("usuario"), QDir(path()).filePath("usuario"));
            ASSERT_TRUE(usuario.Append());
            usuario.set("ID", qlonglong(id));
            usuario.set("CODIGO", code);
            usuario.set("NOMBRE", name);
            usuario.set("USX", qlonglong(mask));
            usuario.close();
        }
        const QString client = clientFolder(id);
        ASSERT_TRUE(QDir().mkpath(client));
        ASSERT_TRUE(QFile::copy(template_("periodo.dbf"), QDir(client).filePath("periodo.dbf")));
        catalog::Places places{path(), client, QString()};
        indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::ClientSelection), places,
                                 indexbuild::WhenPresent::Replace);
        for (int year : years) addYear(id, year, mask == catalog::kChartMask && readyChart);
    }

    void addYear(int id, int year, bool readyChart) {
        const QString client = clientFolder(id);
        {
            dbserver periodo(QDir(client).filePath("periodo"), QDir(client).filePath("periodo"));
            ASSERT_TRUE(periodo.Append());
            periodo.set("PERIODO", qlonglong(year));
            periodo.set("FECHAINI", QDate(year, 1, 1));
            periodo.set("FECHAFIN", QDate(year, 12, 31));
            periodo.close();
        }
        const QString folder = yearFolder(id, year);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const catalog::Table* t : catalog::templateTables()) {
            if (t->home != catalog::Home::FiscalYear) continue;
            const bool fromChart = readyChart && (t->name == "planctas" || t->name == "configen");
            const QString source = fromChart ? QDir(path()).filePath(QString(catalog::kChartFolder) + "/" + t->name + ".dbf")
                                             : template_(t->name + ".dbf");
            ASSERT_TRUE(QFile::copy(source, QDir(folder).filePath(t->name + ".dbf")))
                << t->name.toStdString();
            if (t->hasMemo()) {
                ASSERT_TRUE(QFile::copy(template_(t->name + ".fpt"), QDir(folder).filePath(t->name + ".fpt")));
            }
        }
        catalog::Places places{path(), client, folder};
        indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear), places,
                                 indexbuild::WhenPresent::Replace);
    }

private:
    QString template_(const QString& file) const {
        return QDir(path()).filePath(QString(catalog::kTemplateFolder) + "/" + file);
    }
    QTemporaryDir dir_;
};

// Rows of a DBF file as the independent reader sees them: one line per record,
// "FIELD=value" pairs joined by "|", blank rows included.
inline QStringList readWithDbfread(const QString& dbfPath, const QStringList& fields) {
    const QString script = QStringLiteral(
        "import sys\n"
        "from dbfread import DBF\n"
        "fields = sys.argv[2].split(',')\n"
        "for r in DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict'):\n"
        "    print('|'.join('%s=%s' % (f, str(r[f]).strip() if r[f] is not None else '') for f in fields))\n");
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, dbfPath, fields.join(',')});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return lines;
}

}  // namespace testfolder
