#include "indices.h"

#include "engine/field.h"
#include "tablas.h"

#include <algorithm>

namespace inflation {

using tablas::numero;

namespace {

qint64 valorDe(const QVariant& v) {
    if (v.canConvert<engine::Decimal>()) return v.value<engine::Decimal>().rescaled(kDecimalesValor).units;
    return numero(v) * 1000000;
}

}  // namespace

bool leerValor(const QString& texto, qint64* valor) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return false;
    engine::Decimal d;
    if (!engine::Decimal::parse(t.toLatin1(), &d) || d.scale > kDecimalesValor) return false;
    engine::Decimal e;
    if (!d.rescale(kDecimalesValor, &e)) return false;
    *valor = e.units;
    return true;
}

QString textoValor(qint64 valor) { return engine::Decimal{valor, kDecimalesValor}.toString(); }

QVector<ValorIndice> valoresDe(const QString& programa, qint64 id) {
    QVector<ValorIndice> out;
    auto t = tablas::abrirTabla(programa, QStringLiteral("inditem"));
    if (!t || id <= 0) return out;
    t->setOrder(QStringLiteral("id"));
    if (!t->seek(qlonglong(id))) return out;
    for (; !t->Eof() && numero(t->get("ID")) == id; t->skip(1))
        out << ValorIndice{t->get("FECHA").toDate(), valorDe(t->get("VALOR"))};
    std::stable_sort(out.begin(), out.end(),
                     [](const ValorIndice& a, const ValorIndice& b) { return a.fecha < b.fecha; });
    return out;
}

qint64 valorEn(const QVector<ValorIndice>& valores, const QDate& fecha) {
    for (const ValorIndice& v : valores)
        if (v.fecha == fecha) return v.valor;
    return 0;
}

QHash<qint64, qint64> ultimosValores(const QString& programa, const QDate& desde, const QDate& hasta) {
    QHash<qint64, qint64> out;
    auto ind = tablas::abrirTabla(programa, QStringLiteral("indices"));
    if (!ind) return out;
    QVector<qint64> ids;
    for (ind->goTop(); !ind->Eof(); ind->skip(1))
        if (numero(ind->get("ID")) > 0) ids << numero(ind->get("ID"));
    for (qint64 id : ids) {
        const QVector<ValorIndice> vs = valoresDe(programa, id);
        for (auto it = vs.crbegin(); it != vs.crend(); ++it)
            if (it->fecha >= desde && it->fecha <= hasta) {
                out.insert(id, it->valor);
                break;
            }
    }
    return out;
}

int valoresEntre(const QString& programa, const QDate& desde, const QDate& hasta) {
    auto t = tablas::abrirTabla(programa, QStringLiteral("inditem"));
    if (!t) return 0;
    int n = 0;
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        const QDate f = t->get("FECHA").toDate();
        if (numero(t->get("ID")) > 0 && f >= desde && f <= hasta) ++n;
    }
    return n;
}

bool datosIndice(const QString& programa, qint64 id, QString* nombre, bool* mensual) {
    auto t = tablas::abrirTabla(programa, QStringLiteral("indices"));
    if (!t || id <= 0) return false;
    t->setOrder(QStringLiteral("id"));
    if (!t->seek(qlonglong(id))) return false;
    if (nombre) *nombre = tablas::texto(t->get("NOMBRE"));
    if (mensual) *mensual = t->get("MENSUAL").toBool();
    return true;
}

}  // namespace inflation
