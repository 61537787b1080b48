/*
 * Builds the shipped program folder's tables from CSV sources. writeProgramFolder first checks
 * that every CSV under the sources folder maps to a catalogue table in one of its places, and only
 * then calls writeTable for each table. writeTable reads a source through readText and parseCsv
 * and maps the header row to catalogue fields. It then turns every cell into a stored value
 * through valueFor before any file is touched, so a refused source leaves no table. Argument
 * refusals go through refuse, which carries the source and line so the build reports where the bad
 * value sits.
 */
#include "shipfolder.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include "engine/codepage.h"
#include "engine/error.h"
#include "engine/table.h"

namespace shipfolder {

namespace {

[[noreturn]] void refuse(const QString& source, int line, const QString& what) {
    QString where = source;
    if (line > 0) where += QStringLiteral(":%1").arg(line);
    throw engine::AppError(engine::KindArgument, "PROGRAMA", 1, where + ": " + what, source,
                           "mkprograma");
}

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw engine::AppError(engine::KindOpen, "PROGRAMA", 2, "Cannot read " + path, path,
                               "mkprograma");
    QString text = QString::fromUtf8(f.readAll());
    // A leading byte-order mark would otherwise stay at the start of the first header name.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// The value a source text stands for in one field, checked to be stored exactly.
// An invalid QVariant means blank.
QVariant valueFor(const engine::FieldDesc& f, const QString& text, const QString& source,
                  int line) {
    auto fail = [&](const QString& why) {
        refuse(source, line, QStringLiteral("%1 = \"%2\": %3").arg(f.name, text, why));
    };
    // A blank cell yields an invalid QVariant, which writeTable skips, so the field keeps whatever
    // the appended record holds and is never checked against its type.
    if (text.isEmpty()) return {};
    switch (f.type) {
    case 'C':
    case 'M': {
        // Width is measured in code page 850 bytes, not QString length, and only 'C' fields are
        // bounded. For example, "AB" in a width-1 field gives 2 > 1 and is refused.
        const int lacking = engine::firstLacking(text);
        if (lacking >= 0) fail("a character outside code page 850: " + engine::namedCharacter(text, lacking));
        const int size = engine::toCp850(text).size();
        if (f.type == 'C' && size > f.width) fail(QStringLiteral("%1 characters in a field of %2").arg(size).arg(f.width));
        return text;
    }
    case 'N': {
        engine::Decimal d;
        // Surrounding blanks are refused here, so " 12" is not a number.
        if (!engine::Decimal::parse(text.toLatin1(), &d) || text.trimmed() != text)
            fail("not a number");
        // Extra decimals are refused, not rounded: "1.005" has scale 3, and a field keeping 2
        // refuses it.
        if (d.scale > f.decimals)
            fail(QStringLiteral("more than %1 decimals").arg(f.decimals));
        // The sign, the digits, and the point with the decimals when there are any.
        engine::Decimal atScale;
        // Width is counted on the text at the field's scale. For example, "-1000000000000000" with
        // 2 decimals becomes "-1000000000000000.00", which is 20 characters and is refused for
        // width 18. A failed rescale is reported the same way.
        if (!d.rescale(f.decimals, &atScale) || atScale.toString().size() > f.width)
            fail(QStringLiteral("wider than %1").arg(f.width));
        return QVariant::fromValue(atScale);
    }
    case 'D': {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        // The date must exist: 20230229 is refused while 20240229 passes. "2023-01-01" fails both
        // the length and the format.
        if (text.size() != 8 || !date.isValid()) fail("not a date as YYYYMMDD");
        return date;
    }
    case 'L':
        // Only the exact uppercase letters T and F are accepted, so "S" is refused.
        if (text == QLatin1String("T")) return true;
        if (text == QLatin1String("F")) return false;
        fail("not T or F");
    }
    // Reached only for a field type no case handles. fail always throws through refuse, so the
    // return below is never taken.
    fail(QStringLiteral("field type %1").arg(f.type));
    return {};
}

void removeIfPresent(const QString& path) {
    // A missing file is not an error; only an existing file that cannot be removed throws.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw engine::AppError(engine::KindWrite, "PROGRAMA", 3, "Cannot remove " + path, path,
                               "mkprograma");
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw engine::AppError(engine::KindCreate, "PROGRAMA", 4, "Cannot create " + path, path,
                               "mkprograma");
}

}  // namespace

QVector<QStringList> parseCsv(const QString& text, const QString& source) {
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool afterQuote = false;  // a quoted field just closed
    bool content = false;     // the line holds something, even an empty quoted field
    int line = 1;
    int quoteLine = 0;
    // Adds the pending field as the last cell only when the line had content, so blank lines add
    // no row. It is called only outside quotes, so it leaves quoted alone.
    auto endLine = [&] {
        if (content) {
            row << field;
            rows << row;
        }
        row.clear();
        field.clear();
        afterQuote = content = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote, and the index skips the
            // second.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
                afterQuote = true;
            } else {
                // A line break inside a quoted field still advances the count, so later errors
                // point to the right source line.
                if (c == QLatin1Char('\n')) ++line;
                field += c;
            }
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            afterQuote = false;
            content = true;
        } else if (c == QLatin1Char('\n')) {
            endLine();
            ++line;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // the LF ends the line
        } else if (afterQuote) {
            // After a closing quote, anything other than a comma, LF, or CR before LF is refused,
            // as in "x"y.
            refuse(source, line, "text after a closing quote");
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            // A quote opens a quoted field only at the start of a field; elsewhere it is kept as
            // data.
            quoted = true;
            quoteLine = line;
            content = true;
        } else {
            field += c;
            content = true;
        }
    }
    if (quoted) refuse(source, quoteLine, "a quote that does not close");
    // Flushes the last line, so text without a final line break such as "A,B\n1,2" still yields
    // its last record.
    endLine();
    return rows;
}

