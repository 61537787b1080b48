#include "filtro.h"

#include "accountcodes.h"
#include "campos.h"
#include "dbserver.h"
#include "tablas.h"

#include <functional>

namespace informes {

namespace {

CuentaHallada fila(dbserver& t) {
    return CuentaHallada{true, tablas::texto(t.get(campos::planctas::CODIGO)), tablas::texto(t.get(campos::planctas::DETALLE))};
}

bool imputable(dbserver& t) { return tablas::numero(t.get(campos::planctas::SUBCUENTAS)) == 0; }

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
    auto t = tablas::abrirParaLeer(carpeta, QStringLiteral("planctas"));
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
            for (; !t->Eof() && tablas::numero(t->get(campos::planctas::ALIAS)) == n; t->skip(1)) {
                if (tablas::texto(t->get(campos::planctas::CODIGO)).isEmpty() || (soloImputables && !imputable(*t))) continue;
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
    auto t = tablas::abrirParaLeer(carpeta, QStringLiteral("planctas"));
    t->setOrder(QStringLiteral("codigo"));
    // From the end asked for, past blank records and summary accounts.
    const int paso = ultimo ? -1 : 1;
    if (ultimo) t->goBottom();
    else t->goTop();
    CuentaHallada h;
    for (; !t->Eof() && !(ultimo && t->Bof()); t->skip(paso)) {
        if (tablas::texto(t->get(campos::planctas::CODIGO)).isEmpty() || (soloImputables && !imputable(*t))) continue;
        h = fila(*t);
        break;
    }
    t->close();
    return h;
}

bool hayCodigo(const QString& carpeta, const QString& texto) {
    if (texto.trimmed().isEmpty()) return false;
    auto t = tablas::abrirParaLeer(carpeta, QStringLiteral("planctas"));
    t->setOrder(QStringLiteral("codigo"));
    const bool ok = t->seek(texto.trimmed());
    t->close();
    return ok;
}

namespace {

// The numbered entry nearest the table's position, going `paso` (1 or -1).
// Blank records (NUMERO 0) sort first in every tag of asientos, so this usually
// stands where it starts.
// Going back past the first record leaves Bof set on it.
void alNumerado(dbserver& t, int paso) {
    while (!t.Eof() && !(paso < 0 && t.Bof()) && tablas::numero(t.get(campos::asientos::NUMERO)) <= 0) t.skip(paso);
}

// Whether a field is above blank on the record at the bottom of `tag`: in the
// order of that field, the bottom holds its highest value.
bool ultimoNoBlanco(const QString& carpeta, const char* tabla, const char* tag,
                    const std::function<bool(dbserver&)>& noBlanco) {
    auto t = tablas::abrirParaLeer(carpeta, QString::fromLatin1(tabla));
    t->setOrder(QString::fromLatin1(tag));
    t->goBottom();
    const bool hay = !t->Eof() && noBlanco(*t);
    t->close();
    return hay;
}

}  // namespace

bool hayAsientos(const QString& carpeta) {
    return ultimoNoBlanco(carpeta, "asientos", "id", [](dbserver& t) { return tablas::numero(t.get(campos::asientos::ID)) > 0; });
}

bool hayCuentas(const QString& carpeta) {
    return ultimoNoBlanco(carpeta, "planctas", "codigo",
                          [](dbserver& t) { return !tablas::texto(t.get(campos::planctas::CODIGO)).isEmpty(); });
}

FechasAsientos fechasAsientos(const QString& carpeta) {
    FechasAsientos f;
    // Only a proposal for the filter: held elsewhere, nothing is proposed.
    auto t = tablas::abrirTabla(carpeta, QStringLiteral("asientos"));
    if (!t) return f;
    t->setOrder(QStringLiteral("fecha"));
    // The empty date keys lowest: the first date is sought past every blank.
    t->seek(QDate::fromJulianDay(1), true);
    alNumerado(*t, 1);
    if (!t->Eof()) f.primera = t->get(campos::asientos::FECHA).toDate();
    t->goBottom();
    alNumerado(*t, -1);
    if (!t->Eof() && !t->Bof()) f.ultima = t->get(campos::asientos::FECHA).toDate();
    t->close();
    return f;
}

std::optional<NumerosAsientos> numerosAsientos(const QString& carpeta) {
    NumerosAsientos n;
    // Held elsewhere: no answer, which the filter tells as busy.
    auto t = tablas::abrirTabla(carpeta, QStringLiteral("asientos"));
    if (!t) return std::nullopt;
    t->setOrder(QStringLiteral("numero"));
    t->goBottom();
    const int ultimo = t->Eof() ? 0 : int(tablas::numero(t->get(campos::asientos::NUMERO)));
    if (ultimo > 0) {
        t->seek(qlonglong(1), true);
        n.primero = t->Eof() ? ultimo : int(tablas::numero(t->get(campos::asientos::NUMERO)));
        n.ultimo = ultimo;
    }
    t->close();
    return n;
}

}  // namespace informes
