/*
 * Keeps the balance table's monthly totals by account and month. postear and desdeLineas build a
 * Totales map, posting each amount to the account and every code cadena gives. planear then reads
 * the rows those keys touch and works out what they will hold, raising a width error before any
 * write. aplicar writes that plan, reusing blank rows or appending. planear must run before
 * aplicar, because the plan's record numbers point at rows found when it was made.
 */
#include "totales.h"

#include "accountcodes.h"
#include "campos.h"
#include "centavos.h"
#include "corte.h"
#include "dbserver.h"
#include "engine/codepage.h"
#include "engine/error.h"
#include "engine/field.h"
#include "engine/table.h"
#include "mes.h"
#include "tablas.h"

#include <QHash>
#include <cstring>

namespace journal {

using tablas::texto;

namespace {

// balance.DEBE and HABER are N 18.2: fifteen digits before the point.
constexpr Centavos kMaxTotal(999999999999999LL * 100 + 99);
// The negative bound has one digit less because the minus sign takes one of the fifteen integer
// positions of an N 18.2 field.
constexpr Centavos kMinTotal(-(99999999999999LL * 100 + 99));

// Throws the engine's data-width error naming the account and month key when a total falls outside
// the field's range.
void cabe(const QString& file, const Clave& k, Centavos v) {
    if (v > kMaxTotal || v < kMinTotal)
        throw engine::AppError(engine::KindDataWidth, "JOURNAL", 1,
                               QStringLiteral("El total de la cuenta %1 del mes %2 no cabe en su campo")
                                   .arg(k.first)
                                   .arg(k.second),
                               file, "postear");
}
}  // namespace

QStringList cadena(const QString& code, const QString& mask) {
    QStringList out;
    QString c = code.trimmed();
    // Stops when the parent lookup gives an empty code, and also once the list holds kLevels + 1
    // codes, so a lookup that never empties still ends.
    while (!c.isEmpty() && out.size() <= accountcodes::kLevels) {
        out << c;
        c = accountcodes::buscaMadre(c, mask).trimmed();
    }
    return out;
}

void postear(Totales& totales, const QString& code, Centavos importe, int mes, const QString& mask, int signo) {
    // The side is chosen by importe, not by cambio, so a reversal lowers the side its posting
    // raised: a debit of 500 adds 500 to debe, and its reversal adds -500 to debe.
    const Centavos cambio = signo < 0 ? -importe : importe;
    for (const QString& c : cadena(code, mask)) {
        Movimiento& m = totales[Clave(c, mes)];
        if (importe > Centavos()) m.debe += cambio;
        else m.haber -= cambio;
    }
}

QString claveCuentaMes(const QString& code, int mes) {
    // A code longer than 15 is cut; for example, code 1101 with month key 2403 gives 1101, then
    // eleven spaces, then 2403.
    return code.leftJustified(15, QLatin1Char(' '), true) + QStringLiteral("%1").arg(mes, 4);
}

Plan planear(dbserver& balance, const Totales& cambios) {
    Plan plan;
    balance.clearFilter();
    balance.setOrder(QStringLiteral("cuentames"));
    for (auto it = cambios.cbegin(); it != cambios.cend(); ++it) {
        Plan::Fila f;
        f.clave = it.key();
        f.reversion = it->debe < Centavos() || it->haber < Centavos();
        const QString key = claveCuentaMes(it.key().first, it.key().second);
        // The found row's own account and month are compared with the key as well, so only a row
        // holding exactly that key gives its record number and current totals.
        if (balance.seek(key) && texto(balance.get(campos::balance::CUENTA)) == it.key().first &&
            tablas::numero(balance.get(campos::balance::MES)) == it.key().second) {
            f.recno = balance.RecNo();
            f.nuevo.debe = Centavos::deCampo(balance.get(campos::balance::DEBE));
            f.nuevo.haber = Centavos::deCampo(balance.get(campos::balance::HABER));
        }
        // A reversal that finds no row has nothing to take off (the totals were
        // rebuilt without it, or never had it): it is passed over.
        if (!f.recno && it->debe <= Centavos() && it->haber <= Centavos() && f.reversion) continue;
        f.nuevo.debe += it->debe;
        f.nuevo.haber += it->haber;
        // Both sides are checked for every key before aplicar writes anything.
        cabe(balance.table()->fileName(), f.clave, f.nuevo.debe);
        cabe(balance.table()->fileName(), f.clave, f.nuevo.haber);
        plan.filas << f;
    }
    return plan;
}

namespace {
// A free balance row: found by the blank key and checked to be blank in full.
bool filaBlanca(dbserver& balance) {
    if (!balance.seek(claveCuentaMes(QString(), 0))) return false;
    for (; !balance.Eof(); balance.skip(1)) {
        // Rows are walked while their key stays blank. One with amounts is passed over, and the
        // table is left on the 0/0 row returned, where the caller writes.
        if (!texto(balance.get(campos::balance::CUENTA)).isEmpty() ||
            tablas::numero(balance.get(campos::balance::MES)) != 0)
            return false;
        if (Movimiento{Centavos::deCampo(balance.get(campos::balance::DEBE)),
                       Centavos::deCampo(balance.get(campos::balance::HABER))} == Movimiento())
            return true;
    }
    return false;
}
}  // namespace

void aplicar(dbserver& balance, const Plan& plan, bool reusar) {
    balance.clearFilter();
    balance.setOrder(QStringLiteral("cuentames"));
    for (const Plan::Fila& f : plan.filas) {
        if (f.recno) {
            balance.goTo(f.recno);
            // Only a reversal frees a row at 0/0 (500/0 reversed by -500); a plain change that
            // reaches 0/0 keeps its row.
            if (f.reversion && f.nuevo.debe == Centavos() && f.nuevo.haber == Centavos()) {
                balance.delRec();
            } else {
                balance.fieldsPut(
                    {{campos::balance::DEBE, f.nuevo.debe.aCampo()}, {campos::balance::HABER, f.nuevo.haber.aCampo()}});
            }
        } else {
            const dbserver::Campos fila{{campos::balance::CUENTA, f.clave.first},
                                        {campos::balance::MES, qlonglong(f.clave.second)},
                                        {campos::balance::DEBE, f.nuevo.debe.aCampo()},
                                        {campos::balance::HABER, f.nuevo.haber.aCampo()}};
            // A new row is one change of the table (with its keys), not one per field.
            if (reusar && filaBlanca(balance)) balance.fieldsPut(fila);
            else if (!balance.Append(fila))
                throw engine::AppError(engine::KindAppendLock, "JOURNAL", 2,
                                       QStringLiteral("No se pudo agregar una fila de totales"),
                                       balance.table()->fileName(), "postear", 0, true);
        }
        puntoDeCorte();
    }
}

Totales desdeLineas(dbserver& asimovim, const QString& mask, const std::function<bool(qint64)>& vivo,
                    QVector<quint32>* huerfanas, const Avance& avance) {
    engine::Table& t = *asimovim.table();
    asimovim.clearFilter();
    asimovim.setOrder(QString());
    // fieldPos counts from 1; the descriptors give each field's offset and width in the raw record
    // bytes.
    const engine::FieldDesc& fId = t.fields()[t.fieldPos(campos::asimovim::ID) - 1];
    const engine::FieldDesc& fCuenta = t.fields()[t.fieldPos(campos::asimovim::CUENTA) - 1];
    const engine::FieldDesc& fFecha = t.fields()[t.fieldPos(campos::asimovim::FECHA) - 1];
    const engine::FieldDesc& fImporte = t.fields()[t.fieldPos(campos::asimovim::IMPORTE) - 1];
    // Keyed by the stored bytes of the code and of the date's year and month.
    QHash<QByteArray, Movimiento> porLinea;
    // One buffer for every line's key: the hash copies it only for a new key.
    QByteArray clave(fCuenta.width + 6, ' ');
    const qint64 total = avance ? qint64(t.recCount()) : 0;
    qint64 pasados = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (avance && ++pasados % kCadaAvance == 0) avance(pasados, total);
        const char* r = t.recordBytes().constData();
        engine::Decimal id, imp;
        // A record whose ID does not parse or is not positive is passed over without being listed
        // as an orphan.
        if (!engine::Decimal::parse(r + fId.offset, fId.width, &id) || id.units <= 0) continue;
        if (!vivo(id.units)) {
            if (huerfanas) *huerfanas << t.recNo();
            continue;
        }
        engine::Decimal::parse(r + fImporte.offset, fImporte.width, &imp);
        const Centavos c(imp.cents());
        char* k = clave.data();
        memcpy(k, r + fCuenta.offset, size_t(fCuenta.width));
        // Only the first six bytes of the stored date are copied, the year and month, so lines of
        // one account and month share a key whatever their day.
        memcpy(k + fCuenta.width, r + fFecha.offset, 6);
        Movimiento& m = porLinea[clave];
        if (c > Centavos()) m.debe += c;
        else m.haber -= c;
    }
    Totales out;
    for (auto it = porLinea.cbegin(); it != porLinea.cend(); ++it) {
        const QString code = engine::fromCp850(it.key().left(fCuenta.width)).trimmed();
        const QByteArray ym = it.key().mid(fCuenta.width);
        // The month key is the year's last two digits times 100 plus the month: stored bytes
        // 202403 give 24*100+3 = 2403, and a blank date gives 0.
        const int mes = ym.trimmed().isEmpty() ? 0 : ym.mid(2, 2).toInt() * 100 + ym.mid(4, 2).toInt();
        for (const QString& x : cadena(code, mask)) {
            Movimiento& m = out[Clave(x, mes)];
            m.debe += it->debe;
            m.haber += it->haber;
        }
    }
    return out;
}

}  // namespace journal
