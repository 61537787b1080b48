// The unfinished-operation record of a fiscal year.
//
// An entry is spread over several tables: its header in asientos, its lines in
// asimovim, its postings in balance, the counters in configen and, for the
// opening and closing entries, the year's row in periodo. The engine keeps each
// table consistent by itself after a process dies at any write; this record keeps
// the year consistent across them.
//
// Protocol. Every journal operation that writes (save, modification, deletion,
// recalculation, renumbering, closing and opening entries) runs with the file
// locks of asientos, asimovim, balance and configen held from its first read to
// its last write (diario.h), so at most one runs per year at a time. Before its
// first table write it writes this record into the year's folder:
//
//   diario.pendiente   JSON object, put in place whole and synced with its
//                      folder (registros.h); an empty or missing file means
//                      nothing is pending, and text that is not a whole JSON
//                      object (a write cut short, before any table was
//                      touched) means nothing was written either
//
//   KEY         VALUE
//   op          "alta" | "modificacion" | "baja" | "recalculo" | "renumeracion"
//               | "cierre" | "apertura"
//   ids         the entry ids the operation writes (alta, modificacion, baja:
//               one; cierre: the two closing entries; apertura: one)
//   ultidasi,   configen's counters before the operation
//   ultnumasi
//   anterior    modificacion: the entry as stored before, to put back
//               {numero, fecha (yyyyMMdd), detalle, lineas: [{item, cuenta,
//               fecha, importe (cents), detalle}]}
//   periodo     cierre, apertura: the year's periodo fields before
//               {cerrado, migrado, abierto, idcierrer, idcierrep, idapertura}
//   ejercicio   the year the record belongs to, with the year's stamp
//               (identidad.h): a record that is not this year's, or holds a
//               value of another kind, is set aside unapplied and told
//
// Once every write is done the year folder's file system is synced and the
// record removed; removing it is the operation's commit. That is not synced by
// itself: should a power cut lose it, the recovery takes the year back to before
// the operation, which is consistent too.
//
// Recovery. An operation that takes the year's locks and finds the record knows
// that its writer died (a live writer would still hold the locks). It then
// brings the year back to before the operation (alta, modificacion, cierre,
// apertura: every record of the named ids blanked, the previous entry written
// again, counters and periodo fields restored) or carries it to the end (baja:
// the entry's remaining records blanked; renumeracion: the numbering done
// again), rebuilds the monthly totals from the lines, syncs, and removes the
// record. Selecting a year runs the same recovery. The tables stay plain DBF
// and CDX files throughout: other programs read them as before.
#pragma once

#include <QJsonObject>
#include <QString>

namespace journal {

class Pendiente {
public:
    explicit Pendiente(const QString& yearFolder);

    bool existe() const;
    QJsonObject leer() const;
    // Written and synced, with its folder, before it returns.
    void escribir(const QJsonObject& registro);
    // Removed; a link under its name goes as a link.
    void borrar();

    static QString nombre() { return QStringLiteral("diario.pendiente"); }

private:
    QString path_;
};

// Makes the file's data durable (fsync through a descriptor of our own). A
// missing file is passed over.
void sincronizar(const QString& path);
// Makes every file of the folder's file system durable (syncfs).
void sincronizarCarpeta(const QString& folder);

}  // namespace journal
