// The journal of one fiscal year: saving, modifying and deleting entries, the
// monthly totals they post (totales.h), renumbering, and the opening and closing
// entries.
//
// The rules it keeps, whatever workstation writes and wherever a process dies:
// - Every entry's lines sum to zero and its header holds their debit and credit
//   totals; a line's account is the full code of a postable account of the chart;
//   its date is the entry's, inside the year.
// - Entries are known by ID, unique and greater than 0; numbers are unique among
//   numbered entries and never 0.
// - balance follows the lines (totales.h).
// - An operation validates and computes in memory, then takes the file locks of
//   asientos, asimovim, balance and configen (in that order, asking again for a
//   bounded time, then raising the engine's retryable lock error), then writes.
//   So the search for a free number, the counters and the claim of the header
//   are one step, and a blank record found by a seek is still blank when taken.
// - A process killed at any write leaves the year recoverable (pendiente.h).
//
// A refusal says why (razon.h) and the window words it. Nothing is written then.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "avance.h"
#include "centavos.h"
#include "razon.h"
#include "resultado.h"
#include "totales.h"

class dbserver;

namespace journal {

enum class Apartado;

struct Linea {
    QString cuenta;
    QString detalle;
    Centavos debe;
    Centavos haber;
};

struct Asiento {
    qint64 id = 0;    // 0: a new entry; otherwise the entry to modify
    int numero = 0;   // the number typed (a modification keeps its own)
    QDate fecha;
    QString detalle;
    QVector<Linea> lineas;
    // A new entry that the year keeps as its inflation-adjustment entry: its id
    // goes to periodo in the same step, refused when the year has one already.
    bool ajusteInflacion = false;
};

// Where the first character the tables cannot hold is in an entry's or a
// template's texts: its description (fila -1) or the detail of line `fila`.
// Ninguna when every character can be stored.
Razon caracterNoGuardable(const QString& detalle, const QStringList& detalles);

struct Guardado {
    Razon razon;        // why nothing was saved; Ninguna when saved
    bool ok() const { return razon.ok(); }
    qint64 id = 0;
    int numero = 0;     // the number saved
    // A new entry whose number was in use took the next free one: the number asked for.
    bool numeroMovido = false;
    int numeroPedido = 0;
    Centavos debe;
    Centavos haber;
};

// The year's row in the client's periodo.
struct DatosPeriodo {
    bool hallado = false;
    QDate fechaIni, fechaFin;
    bool abierto = false, cerrado = false, migrado = false;
    qint64 idApertura = 0, idCierreR = 0, idCierreP = 0, idAjuste = 0;
};

// One stored line, as read back.
struct LineaGuardada {
    int item = 0;
    QString cuenta;
    QDate fecha;
    Centavos importe;  // debit positive
    QString detalle;
};

// What the recovery of a year did.
struct Recuperacion {
    bool hubo = false;  // a record of an unfinished operation was found
    QString aviso;      // it was set aside unapplied (identidad.h): what the user is told
};

struct AsientoGuardado {
    qint64 id = 0;
    int numero = 0;
    QDate fecha;
    QString detalle;
    Centavos debe, haber;
    QVector<LineaGuardada> lineas;
};

class Diario {
public:
    // The year `periodo` of client `cliente` under the program folder.
    Diario(const QString& programa, int cliente, int periodo);

    const QString& carpeta() const { return year_; }
    const QString& mascara() const { return mask_; }
    DatosPeriodo datosPeriodo() const;

    // A new entry (asiento.id 0) or a modification (the entry of that id).
    Guardado guardar(const Asiento& asiento);
    // Reverses and blanks the entry; the opening (or adjustment) entry's id is
    // cleared from periodo. An id naming no entry changes nothing.
    Razon eliminarAsiento(qint64 id);
    // Deletes both closing entries, opens the year again and rebuilds the totals.
    Razon eliminarCierres();

    AsientoGuardado leer(qint64 id) const;
    // The id of the entry with that number, 0 when none.
    qint64 idDeNumero(int numero) const;

    // Rebuilds balance from the lines; orphan lines (no header) are blanked.
    Razon recalcularBalance(const Avance& avance = {});
    // Posts one signed amount of an account and month, appending the rows it lacks.
    Razon modificaBalance(const QString& code, Centavos importe, int mes);
    // Whether the account's debits and credits over the year differ.
    bool shouldClose(const QString& code) const;

    // Numbers 1..n in date order: the opening entry first and the closing
    // entries last among equal dates, otherwise record order.
    Razon renumerarAsientos(const Avance& avance = {});

    Razon cierres();
    // The checks of the opening entry, before its question.
    Razon confirmarApertura() const;
    Razon apertura();

    // Brings the year back to a consistent state when an operation was cut
    // short; a record that is not this year's, or not one the journal writes,
    // is set aside instead. Any other operation does the same first, and is
    // refused with the notice when it sets a record aside.
    Recuperacion recuperar();

private:
    struct Anio;
    friend struct Anio;
    Razon conAnio(const std::function<Razon(Anio&)>& op);
    // The steps of guardar: the checks that need no lock (the lines kept, their
    // totals), then, under the locks, the checks another workstation may have
    // changed meanwhile and the writes.
    Razon validarAsiento(const Asiento& asiento, const DatosPeriodo& per, QVector<Linea>* lineas, Centavos* debe,
                         Centavos* haber) const;
    Razon escribirAsiento(Anio& a, const Asiento& asiento, const QVector<Linea>& lineas, Centavos debe,
                          Centavos haber, Guardado* g);
    // The notice of a record set aside, empty when it was applied.
    QString recuperarEn(Anio& a);
    // Sets the record aside, the year's totals rebuilt from the lines first when
    // they disagree, then checks the year: the notice.
    QString apartarEn(Anio& a, Apartado motivo);
    // Puts down the record of the operation about to write, with the year's identity.
    void anotar(Anio& a, QJsonObject registro);
    void recalcularEn(Anio& a, const Avance& avance = {});
    void renumerarEn(Anio& a, const Avance& avance = {});
    void escribirPeriodo(Anio& a, const std::function<void(dbserver&)>& cambio);

    QString programa_;
    int cliente_;
    int periodo_;
    QString client_;
    QString year_;
    QString mask_;
    QString apartado_;  // the notice of the last record set aside
};

}  // namespace journal
