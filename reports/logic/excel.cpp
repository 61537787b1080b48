/*
 * Writes xlsx workbooks through libxlsxwriter. TExcelWriter owns a temporary file beside the
 * target path, a private scratch folder for the library, the workbook and its sheets. Each
 * TExcelWorkSheet checks every cell against the row limit and the cell text limit, and reports its
 * first failure back through falla. Close finishes the workbook, then either renames the temporary
 * file over the path or discards it. The expected order is AddSheet and AddStyle, then cells
 * written row after row as constant-memory mode requires, then a single Close. The row limit is a
 * process-wide value that LimiteDeFilas can lower for the life of a scope.
 */
#include "excel.h"

#include "datautil.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>

namespace excel {

namespace {
// There is one limit for the whole process. Each LimiteDeFilas saves the value it replaces and
// restores it on destruction, so nested limits unwind in reverse order.
qint64 g_maxFilas = kMaxFilas;
}

qint64 maxFilas() { return g_maxFilas; }
LimiteDeFilas::LimiteDeFilas(qint64 filas) : antes_(g_maxFilas) { g_maxFilas = filas; }
LimiteDeFilas::~LimiteDeFilas() { g_maxFilas = antes_; }

}  // namespace excel

// With no workbook, the sheet keeps a null oWorksheet and every write is dropped by dentro. An
// empty name passes null, which lets the library choose the sheet's name.
TExcelWorkSheet::TExcelWorkSheet(TExcelWriter* writer, lxw_workbook* workbook, const QString& name)
    : oParent(workbook), oWorkBook(workbook), cName(name), writer_(writer) {
    if (!workbook) return;  // the writer already knows why
    const QByteArray n = name.toUtf8();
    oWorksheet = workbook_add_worksheet(workbook, name.isEmpty() ? nullptr : n.constData());
    if (!oWorksheet) writer_->falla(QStringLiteral("No se pudo agregar la hoja \"%1\"").arg(name));
}

// A row at or past the limit records a failure that Close will report. Rows are 0-based, so with
// the full limit of 1048576 the row numbered 1048576 is already one too many. A negative row or
// column is skipped without recording any failure.
bool TExcelWorkSheet::dentro(int row, int col) {
    if (!oWorksheet) return false;
    if (row >= excel::maxFilas()) {
        writer_->falla(QStringLiteral("El listado no cabe en una hoja: supera las 1.048.576 filas"));
        return false;
    }
    return row >= 0 && col >= 0;
}

TExcelWorkSheet& TExcelWorkSheet::Write(int row, int col, const QVariant& value, lxw_format* style) {
    // Any value that is neither a string nor a number, such as an invalid QVariant, writes
    // nothing.
    if (value.type() == QVariant::String) return WriteString(row, col, value.toString(), style);
    if (datautil::isNumber(value)) return WriteNumber(row, col, value, style);
    return *this;
}

TExcelWorkSheet& TExcelWorkSheet::SetColumnWidth(int first, int last, double width) {
    if (oWorksheet) worksheet_set_column(oWorksheet, lxw_col_t(first), lxw_col_t(last), width, nullptr);
    return *this;
}

TExcelWorkSheet& TExcelWorkSheet::WriteHeader(const QStringList& lines, lxw_format* style) {
    // The lines fill column 0 of rows 0 to n-1. nRowCurrent is left on the last of them, so the
    // next WriteColumnTitles goes just below. With an empty list it is -1 and the titles land on
    // row 0.
    for (int i = 0; i < lines.size(); ++i) Write(i, 0, lines[i], style);
    nRowCurrent = lines.size() - 1;
    return *this;
}

void TExcelWorkSheet::WriteColumnTitles(const QStringList& titles, lxw_format* style) {
    // Each call takes the next row, so two calls give two title rows.
    ++nRowCurrent;
    for (int j = 0; j < titles.size(); ++j) Write(nRowCurrent, j, titles[j], style);
}

TExcelWorkSheet& TExcelWorkSheet::WriteNumber(int row, int col, const QVariant& value, lxw_format* style) {
    if (!datautil::isNumber(value) || !dentro(row, col)) return *this;
    // Failure messages give the row 1-based, as a spreadsheet shows it.
    if (worksheet_write_number(oWorksheet, lxw_row_t(row), lxw_col_t(col), value.toDouble(), style) != LXW_NO_ERROR)
        writer_->falla(QStringLiteral("No se pudo escribir la celda de la fila %1").arg(row + 1));
    return *this;
}

