// A change that spans several records, tables or folders, made whole across a
// writer that dies at any of its writes.
//
// The engine keeps each record write whole (one change of one record, its keys
// included); a change such as a new account with its parent's count, or a client
// whose year folder moves with its periodo row, is several of them. Its writer
// holds the locks that keep every other writer of the same change out (the file
// lock of the table the change is named after), and before its first write puts
// down a record of what it does, "<name>.pendiente" in a folder of its own:
//
//   KEY          VALUE
//   quitar       folders or files (relative to the base folder) being built: a
//                writer that died leaves them half made, and they are removed
//   renombrar    [from, to] folders or files to move, in order, each over what
//                is there (a file, an empty folder); a move already made is
//                passed over
//   escrituras   [{tabla, recno, campos: [[FIELD, {s|n|b|d: value}], ...]}]:
//                each record's new values, written as one change (fieldsPut);
//                a recno one past the table's end is a row to append, so a
//                change undone leaves no blank row where every row counts
//
// A record with "quitar" undoes (the change was not yet under way); one without
// it redoes: the moves and writes are whole values, so making them twice does no
// harm. The record is written beside and moved over its name (so it is always
// whole), synced; the writer removes it after its last write (registros.h).
//
// The folder is shared, and a record may come from anyone who can write there.
// Its paths are walked from the base folder one name at a time and no link is
// followed: a removal takes links away as links and never looks through one, a
// move never reads or writes through one, and a write names a table reached
// through folders of the base's own. A record that names anything else (outside
// the base, through or onto a link), or is no record at all, is set aside whole
// beside its name, none of it made, and the user is told once.
//
// Whoever takes the same locks and finds the record knows its writer died (a
// live one would still hold them) and completes it (completar) before reading.
// The record is plain JSON beside the tables, which stay plain DBF and CDX files.
//
// Those rules are for what someone else left. A writer making its own change
// (hacer) trusts what it has just put down itself: the tables it holds open are
// written through its own objects, whatever other names their files may have
// (a folder copied with hard links is still the user's data). What it cannot
// make fails its operation with the reason, never a notice followed by success.
#pragma once

#include "dbserver.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace cambios {

struct Escritura {
    QString tabla;  // relative to the base folder, without extension ("usuario", "1/periodo")
    quint32 recno = 0;
    dbserver::Campos campos;
};

struct Registro {
    QStringList quitar;
    QVector<QPair<QString, QString>> renombrar;
    QVector<Escritura> escrituras;
};

// Tables the caller holds open (and locked) by their name in the record: writes
// to them go through these objects, as a second object of the same table would
// be refused the caller's locks.
using Abiertas = QHash<QString, dbserver*>;

// What became of a change this process made: empty `porque` when it was made
// whole; otherwise why not, in Spanish, for its operation to fail with.
struct Hecho {
    QString porque;
    // Nothing of it was made, and its record is gone: the change was given up
    // whole, and its writer removes what it built for it. Otherwise a part was
    // made, and the record stays for the next comer to complete.
    bool nada = false;
    bool ok() const { return porque.isEmpty(); }
};

class EnCurso {
public:
    // The record "<nombre>.pendiente" in `carpeta`; the record's relative paths
    // are taken from `base`.
    EnCurso(const QString& base, const QString& carpeta, const QString& nombre);

    const QString& archivo() const { return path_; }
    bool existe() const;
    // Written and synced before it returns: the change's first write.
    void escribir(const Registro& r);
    // Makes this process's own change, just written (escribir), then removes
    // the record. Writes to tables not in `abiertas` open them here and lock
    // their records. A path that leads outside the base or through a link, a
    // lock or a move refused: nothing more is made, and the reason comes back
    // (see Hecho for what becomes of the record).
    Hecho hacer(const Registro& r, const Abiertas& abiertas = {});
    // Completes a record a dead writer left; true when there was nothing to do, it
    // was done or it was set aside, false when it stays (a lock or a move refused).
    bool completar(const Abiertas& abiertas = {});
    void borrar();

private:
    struct Paso;
    Paso aplicar(const Registro& r, const Abiertas& abiertas, bool propio);
    void apartar(const QString& porque);

    QString base_;
    QString path_;
};

// Empties the record when its writer gives the change up on a refusal (it removed
// what it built itself): a record left from a refusal would later undo a folder
// that some other change made meanwhile.
class Abandono {
public:
    explicit Abandono(EnCurso& registro) : registro_(registro) {}
    ~Abandono() {
        if (!listo_) registro_.borrar();
    }
    Abandono(const Abandono&) = delete;
    Abandono& operator=(const Abandono&) = delete;
    void listo() { listo_ = true; }

private:
    EnCurso& registro_;
    bool listo_ = false;
};

}  // namespace cambios
