// A program folder for tests: a copy of the shipped one (with the ready-made chart
// for mask 111220) in a temporary folder, its index files built as the main
// window builds them at start; clients and fiscal years are added as the program
// makes them: a usuario row, the client's periodo, and each year's folder filled
// from the templates in "0" and, for a client of mask 111220, from the
// ready-made chart.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVector>

namespace testsupport {

class ProgramFolder {
public:
    ProgramFolder();
    // Leaves the folder first when a test made it the current one.
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const QString& path() const { return path_; }
    // A file or folder below the program folder ("1/2024/planctas.dbf").
    QString file(const QString& relative) const;
    QString clientFolder(int id) const;
    QString yearFolder(int id, int year) const;

    // A client with its fiscal years. A client of mask 111220 starts every year
    // with the ready-made chart unless readyChart is false; any other with the
    // empty template.
    void addClient(int id, const QString& code, const QString& name, int mask, const QVector<int>& years,
                   bool readyChart = true);
    void addYear(int id, int year, bool readyChart);

private:
    QString template_(const QString& file) const;
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace testsupport
