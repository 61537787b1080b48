#include "listaasientos.h"

#include "campos.h"
#include "engine/dbf.h"
#include "engine/field.h"
#include "engine/table.h"
#include "tablas.h"

namespace journal {

namespace {

// The fields of the current asientos record the page shows, read from the
// record's bytes as Table::value reads them but without a QVariant for each:
// the page reads six per entry of a year that may hold a hundred thousand.
// The fields are found by name once; a field the table lacks reads as blank,
// and one of another type than the catalogue's, or a number that does not
// parse, goes through Table::value (which says what is wrong with it).
class Lector {
public:
    explicit Lector(engine::Table& t) : t_(t) {}
    int campo(const QString& nombre) const { return t_.fieldPos(nombre); }

    qint64 entero(int pos) const {
        engine::Decimal d;
        if (numero(pos, &d)) return d.rescaled(0).units;
        return pos ? tablas::numero(t_.value(pos)) : 0;
    }
    Centavos centavos(int pos) const {
        engine::Decimal d;
        if (numero(pos, &d)) return Centavos(d.cents());
        return pos ? Centavos::deCampo(t_.value(pos)) : Centavos();
    }
    QDate fecha(int pos) const {
        if (!pos) return QDate();
        const engine::FieldDesc& f = t_.fields()[pos - 1];
        if (f.type == 'D') return engine::decodeDate(t_.recordBytes().constData() + f.offset);
        return t_.value(pos).toDate();
    }
    QString texto(int pos) const { return pos ? t_.value(pos).toString() : QString(); }

private:
    bool numero(int pos, engine::Decimal* d) const {
        if (!pos) return false;
        const engine::FieldDesc& f = t_.fields()[pos - 1];
        return f.type == 'N' && engine::Decimal::parse(t_.recordBytes().constData() + f.offset, f.width, d);
    }
    engine::Table& t_;
};

}  // namespace

bool filasAsientos(const QString& carpetaAnio, QVector<FilaAsiento>* filas) {
    filas->clear();
    auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"));
    if (!asientos) return false;
    engine::Table& t = *asientos->table();
    const Lector r(t);
    const int cNumero = r.campo(campos::asientos::NUMERO), cId = r.campo(campos::asientos::ID), cFecha = r.campo(campos::asientos::FECHA),
              cDetalle = r.campo(campos::asientos::DETALLE), cDebe = r.campo(campos::asientos::DEBE), cHaber = r.campo(campos::asientos::HABER);
    asientos->setOrder(QStringLiteral("numero"));
    // Blank headers (number 0) sort first; the numbered entries start at 1.
    asientos->seek(qlonglong(1), true);
    // The table's own count, not the dbserver's, which walks every record.
    filas->reserve(int(t.recCount()));
    for (; !asientos->Eof(); asientos->skip(1)) {
        FilaAsiento f;
        f.numero = int(r.entero(cNumero));
        if (f.numero <= 0) continue;
        f.id = r.entero(cId);
        f.fecha = r.fecha(cFecha);
        f.detalle = r.texto(cDetalle);
        f.debe = r.centavos(cDebe);
        f.haber = r.centavos(cHaber);
        filas->append(f);
    }
    return true;
}

namespace {

// Digits written right to left ending at `fin`, zero-padded to `ancho`; the
// start of the text.
char* digitos(quint64 n, int ancho, char* fin) {
    char* p = fin;
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (fin - p < ancho) *--p = '0';
    return p;
}

// yyyy-MM-dd, by hand into one buffer: QDate::toString parses its format at
// every call, and the page makes one of these per entry.
QString fechaIso(const QDate& d) {
    if (!d.isValid()) return QString();
    int y = 0, m = 0, dd = 0;
    d.getDate(&y, &m, &dd);
    if (y < 0) {
        return QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
               QString::number(m).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
               QString::number(dd).rightJustified(2, QLatin1Char('0'));
    }
    char buf[32];
    char* const fin = buf + sizeof buf;
    char* p = digitos(quint64(dd), 2, fin);
    *--p = '-';
    p = digitos(quint64(m), 2, p);
    *--p = '-';
    p = digitos(quint64(y), 4, p);
    return QString::fromLatin1(p, int(fin - p));
}

QString numeroRelleno(int numero, int ancho) {
    if (numero < 0) return QString::number(numero).rightJustified(ancho, QLatin1Char('0'));
    char buf[32];
    char* const fin = buf + sizeof buf;
    char* p = digitos(quint64(numero), qMin(ancho, int(sizeof buf) - 1), fin);
    return QString::fromLatin1(p, int(fin - p));
}

}  // namespace

QStringList textosFila(const FilaAsiento& f, int ancho) {
    return {numeroRelleno(f.numero, ancho),
            f.detalle,
            fechaIso(f.fecha),
            f.debe.impreso(),
            f.haber.impreso(),
            (f.debe - f.haber).impreso()};
}

Punto puntoDePartida(const QString& carpetaAnio) {
    Punto p;
    if (auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"))) {
        asientos->setOrder(QStringLiteral("numero"));
        asientos->goBottom();
        if (!asientos->Eof() && tablas::numero(asientos->get(campos::asientos::NUMERO)) > 0)
            p.idMayorNumero = tablas::numero(asientos->get(campos::asientos::ID));
        asientos->setOrder(QStringLiteral("id"));
        asientos->goBottom();
        if (!asientos->Eof() && tablas::numero(asientos->get(campos::asientos::ID)) > 0) p.fechaUltimoId = asientos->get(campos::asientos::FECHA).toDate();
    }
    if (auto configen = tablas::abrirTabla(carpetaAnio, QStringLiteral("configen"))) {
        configen->goTop();
        if (!configen->Eof()) p.propuesto = int(tablas::numero(configen->get(campos::configen::ULTNUMASI))) + 1;
    }
    return p;
}

qint64 idDeRegistro(const QString& carpetaAnio, quint32 recno) {
    auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"));
    if (!asientos || recno == 0 || recno > asientos->table()->recCount()) return 0;
    asientos->goTo(recno);
    return tablas::numero(asientos->get(campos::asientos::NUMERO)) > 0 ? tablas::numero(asientos->get(campos::asientos::ID)) : 0;
}

int anchoNumero(int mayor) { return mayor > 0 ? QString::number(mayor).size() : 1; }

}  // namespace journal
