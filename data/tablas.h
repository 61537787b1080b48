// Small helpers over dbserver shared by every subsystem's logic: opening a table
// of a folder, exact seeks of codes, reading numbers and texts, and waiting a
// little for a lock another workstation holds for a moment.
#pragma once

#include "campos.h"
#include "dbserver.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace tablas {

// The table `name` of `folder`, with its index file. Shared, or exclusive when
// `shared` is false. Null when another workstation holds it (the open was
// refused); a missing or damaged table raises the engine's error.
std::unique_ptr<dbserver> abrirTabla(const QString& folder, const QString& name, bool shared = true);

// The answer to a refused open where the caller cannot go on without the table:
// raises the retryable error of a table another workstation holds, which the
// handler tells as "La tabla … está en uso en otra terminal." with Retry. A
// list, a count or a lookup never reads such a table as empty.
[[noreturn]] void enUso(const QString& tabla);
// enUso(table's file) unless the table is open.
void exigirAbierta(const dbserver& table, const QString& tabla);

// abrirTabla (shared) for a reader that cannot go on without the table: never
// null; a table another workstation holds raises enUso.
std::unique_ptr<dbserver> abrirParaLeer(const QString& folder, const QString& name);

// Seeks a code on the controlling tag (a text tag keyed by `field`) and answers
// true only when the record found holds exactly that code. A seek is a prefix
// search, so a bare seek of 1.1 would also find 1.1.0.00.00.
bool buscarCodigo(dbserver& table, const QString& code, const QString& field = campos::planctas::CODIGO);

// A numeric field as a whole number (0 for blank or no value).
qint64 numero(const QVariant& value);
// A text field without its surrounding blanks.
QString texto(const QVariant& value);

// Asks for a lock until it is granted or the patience runs out. Another
// workstation holds a record for milliseconds while it writes; a lock still held
// after that is reported to the user instead of waited for.
bool conPaciencia(const std::function<bool()>& lock);
// Milliseconds conPaciencia keeps asking (1000 by default; tests shorten it).
// The same patience waits out another workstation's brief exclusive hold of a
// table (an index being built) before an open is refused (dbserver, indexbuild).
void setPacienciaBloqueo(int ms);

// Makes a free row of planctas current: a blank row (sought by the blank code on
// the tag "codigo") blanked again in full, or a new one. Needs the file lock or
// an exclusive open. False when the append was refused.
bool filaLibre(dbserver& plan);

}  // namespace tablas
