/*
 * Reads the typed text once as a completed code and, when it has no dots, also as an alias, then
 * walks the chart once, keeping the first postable account that matches each.
 */
#include "celdacuenta.h"

#include "accountcodes.h"

namespace journal {

CandidatosCuenta buscarCuenta(const QVector<accounts::Cuenta>& cuentas, const QString& mascara,
                              const QString& texto) {
    CandidatosCuenta c;
    const QString t = texto.trimmed();
    if (t.isEmpty()) return c;
    if (t.contains(QLatin1Char('.'))) {
        c.codigo = accountcodes::completaCuenta(t, mascara, true);
    } else {
        c.codigo = accountcodes::ponerPuntos(accountcodes::completaCuenta(t, mascara, false), mascara);
        // toInt gives 0 for text that is not a whole number, and an alias of 0 is never looked
        // for.
        c.alias = t.toInt();
    }
    for (const accounts::Cuenta& cta : cuentas) {
        if (cta.subcuentas != 0 || cta.codigo.trimmed().isEmpty()) continue;
        if (c.porCodigo.recno == 0 && cta.codigo.trimmed() == c.codigo) c.porCodigo = cta;
        if (c.alias > 0 && c.porAlias.recno == 0 && cta.alias == c.alias) c.porAlias = cta;
    }
    return c;
}

}  // namespace journal
