// The one row of the program folder's `datos` table, as this subsystem reads and
// writes it: the date of the last backup, of the last update check, and the
// drive's state.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace tabladatos {

// A field of the row; an invalid QVariant when the table cannot be read.
QVariant leer(const QString& programa, const QString& campo);

// Writes the fields under the file lock, waiting a few seconds for a lock another
// workstation holds. True when written.
bool escribir(const QString& programa, const QVariantMap& campos);

// Empties memo fields that may hold secrets (the drive tokens earlier versions
// kept there). A memo emptied plainly keeps its old text in the memo file's
// blocks; the text is first overwritten in place with as many "*".
bool borrarSecretos(const QString& programa, const QStringList& campos);

}  // namespace tabladatos
