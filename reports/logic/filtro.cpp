#include "filtro.h"

#include "accountcodes.h"
#include "dbserver.h"
#include "tablas.h"

namespace informes {

namespace {

CuentaHallada fila(dbserver& t) {
    return CuentaHallada{true, tablas::texto(t.get("CODIGO")), tablas::texto(t.get("DETALLE"))};
}

bool imputable(dbserver& t) { return tablas::numero(t.get("SUBCUENTAS")) == 0; }

}  // namespace

CuentaHallada buscarCuenta(const QString& carpeta, const QString& mask, const QString& texto, bool soloImputables) {
    enum { Ninguna, Alias, Codigo } regla = Ninguna;
    QString clave;
    if (texto.trimmed().size() < 4) {
        regla = Alias;
    }
    if (texto.size() == accountcodes::completaMascara(mask).size()) {
        regla = Codigo;
        clave = texto.trimmed();
    }
    if (texto.size() == accountcodes::sumaStr(mask)) {
        regla = Codigo;
        clave = accountcodes::ponerPuntos(texto, mask);
    }
    if (regla == Ninguna) return {};
    auto t = tablas::abrirTabla(carpeta, QStringLiteral("planctas"));
    if (!t) return {};
    CuentaHallada h;
    if (regla == Alias) {
        const QString digitos = texto.trimmed();
        int n = 0;
        for (QChar c : digitos) {
            if (!c.isDigit()) break;
            n = n * 10 + c.digitValue();
        }
        // 0 is the alias of every account without one: it names none of them,
        // and neither does a text that does not begin with digits.
        t->setOrder(QStringLiteral("alias"));
        if (n > 0 && t->seek(qlonglong(n))) {
            for (; !t->Eof() && tablas::numero(t->get("ALIAS")) == n; t->skip(1)) {
                if (tablas::texto(t->get("CODIGO")).isEmpty() || (soloImputables && !imputable(*t))) continue;
                h = fila(*t);
                break;
            }
        }
    } else {
        t->setOrder(QStringLiteral("codigo"));
        if (tablas::buscarCodigo(*t, clave) && (!soloImputables || imputable(*t))) h = fila(*t);
    }
    t->close();
    return h;
}

CuentaHallada extremo(const QString& carpeta, bool ultimo, bool soloImputables) {
    auto t = tablas::abrirTabla(carpeta, QStringLiteral("planctas"));
    if (!t) return {};
    t->setOrder(QStringLiteral("codigo"));
    CuentaHallada h;
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        if (tablas::texto(t->get("CODIGO")).isEmpty() || (soloImputables && !imputable(*t))) continue;
        h = fila(*t);
        if (!ultimo) break;
    }
    t->close();
    return h;
}

bool hayCodigo(const QString& carpeta, const QString& texto) {
    if (texto.trimmed().isEmpty()) return false;
    auto t = tablas::abrirTabla(carpeta, QStringLiteral("planctas"));
    if (!t) return false;
    t->setOrder(QStringLiteral("codigo"));
    const bool ok = t->seek(texto.trimmed());
    t->close();
    return ok;
}

}  // namespace informes
