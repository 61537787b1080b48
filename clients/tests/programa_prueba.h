// A program folder of the shipped kind in a temporary directory, its index files
// built as the main window builds them at start, and a reader of its tables
// through dbfread.
#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "indexbuild.h"

// gtest shows texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace prueba {

inline bool copiarArbol(const QString& desde, const QString& hacia) {
    QDir().mkpath(hacia);
    const QDir d(desde);
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString destino = QDir(hacia).filePath(fi.fileName());
        if (fi.isDir() ? !copiarArbol(fi.filePath(), destino) : !QFile::copy(fi.filePath(), destino))
            return false;
    }
    return true;
}

class ProgramaPrueba {
public:
    ProgramaPrueba() {
        ruta_ = QDir(tmp_.path()).filePath("programa");
        EXPECT_TRUE(copiarArbol(NUMEROVA_PROGRAM_FOLDER, ruta_));
        indexbuild::createProgramIndexes(ruta_);
    }
    ~ProgramaPrueba() { QDir::setCurrent(QDir::tempPath()); }
    const QString& ruta() const { return ruta_; }
    QString archivo(const QString& relativo) const { return QDir(ruta_).filePath(relativo); }

private:
    QTemporaryDir tmp_;
    QString ruta_;
};

// The records of a table as dbfread reads them.
inline QJsonArray leer(const QString& dbf) {
    QProcess p;
    p.start("/usr/bin/python3", {LEER_DBF_PY, dbf});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("records").toArray();
}

}  // namespace prueba
