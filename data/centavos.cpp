#include "centavos.h"

#include "engine/field.h"

namespace {

QString conDecimales(qint64 centavos, char separador) {
    // Written by hand into one buffer: the entries page formats three of these
    // per entry. The magnitude is taken unsigned so the most negative value has one.
    quint64 a = centavos < 0 ? 0 - quint64(centavos) : quint64(centavos);
    char buf[32];
    char* const fin = buf + sizeof buf;
    char* p = fin;
    *--p = char('0' + a % 10);
    a /= 10;
    *--p = char('0' + a % 10);
    a /= 10;
    *--p = separador;
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (centavos < 0) *--p = '-';
    return QString::fromLatin1(p, int(fin - p));
}

}  // namespace

Centavos Centavos::deCampo(const QVariant& campo) {
    if (campo.userType() == qMetaTypeId<engine::Decimal>()) return Centavos(campo.value<engine::Decimal>().cents());
    if (!campo.isValid()) return Centavos();
    return Centavos(campo.toLongLong() * 100);
}

QVariant Centavos::aCampo() const { return QVariant::fromValue(engine::Decimal::fromCents(c_)); }

bool Centavos::leer(const QByteArray& texto, Centavos* out) {
    engine::Decimal d, c;
    if (!engine::Decimal::parse(texto, &d) || !d.rescale(2, &c)) return false;
    *out = Centavos(c.units);
    return true;
}

QString Centavos::impreso() const { return conDecimales(c_, '.'); }

QString Centavos::pantalla() const { return conDecimales(c_, ','); }