TExcelWorkSheet& TExcelWorkSheet::WriteString(int row, int col, const QString& text, lxw_format* style) {
    if (!dentro(row, col)) return *this;
    // The limit is counted in QString units, which are UTF-16 code units.
    if (text.size() > excel::kMaxTexto) {
        writer_->falla(QStringLiteral("El texto de la fila %1 supera los 32.767 caracteres de una celda").arg(row + 1));
        return *this;
    }
    const QByteArray utf8 = text.toUtf8();
    const lxw_error r = worksheet_write_string(oWorksheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), style);
    // The null-parameter result is not treated as a failure; any other error records the library's
    // own message.
    if (r != LXW_NO_ERROR && r != LXW_ERROR_NULL_PARAMETER_IGNORED)
        writer_->falla(QStringLiteral("No se pudo escribir la celda de la fila %1: %2").arg(row + 1).arg(lxw_strerror(r)));
    return *this;
}

TExcelWriter::TExcelWriter(const QString& path) : cFileName(path) {
    // The temporary file sits beside the path, so the rename at Close cannot
    // cross file systems and an interrupted export leaves the path untouched.
    temp_ = std::make_unique<informes::Temporal>(path, QStringLiteral("xlsx"));
    if (!temp_->abierto()) {
        error_ = temp_->error();
        return;
    }
    // The library's own scratch files go to a folder of this user's alone: in the
    // chosen folder, which others may write, it would create and remove them by name.
    trabajo_ = std::make_unique<QTemporaryDir>();
    if (!trabajo_->isValid()) {
        error_ = QStringLiteral("No se pudo crear una carpeta temporal para el libro: ") + trabajo_->errorString();
        return;
    }
    // Unset options stay zeroed, and constant-memory mode is what forces cells to be written row
    // by row.
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QFile::encodeName(trabajo_->path());
    // tmpdir is a local byte array that stays alive through the workbook_new_opt call that reads
    // it.
    opt.tmpdir = const_cast<char*>(tmpdir.constData());
    // The library opens the file by name when it closes the book: it is given the
    // temporary itself, never a name someone could swap meanwhile.
    oWorkbook = workbook_new_opt(QFile::encodeName(temp_->ruta()).constData(), &opt);
    if (!oWorkbook) error_ = QStringLiteral("No se pudo crear el libro");
}

TExcelWriter::~TExcelWriter() {
    if (oWorkbook) {
        // Closing is the only way to release the workbook; its file is not wanted.
        workbook_close(oWorkbook);
        oWorkbook = nullptr;
    }
}

void TExcelWriter::falla(const QString& motivo) {
    // Only the first failure is kept, so the reason Close gives is the earliest one.
    if (error_.isEmpty()) error_ = motivo;
}

TExcelWorkSheet* TExcelWriter::AddSheet(const QString& name) {
    // sheets_ owns each sheet; the raw pointers in aWorkSheet and the one returned here are valid
    // only while the writer lives.
    sheets_.push_back(std::make_unique<TExcelWorkSheet>(this, oWorkbook, name));
    aWorkSheet << sheets_.back().get();
    return sheets_.back().get();
}

lxw_format* TExcelWriter::AddStyle(const QVariantHash& style) {
    // Without a workbook no format exists, and callers get null, which the write calls accept as
    // the default style.
    if (!oWorkbook) return nullptr;
    lxw_format* f = workbook_add_format(oWorkbook);
    if (style.value("bold").toBool()) format_set_bold(f);
    if (style.value("italic").toBool()) format_set_italic(f);
    // Colours are taken as integers and cast directly to the library's colour type.
    if (style.contains("font_color")) format_set_font_color(f, lxw_color_t(style.value("font_color").toLongLong()));
    if (style.contains("bg_color")) format_set_bg_color(f, lxw_color_t(style.value("bg_color").toLongLong()));
    if (style.contains("align")) format_set_align(f, uint8_t(style.value("align").toInt()));
    // "money" applies a fixed currency format whatever value the key holds.
    if (style.contains("money")) format_set_num_format(f, "$#,##0.00");
    return f;
}

bool TExcelWriter::Close(QString* error) {
    // Every failure path releases the temporary, so nothing is left at or beside the path.
    auto fallo = [&](const QString& motivo) {
        if (error) *error = motivo;
        temp_.reset();
        return false;
    };
    if (!oWorkbook) return fallo(error_);
    // The workbook is closed even when a failure is already recorded, because closing is what
    // frees it. oWorkbook is cleared so the destructor does not close it a second time.
    const lxw_error r = workbook_close(oWorkbook);
    oWorkbook = nullptr;
    if (!error_.isEmpty()) return fallo(error_);
    if (r != LXW_NO_ERROR) return fallo(QString::fromUtf8(lxw_strerror(r)));
    // The rename replaces the path only at this point; reemplazar fills error when it fails.
    const bool hecho = temp_->reemplazar(error);
    temp_.reset();
    return hecho;
}
