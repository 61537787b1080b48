#include "listaasientos.h"

#include "campos.h"
#include "engine/codepage.h"
#include "engine/dbf.h"
#include "engine/field.h"
#include "engine/table.h"
#include "tablas.h"

#include <cstring>

namespace journal {

namespace {

// A field of the asientos records the page shows, read from a record's bytes as
// Table::value reads it but without a QVariant: the page reads six per entry of a
// year that may hold a hundred thousand. The field is found by name once; one the
// table lacks reads as blank, and one of another type than the catalogue's, a text
// padded with NULs or a number that does not parse goes through Table::value (which
// reads those, or says what is wrong with them).
class Lector {
public:
    Lector(const engine::Table& t, const QString& nombre) : t_(t), pos_(t.fieldPos(nombre)) {
        if (pos_) f_ = t.fields()[pos_ - 1];
    }

    qint64 entero(const char* r) const {
        engine::Decimal d;
        if (numero(r, &d)) return d.rescaled(0).units;
        return pos_ ? tablas::numero(t_.value(pos_)) : 0;
    }
    Centavos centavos(const char* r) const {
        engine::Decimal d;
        if (numero(r, &d)) return Centavos(d.cents());
        return pos_ ? Centavos::deCampo(t_.value(pos_)) : Centavos();
    }
    QDate fecha(const char* r) const {
        if (!pos_) return QDate();
        if (f_.type == 'D') return engine::decodeDate(r + f_.offset);
        return t_.value(pos_).toDate();
    }
    // Into `out`, over the text it held when that is no one else's.
    void texto(const char* r, QString* out) const {
        if (!pos_)
            *out = QString();
        else if (f_.type == 'C' && !std::memchr(r + f_.offset, '\0', size_t(f_.width)))
            engine::fromCp850(r + f_.offset, f_.width, out);
        else
            *out = t_.value(pos_).toString();
    }

private:
    bool numero(const char* r, engine::Decimal* d) const {
        return pos_ && f_.type == 'N' && engine::Decimal::parse(r + f_.offset, f_.width, d);
    }
    const engine::Table& t_;
    int pos_;
    engine::FieldDesc f_;
};

}  // namespace

bool filasAsientos(const QString& carpetaAnio, QVector<FilaAsiento>* filas) {
    // The rows of an earlier fill are written over, each field of each, so that
    // filling the page again frees and allocates no text that kept its length;
    // whatever ends the fill leaves only the rows read whole.
    int n = 0;
    try {
        auto asientos = tablas::abrirTabla(carpetaAnio, QStringLiteral("asientos"));
        if (!asientos) {
            filas->clear();
            return false;
        }
        engine::Table& t = *asientos->table();
        const Lector numero(t, campos::asientos::NUMERO), id(t, campos::asientos::ID),
            fecha(t, campos::asientos::FECHA), detalle(t, campos::asientos::DETALLE),
            debe(t, campos::asientos::DEBE), haber(t, campos::asientos::HABER);
        asientos->setOrder(QStringLiteral("numero"));
        // Blank headers (number 0) sort first; the numbered entries start at 1.
        asientos->seek(qlonglong(1), true);
        // The table's own count, not the dbserver's, which walks every record.
        filas->reserve(int(t.recCount()));
        for (; !t.eof(); t.skip()) {
            const char* r = t.recordBytes().constData();
            const int nro = int(numero.entero(r));
            if (nro <= 0) continue;
            if (n == filas->size()) filas->append(FilaAsiento());
            FilaAsiento& f = (*filas)[n];
            f.numero = nro;
            f.id = id.entero(r);
            f.fecha = fecha.fecha(r);
            detalle.texto(r, &f.detalle);
            f.debe = debe.centavos(r);
            f.haber = haber.centavos(r);
            ++n;
        }
    } catch (...) {
        filas->resize(n);
        throw;
    }
    filas->resize(n);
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
    if (recno == 0) return 0;
    auto asientos = tablas::abrirParaLeer(carpetaAnio, QStringLiteral("asientos"));
    if (recno > asientos->table()->recCount()) return 0;
    asientos->goTo(recno);
    return tablas::numero(asientos->get(campos::asientos::NUMERO)) > 0 ? tablas::numero(asientos->get(campos::asientos::ID)) : 0;
}

int anchoNumero(int mayor) { return mayor > 0 ? QString::number(mayor).size() : 1; }

}  // namespace journal
