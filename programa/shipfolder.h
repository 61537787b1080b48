// Writing the shipped program folder from its text sources.
//
// The layouts come from the catalogue; the sources (programa/tablas, see the
// README there) only hold records. A source value that the table could not hold
// exactly (text longer than its field or outside code page 850, more decimals
// than the field keeps, a number too wide, a date that does not exist) stops
// the build: the engine would otherwise cut or round it, and a shipped table
// must hold what its source says.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "catalog.h"

namespace shipfolder {

// Rows of CSV text (RFC 4180: fields separated by commas, quoted fields may hold
// commas, line breaks and doubled quotes). Lines may end in LF or CR LF; blank
// lines are skipped. Raises AppError (KindArgument) on an unterminated quote or
// text after a closing quote, naming `source` and the line.
QVector<QStringList> parseCsv(const QString& text, const QString& source);

// Creates the table at dbfPath (replacing it, and removing a CDX file beside it,
// which would no longer match) with the catalogue layout of `table`, and appends
// the records of csvPath; an empty csvPath gives an empty table. Returns the
// number of records written. Raises AppError naming the source, line and field
// for every value it would not store exactly.
int writeTable(const catalog::Table& table, const QString& dbfPath, const QString& csvPath);

// Writes the whole folder into `out`: the program-folder tables, papelera/,
// the templates of 0/, the ready-made chart of 0/planctas/, and the empty
// folder copias/. Every CSV file under `sources` must belong to one of these
// tables. Returns the written tables' paths relative to `out`.
QStringList writeProgramFolder(const QString& sources, const QString& out);

}  // namespace shipfolder
