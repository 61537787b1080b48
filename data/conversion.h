// Start-up conversion of table layouts from upgrade templates.
//
// The program never changes a table's structure in code. A new layout ships as an
// empty upgrade template in the program folder, named "_" followed by the table's
// name without its first letter ("_suario.dbf" for usuario, "_eriodo.dbf" for
// periodo). At start every template present is applied once:
//
//   ACTUBASE      a table of the program folder
//   ACTUCLIENTES  a table of every client folder (periodo)
//   ACTUTODOS     a table of every fiscal-year folder (configen)
//
// The rules each conversion keeps, whatever happens part-way:
// - No record and no field value is lost. Every record is copied with its record
//   number; a field present in both layouts must read back equal after the copy
//   (a value cut by a narrower field, or a type change that does not carry the
//   value, stops the conversion). Fields the template lacks are dropped; fields
//   new in the template start blank.
// - Before anything is written, every target table is opened exclusively and
//   converted to a scratch file that is then thrown away. A table another
//   workstation holds open, or a value that would not survive, stops the
//   conversion there with a message: nothing has changed and the template stays,
//   so the next start tries again.
// - Each table is then built in a private folder of the user's, copied beside the
//   old one (<table>_conv.dbf, with its memo and index files, made through the
//   folder's descriptor under names that must be free: a link, FIFO or folder under
//   one of them stops the conversion, naming it) while the old one is held
//   exclusively, and renamed over it: the old files stay whole until the new ones
//   are complete, and only the very files copied take the table's names. The index file is
//   rebuilt with the catalogue's tags for the table (the old one may not fit: a
//   widened key field changes every key's length).
// - The template is removed only after every target is done. Converting a table
//   that already has the template's layout changes nothing, so a run cut short
//   (power loss) is finished by the next start.
#pragma once

#include "resultado.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace conversion {

// error: what the user was told when it stopped.
struct Result : Resultado {
    bool templateFound = false;  // there was something to do
    bool completed = false;      // every target converted and the template removed
    QStringList converted;       // the table files now in the template's layout
    QStringList missing;         // target folders that lack the table (left alone)
};

// "_" followed by the table's name without its first letter: usuario -> _suario.
QString templateName(const QString& table);

// A table of the program folder (or of `subFolder` under it). The program passes
// mode 2 and an empty sub-folder; the mode is kept for that call's shape and has
// no other meaning here.
Result ACTUBASE(const QString& table, int mode, const QString& subFolder,
                const QString& programFolder);

// The table in every client folder (clients with ID > 0 in usuario).
Result ACTUCLIENTES(const QString& table, const QString& programFolder);

// The table in every fiscal-year folder (years with PERIODO > 0 in each client's
// periodo). Every client's periodo.cdx is rebuilt along (tags periodo and
// peractual), so a periodo held by another workstation stops it too.
Result ACTUTODOS(const QString& table, const QString& programFolder);

// Takes the backup that must exist before any table is converted; empty when it
// was written, else why not (for the user).
using Backup = std::function<QString()>;

// Runs the conversions whose templates lie in the program folder, in their order
// (usuario, datos, configen, periodo), stopping at the first that cannot finish.
// When there is a template, `backupFirst` (when given) runs once before anything
// is converted; a backup that fails stops every conversion with a message and
// keeps the templates, so the next start tries again. True when periodo was
// converted: the main window then writes a backup and rebuilds every index file.
bool runStartupConversions(const QString& programFolder, const Backup& backupFirst = {});

}  // namespace conversion
