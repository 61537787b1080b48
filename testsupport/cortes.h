// What the kill-point tests of the program's write paths share: a writer run on
// a copy of a program folder, killed before each of its writes in turn
// (testsupport::runKilledAt), and the folder as the next workstation finds it.
#pragma once

#include <QString>
#include <QStringList>

namespace testsupport::cortes {

// Every live record of a table as one line of its field values, blank (free)
// records left out, after an open that completes or drops a change a dead writer
// left. Empty when the table does not exist.
QStringList filas(const QString& dbf);

// The lines only one of two states has, "-" for those of `esperado`, "+" for
// those of `hallado`: what a failure shows instead of two whole states.
QString diferencia(const QStringList& esperado, const QStringList& hallado);

// The tables below a folder (not its subfolders), by lower-case file name.
QStringList tablas(const QString& folder);

// The problems `numerova-db check` reports for each table of the folders, and
// `numerova-db check-year` for each of `anios`; empty when all pass.
QStringList revisar(const QString& numerovaDb, const QStringList& carpetas, const QStringList& anios = {});

// The records of changes under way ("*.pendiente", not empty) below a folder:
// after the next use completed them, none is left.
QStringList pendientes(const QString& folder);

// What a change of the chart's code 1.1.1.01.03 to 1.1.1.01.09 leaves when its
// writer is killed after putting down its record, with the year's setting
// `campo` naming the account: the record, and the row's new code too when
// `escrita` (its first write). False when the year lacks the account.
bool codigoCortado(const QString& anio, const char* campo, bool escrita);

}  // namespace testsupport::cortes
