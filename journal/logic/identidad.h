// Whose an unfinished-operation record is, and whether it can be trusted.
//
// The record (pendiente.h) lies in a folder other workstations, damaged disks or
// other programs write too, and acting on it blanks and rewrites entries. So it
// carries the identity of the year it was written for, and recovery acts on it
// only when that identity is the year's own and every value has the kind the
// operation writes; anything else is set aside whole, never undone or redone.
// What its operation wrote before it died stays, so the year is then checked
// (verificar.h): totals that disagree with the lines are rebuilt from them, and
// the entries the lines still get wrong are named to the user.
//
//   ejercicio   {cliente, periodo, fechaini, fechafin (yyyyMMdd), sello}
//
// `sello` is the content of ejercicio.sello beside the year's tables: 32
// hexadecimal digits drawn at random. It is replaced by a new one after every
// operation that wrote a record has cleared it (and after a recovery), so a
// copy of a record, brought back from an older copy of the folder or left over
// once its operation committed, no longer matches. The client and the year's
// dates tell another client's or another year's folder from this one; a change
// of the year's dates (which may also rename its folder) completes any record
// first.
//
// A record that is not a JSON object at all is a write cut short before any
// table was touched: it is cleared, as before.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace journal {

// Why a record was set aside.
enum class Apartado {
    Ninguno,
    Ajeno,         // not this year's: no identity, another client, year, dates or stamp
    Desconocida,   // an operation the journal does not write
    Invalido,      // a value of the wrong kind or outside the year
};

struct Ejercicio {
    int cliente = 0;
    int periodo = 0;
    QDate fechaIni, fechaFin;
};

// The year's stamp, empty when ejercicio.sello is missing or is not one (a link,
// a device, the wrong length or digits).
QString leerSello(const QString& yearFolder);
// The year's stamp, made when it has none. Called with the year's locks held.
QString selloDe(const QString& yearFolder);
// A new stamp in place of the old one. Called with the year's locks held.
void renovarSello(const QString& yearFolder);

QJsonObject identidad(const Ejercicio& e, const QString& sello);

// Whether `registro` may be acted on for the year `e` whose stamp is `sello`:
// `imputable` tells a postable account of the year's chart.
Apartado validar(const QJsonObject& registro, const Ejercicio& e, const QString& sello,
                 const std::function<bool(const QString&)>& imputable);

// Moves the record aside, under the name the user is told; returns that name.
QString apartar(const QString& yearFolder);

// What the check of the year (verificar.h) found once a record was set aside:
// the record may be a save's, cut short half-way.
struct Revision {
    bool recalculado = false;  // the monthly totals disagreed with the lines and were rebuilt from them
    QStringList hallazgos;     // what is still wrong, as the user reads it
};

// What the user is told of a record set aside. The entries are said to be
// untouched only when the check found nothing left to mend.
QString textoApartado(Apartado motivo, int periodo, const QString& archivo, const Revision& revision = {});
// The same, told by an operation that it refused because of it.
QString textoRehusada(const QString& aviso);

}  // namespace journal