int writeTable(const catalog::Table& table, const QString& dbfPath, const QString& csvPath) {
    QVector<QStringList> rows;
    if (!csvPath.isEmpty()) {
        rows = parseCsv(readText(csvPath), csvPath);
        // A source that parses to no rows has no header to map the columns from.
        if (rows.isEmpty()) refuse(csvPath, 1, "no header line");
    }

    // Resolve the header before anything is written.
    QVector<const engine::FieldDesc*> columns;
    if (!rows.isEmpty()) {
        QSet<QString> seen;
        for (const QString& name : rows.first()) {
            const engine::FieldDesc* f = table.field(name);
            if (!f) refuse(csvPath, 1, QStringLiteral("%1 has no field %2").arg(table.name, name));
            // Duplicates are compared on the catalogue's name f->name, so two header spellings
            // that resolve to one field are refused, as the test's CPCODIGO,cpcodigo shows.
            if (seen.contains(f->name)) refuse(csvPath, 1, "field " + f->name + " twice");
            seen.insert(f->name);
            columns << f;
        }
    }
    // Check every value before the table exists, so a refused source leaves no
    // half-written table behind.
    QVector<QVector<QVariant>> values;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.size() != columns.size())
            refuse(csvPath, r + 1,
                   QStringLiteral("%1 values for %2 fields").arg(row.size()).arg(columns.size()));
        QVector<QVariant> record;
        for (int c = 0; c < columns.size(); ++c)
            record << valueFor(*columns[c], row[c], csvPath, r + 1);
        values << record;
    }

    const QFileInfo info(dbfPath);
    // The index beside the table, named from its base name (datos.dbf gives datos.cdx), is removed
    // because it would not match the new records.
    removeIfPresent(info.dir().filePath(info.completeBaseName() + ".cdx"));
    // The layout is the catalogue's, so field order does not follow the header's column order.
    engine::Table::create(dbfPath, table.fields, true);
    engine::Table t;
    t.open(dbfPath, engine::OpenMode::Exclusive);
    for (const QVector<QVariant>& record : values) {
        t.append();
        for (int c = 0; c < columns.size(); ++c)
            if (record[c].isValid()) t.setValue(columns[c]->name, record[c]);
    }
    t.close();
    // The count excludes the header line.
    return values.size();
}

QStringList writeProgramFolder(const QString& sources, const QString& out) {
    struct Place {
        QString folder;  // relative to the program folder
        QVector<const catalog::Table*> tables;
    };
    const QVector<Place> places = {
        {QString(), catalog::tablesIn(catalog::Home::Program)},
        {catalog::kPapeleraFolder, catalog::tablesIn(catalog::Home::Papelera)},
        {catalog::kTemplateFolder, catalog::templateTables()},
        {catalog::kChartFolder, catalog::chartTables()},
    };

    const QDir src(sources);
    if (!src.exists()) refuse(sources, 0, "no such folder");

    // Every source file must feed a shipped table: a misnamed one would
    // otherwise ship an empty table without a word.
    QSet<QString> expected;
    // Paths are made absolute and cleaned on both sides, so the iterator's paths compare equal to
    // these regardless of how `sources` was written.
    for (const Place& place : places)
        for (const catalog::Table* t : place.tables)
            expected.insert(QDir::cleanPath(src.absoluteFilePath(
                (place.folder.isEmpty() ? t->name : place.folder + "/" + t->name) + ".csv")));
    QDirIterator it(sources, {"*.csv"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(QFileInfo(it.next()).absoluteFilePath());
        // Refuses before anything is written to `out`. A CSV in the wrong folder is refused even
        // if a table of that name exists in another place.
        if (!expected.contains(path)) refuse(path, 0, "no shipped table of that name in that folder");
    }

    QStringList written;
    // The backup folder is created empty; no table is written there.
    makeFolder(QDir(out).filePath(catalog::kBackupFolder));
    for (const Place& place : places) {
        makeFolder(place.folder.isEmpty() ? out : QDir(out).filePath(place.folder));
        for (const catalog::Table* t : place.tables) {
            const QString rel = place.folder.isEmpty() ? t->name : place.folder + "/" + t->name;
            const QString csv = src.filePath(rel + ".csv");
            // A table without a source file is still written, as an empty table.
            writeTable(*t, QDir(out).filePath(rel + ".dbf"),
                       QFileInfo::exists(csv) ? csv : QString());
            written << rel + ".dbf";
        }
    }
    return written;
}

}  // namespace shipfolder
