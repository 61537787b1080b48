// The chart of accounts of one fiscal year (planctas in the year's folder) and
// the changes the user makes to it.
//
// The rules it keeps, whatever workstation writes:
// - Every code follows the client's mask and is stored completed to it. An
//   account's NIVEL is its level under the mask; SUBCUENTAS counts the rows whose
//   parent it is, so an account with SUBCUENTAS 0 is postable.
// - ALIAS is 0 or a number no other account carries.
// - An account that has sub-accounts, or that an entry line or a template line
//   uses, keeps its code and is not deleted.
//
// Each change opens the tables it needs and closes them before it returns, and
// writes under a lock of the shared table: the file lock while a new code or an
// alias is chosen (the choice depends on every other row) or a range of rows is
// written as one step, the record lock of the row otherwise. Every check that
// another workstation could make false meanwhile (the code is free, the alias
// unused, the account still has no sub-accounts) is made again once that lock is
// held, just before the write.
//
// Refusals come back as the Spanish text the user is shown (title "Error");
// nothing is written then.
#pragma once

#include "resultado.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace accounts {

struct Cuenta {
    quint32 recno = 0;
    QString codigo;
    QString detalle;
    int alias = 0;
    int nivel = 0;
    int subcuentas = 0;
    int indice = 0;
};

// An account's name is typed up to 30 characters (planctas.DETALLE is wider, for
// names the migration brings); a longer one is refused, never stored cut.
constexpr int kDetalleMax = 30;

// A change of the chart: why not, or the account written.
struct Cambio : Resultado {
    QString codigo;  // the account written
    int alias = 0;   // the alias the new account received

    static Cambio rechazo(const QString& text) {
        Cambio c;
        c.error = text;
        return c;
    }
    static Cambio hecho(const QString& codigo, int alias = 0) {
        Cambio c;
        c.codigo = codigo;
        c.alias = alias;
        return c;
    }
};

class Chart {
public:
    // yearFolder: absolute folder of the fiscal year; mask: the client's USX as
    // its digit text ("111220").
    Chart(QString yearFolder, QString mask);

    const QString& carpeta() const { return folder_; }
    const QString& mascara() const { return mask_; }

    // Every account, blank rows left out, in code order. `leido`, when given, tells
    // whether the chart could be read at all (another workstation may hold it).
    QVector<Cuenta> cuentas(bool* leido = nullptr) const;
    // The account of a code (recno 0 when the chart lacks it).
    Cuenta cuenta(const QString& code) const;
    // The account at a record number a picker answered (recno 0 when the row is
    // gone or blank).
    Cuenta cuentaEn(quint32 recno) const;

    // Why the account may not change its code or be deleted; empty when nothing
    // stands against it. Sub-accounts first; a template line's message wins over an
    // entry line's.
    QString verificarCuenta(const QString& code) const;

    // A new top-level account with the first free top-level code.
    Cambio agregarCuentaSuperior();
    // A new sub-account of `parent` with its first free child code. The parent
    // hands its alias down to it and becomes a summary account without alias.
    Cambio agregarSubcuenta(const QString& parent);

    // The in-place edits of the tree.
    Cambio cambiarCodigo(const QString& code, const QString& newCode);
    Cambio cambiarDetalle(const QString& code, const QString& detalle);
    // `escrito`: the alias as the user typed it ("012"), named in a refusal;
    // the number's own digits when empty.
    Cambio cambiarAlias(const QString& code, int alias, const QString& escrito = QString());
    Cambio cambiarIndice(const QString& code, int indice);

    // The first and the last postable account in code order, trimmed; both empty
    // when the chart has none.
    struct Extremos {
        QString primera;
        QString ultima;
    };
    Extremos extremosImputables() const;

    // Price index `indice` (0: none) on every postable account from `desde` to
    // `hasta`, typed codes that are swapped when given in reverse. Each end must
    // begin some account's code; the walk starts at the first code beginning with
    // the lower text and stops at the first code above the higher one, so a longer
    // code beginning with the higher text is left out. Summary accounts never get
    // an index. The whole range is written under the chart's file lock, so no
    // sub-account appears under an account of the range half-way through.
    Resultado asignarIndice(const QString& desde, const QString& hasta, int indice);

    // Blanks the account's row, lowers its parent's SUBCUENTAS and clears the
    // year's adjustment account (configen.CTAAJUSTE) when it named this one.
    Cambio eliminar(const QString& code);

    // The add-account dialog's save: the typed code completed to the mask, with
    // its description and alias, under an exclusive open of the chart. The parent
    // must exist and have no entry lines; it loses its alias.
    Cambio alta(const QString& typed, const QString& detalle, int alias);
    // The code "Guardar y seguir cargando" proposes after saving `saved`: the next
    // code on its level when `mismoNivel`, else its first free sub-account (the
    // next on its level at the mask's deepest level). Empty when that level is full.
    QString siguienteCodigo(const QString& saved, bool mismoNivel) const;

private:
    QString usoEnAsientos(const QString& code, bool plantillasGanan) const;

    QString folder_;
    QString mask_;
};

// Completes a change of the chart whose writer died (cambios.h: a new account
// with its parent, a code with the settings that follow it, a deletion, an
// import); false when the chart is held elsewhere and it stays for later.
bool completarPendiente(const QString& yearFolder);

// The client's mask as its digit text, from usuario (program folder, tag "id");
// empty when the client is not there.
QString mascaraCliente(const QString& programFolder, int clientId);

// The names of the price indices (program folder's indices), by id.
QHash<int, QString> nombresIndices(const QString& programFolder);

// The price indices in id order, names trimmed, as the pickers offer them.
struct IndicePrecios {
    int id = 0;
    QString nombre;
};
QVector<IndicePrecios> indicesPorId(const QString& programFolder);

}  // namespace accounts
