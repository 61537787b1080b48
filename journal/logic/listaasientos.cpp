#include "listaasientos.h"

#include "importe.h"
#include "tablas.h"
#include "totales.h"

namespace journal {

bool filasAsientos(const QString& carpetaAnio, QVector<FilaAsiento>* filas) {
    filas->clear();
    auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"));
    if (!asientos) return false;
    asientos->setOrder(QStringLiteral("numero"));
    // Blank headers (number 0) sort first; the numbered entries start at 1.
    asientos->seek(qlonglong(1), true);
    filas->reserve(int(asientos->RecCount()));
    for (; !asientos->Eof(); asientos->skip(1)) {
        FilaAsiento f;
        f.numero = int(tablas::numero(asientos->get(QStringLiteral("NUMERO"))));
        if (f.numero <= 0) continue;
        f.id = tablas::numero(asientos->get(QStringLiteral("ID")));
        f.fecha = asientos->get(QStringLiteral("FECHA")).toDate();
        f.detalle = asientos->get(QStringLiteral("DETALLE")).toString();
        f.debe = centavos(asientos->get(QStringLiteral("DEBE")));
        f.haber = centavos(asientos->get(QStringLiteral("HABER")));
        filas->append(f);
    }
    return true;
}

namespace {

// yyyy-MM-dd, by hand: QDate::toString parses its format at every call.
QString fechaIso(const QDate& d) {
    if (!d.isValid()) return QString();
    int y = 0, m = 0, dd = 0;
    d.getDate(&y, &m, &dd);
    return QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(m).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(dd).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QStringList textosFila(const FilaAsiento& f, int ancho) {
    return {QString::number(f.numero).rightJustified(ancho, QLatin1Char('0')),
            f.detalle,
            fechaIso(f.fecha),
            textoCelda(f.debe),
            textoCelda(f.haber),
            textoCelda(f.debe - f.haber)};
}

Punto puntoDePartida(const QString& carpetaAnio) {
    Punto p;
    if (auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"))) {
        asientos->setOrder(QStringLiteral("numero"));
        asientos->goBottom();
        if (!asientos->Eof() && tablas::numero(asientos->get("NUMERO")) > 0)
            p.idMayorNumero = tablas::numero(asientos->get("ID"));
        asientos->setOrder(QStringLiteral("id"));
        asientos->goBottom();
        if (!asientos->Eof() && tablas::numero(asientos->get("ID")) > 0) p.fechaUltimoId = asientos->get("FECHA").toDate();
    }
    if (auto configen = tablas::abrirTabla(carpetaAnio, QStringLiteral("configen"))) {
        configen->goTop();
        if (!configen->Eof()) p.propuesto = int(tablas::numero(configen->get("ULTNUMASI"))) + 1;
    }
    return p;
}

qint64 idDeRegistro(const QString& carpetaAnio, quint32 recno) {
    auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"));
    if (!asientos || recno == 0 || recno > asientos->RecCount()) return 0;
    asientos->goTo(recno);
    return tablas::numero(asientos->get("NUMERO")) > 0 ? tablas::numero(asientos->get("ID")) : 0;
}

int anchoNumero(int mayor) { return mayor > 0 ? QString::number(mayor).size() : 1; }

}  // namespace journal
