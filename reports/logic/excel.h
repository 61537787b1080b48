// A workbook written through libxlsxwriter in its constant-memory mode (rows go
// to disk as they are left, so a long journal takes no more memory than a short
// one; cells must therefore be written row after row).
//
// The file appears at its path only once complete: the library writes a
// temporary file beside it (temporal.h), which Close checks, flushes to disk and
// renames over the path. Any failure (the library's, a text longer than a cell holds, a row
// past the sheet's last) makes Close answer false with the reason and leaves
// nothing behind.
//
// Texts are always written as texts: one starting with "=" is never taken for a
// formula, and nothing is turned into a hyperlink.
#pragma once

#include "temporal.h"

#include <QList>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class TExcelWriter;

class TExcelWorkSheet {
public:
    TExcelWorkSheet(TExcelWriter* writer, lxw_workbook* workbook, const QString& name);

    lxw_workbook* oParent = nullptr;
    lxw_workbook* oWorkBook = nullptr;
    lxw_worksheet* oWorksheet = nullptr;
    QString cName;
    int nRowCurrent = -1;

    // A number as a number cell, a text as a text cell; anything else writes nothing.
    TExcelWorkSheet& Write(int row, int col, const QVariant& value, lxw_format* style = nullptr);
    TExcelWorkSheet& SetColumnWidth(int first, int last, double width);
    TExcelWorkSheet& WriteHeader(const QStringList& lines, lxw_format* style = nullptr);
    void WriteColumnTitles(const QStringList& titles, lxw_format* style = nullptr);
    TExcelWorkSheet& WriteNumber(int row, int col, const QVariant& value, lxw_format* style = nullptr);
    TExcelWorkSheet& WriteString(int row, int col, const QString& text, lxw_format* style = nullptr);

private:
    bool dentro(int row, int col);
    TExcelWriter* writer_;
};

class TExcelWriter {
public:
    explicit TExcelWriter(const QString& path);
    ~TExcelWriter();  // a writer never closed leaves no file
    TExcelWriter(const TExcelWriter&) = delete;
    TExcelWriter& operator=(const TExcelWriter&) = delete;

    TExcelWorkSheet* AddSheet(const QString& name);
    // Keys "bold", "italic", "font_color", "bg_color", "align", "money".
    lxw_format* AddStyle(const QVariantHash& style);
    // Writes the file at the path; false with `error` set when it was not written.
    bool Close(QString* error = nullptr);

    lxw_workbook* oWorkbook = nullptr;
    QString cFileName;
    QList<TExcelWorkSheet*> aWorkSheet;

    // The first failure seen while writing cells; Close refuses to write after one.
    void falla(const QString& motivo);

private:
    std::unique_ptr<informes::Temporal> temp_;
    std::unique_ptr<QTemporaryDir> trabajo_;
    QString error_;
    std::vector<std::unique_ptr<TExcelWorkSheet>> sheets_;
};

namespace excel {
constexpr int kMaxTexto = 32767;    // characters a cell holds
constexpr int kMaxFilas = 1048576;  // rows of a sheet

// The rows a sheet takes here: kMaxFilas, fewer while a LimiteDeFilas lives, so
// a test reaches a listing too long for its sheet with a small year.
qint64 maxFilas();
class LimiteDeFilas {
public:
    explicit LimiteDeFilas(qint64 filas);
    ~LimiteDeFilas();
    LimiteDeFilas(const LimiteDeFilas&) = delete;
    LimiteDeFilas& operator=(const LimiteDeFilas&) = delete;

private:
    qint64 antes_;
};
}  // namespace excel
