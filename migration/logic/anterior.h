// The tables of the earlier product, read as outside input.
//
// Those files come from another program, often from an old disk or a copy of a
// copy, so nothing in them is trusted: only a regular file is read (a FIFO or a
// device under a table's name is refused at once, never waited on), the whole
// file is read into memory up to a limit whatever size it reports, its header
// decoded and checked by the engine's validating decoder, the record area
// checked against the file's size, and every field the migration needs looked
// up by name and checked for its type before any record is read. Whatever is wrong comes back as an ArchivoAnterior error whose text
// names the file; nothing here reads outside the bytes it holds, and the file
// is never written.
//
// Records marked deleted ('*') are reported as such and keep their record
// number: the earlier product refers to entries by record number, so what
// follows a deleted record is never renumbered.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <stdexcept>

#include "centavos.h"
#include "engine/dbf.h"

namespace migracion {

// A damaged, foreign or missing file of the earlier product; the text names it.
class ArchivoAnterior : public std::runtime_error {
public:
    explicit ArchivoAnterior(const QString& texto);
    QString texto;
};

class TablaAnterior {
public:
    // The largest file read: far above any year of a small practice, and a bound
    // on what a foreign file can make us allocate.
    static constexpr qint64 kTamanioMaximo = 256ll * 1024 * 1024;

    // Reads the file. Throws ArchivoAnterior when it is missing, unreadable, not a
    // regular file, too large or not a table.
    static TablaAnterior abrir(const QString& ruta);
    // The same on bytes already read; `nombre` is the file named in errors.
    static TablaAnterior desdeBytes(const QByteArray& bytes, const QString& nombre);

    const QString& nombre() const { return nombre_; }
    quint32 registros() const { return header_.recordCount; }

    // The field's position for the reads below; throws when the table lacks it or
    // it is of none of the given types ("CN": text or number).
    int campo(const QString& nombre, const char* tipos) const;
    bool tieneCampo(const QString& nombre) const;

    bool borrado(quint32 recno) const;
    // The value of a field of a record (1-based). Text comes without its right
    // blanks; numbers as engine::Decimal at the field's scale (an N field of
    // another program may hold text that is no number: that raises, naming the
    // file); dates as QDate.
    QVariant valor(quint32 recno, int campo) const;
    QString texto(quint32 recno, int campo) const;
    // A number field as cents (rounded half away from zero) or a whole number.
    Centavos centavos(quint32 recno, int campo) const;
    qint64 entero(quint32 recno, int campo) const;

private:
    [[noreturn]] void falla(const QString& que) const;
    const char* registro(quint32 recno) const;

    QString nombre_;
    QByteArray bytes_;
    engine::DbfHeader header_;
};

// Date text of the earlier product: day, month and year in that order; a year of
// one or two digits placed in 1950-2049. Null when it names no real day.
QDate fechaTexto(const QString& texto);
// A date kept as the number YYMMDD, the year placed the same way. Null when it
// names no real day.
QDate fechaNumero(qint64 yymmdd);

}  // namespace migracion
