/*
 * Stores template entries across asitipo and movitipo. guardar and eliminar open both tables with
 * asitipo locked whole through abrirBloqueadas, and they write headers and lines in an order that
 * survives a cut at any puntoDeCorte. lista, leer, leerRegistro and lineasDe only read. Headers
 * are found through the numero order and lines through the movimiento and movitem orders. The
 * tables are held in unique_ptrs and go when each function returns.
 */
#include "plantillas.h"

#include "campos.h"
#include "corte.h"
#include "resultado.h"
#include "engine/error.h"
#include "tablas.h"

#include <algorithm>

namespace journal {

namespace {

// Blanks every movitipo line of a template number. The caller holds the file
// lock of asitipo, so no other workstation writes lines of that number meanwhile.
void borrarLineas(dbserver& mov, int numero) {
    mov.setOrder(QStringLiteral("movimiento"));
    // Seeks again after each deletion and stops when no line of the number is found, or returns
    // early when the record lock can't be had, leaving the remaining lines.
    while (mov.seek(qlonglong(numero))) {
        if (!tablas::conPaciencia([&mov] { return mov.RLock(); })) return;
        mov.delRec();
        mov.unlock();
        puntoDeCorte();
    }
}

// Both template tables, with asitipo locked whole; none when either won't open
// or the lock is refused.
struct Abiertas {
    std::unique_ptr<dbserver> tipo, mov;
};
Abiertas abrirBloqueadas(const QString& carpeta) {
    Abiertas a{tablas::abrirTabla(carpeta, QStringLiteral("asitipo")),
               tablas::abrirTabla(carpeta, QStringLiteral("movitipo"))};
    // An empty Abiertas has both pointers null, so callers test tipo alone.
    if (!a.tipo || !a.mov) return {};
    dbserver* t = a.tipo.get();
    if (!tablas::conPaciencia([t] { return t->Lock(); })) return {};
    return a;
}

}  // namespace

Plantillas::Plantillas(QString carpetaAnio) : carpeta_(std::move(carpetaAnio)) {}

::Resultado Plantillas::guardar(const QString& detalle, const QVector<LineaPlantilla>& lineas, int* numero) {
    Abiertas a = abrirBloqueadas(carpeta_);
    if (!a.tipo) return ::Resultado::falla(tablaOcupada());
    dbserver* const tipo = a.tipo.get();
    dbserver* const mov = a.mov.get();
    tipo->setOrder(QStringLiteral("numero"));
    tipo->goBottom();
    // Takes the highest number plus one, with a negative highest counting as 0: with 7 last the
    // new template is 8, and with none it is 1.
    const int nuevo = tipo->Eof() ? 1 : int(std::max<qint64>(tablas::numero(tipo->get(campos::asitipo::NUMERO)), 0)) + 1;
    // Lines left under this number by a save cut short are cleared before the header claims it.
    borrarLineas(*mov, nuevo);
    if (!tipo->Append()) return ::Resultado::falla(tablaOcupada());
    tipo->set(campos::asitipo::NUMERO, qlonglong(nuevo));
    tipo->set(campos::asitipo::DETALLE, detalle.trimmed());
    puntoDeCorte();
    for (const LineaPlantilla& l : lineas) {
        // Skipped lines leave the other items' numbers as given, so items can have gaps.
        if (l.cuenta.trimmed().isEmpty()) continue;
        if (!mov->Append()) return ::Resultado::falla(tablaOcupada());
        mov->set(campos::movitipo::MOVIMIENTO, qlonglong(nuevo));
        mov->set(campos::movitipo::ITEM, qlonglong(l.item));
        mov->set(campos::movitipo::CUENTA, l.cuenta.trimmed());
        mov->set(campos::movitipo::DETALLE, l.detalle);
        mov->unlock();
        puntoDeCorte();
    }
    tipo->unlock();
    if (numero) *numero = nuevo;
    return ::Resultado{};
}

bool Plantillas::lista(QVector<Plantilla>* out) const {
    out->clear();
    auto tipo = tablas::abrirTabla(carpeta_, QStringLiteral("asitipo"));
    if (!tipo) return false;
    tipo->setOrder(QStringLiteral("numero"));
    // A soft seek to 1 starts past the blank headers numbered 0; the loop still skips any number
    // not above 0.
    tipo->seek(qlonglong(1), true);
    for (; !tipo->Eof(); tipo->skip(1)) {
        Plantilla p;
        p.numero = int(tablas::numero(tipo->get(campos::asitipo::NUMERO)));
        if (p.numero <= 0) continue;
        p.recno = tipo->RecNo();
        p.detalle = tablas::texto(tipo->get(campos::asitipo::DETALLE));
        out->append(p);
    }
    return true;
}

QVector<LineaPlantilla> Plantillas::lineasDe(int numero) const {
    QVector<LineaPlantilla> out;
    auto mov = tablas::abrirTabla(carpeta_, QStringLiteral("movitipo"));
    if (!mov || numero <= 0) return out;
    mov->setOrder(QStringLiteral("movitem"));
    // The movitem key starts with the number right-justified to eight characters; the loop stops
    // at the first line of another number.
    mov->seek(QString::number(numero).rightJustified(8), true);
    for (; !mov->Eof() && tablas::numero(mov->get(campos::movitipo::MOVIMIENTO)) == numero; mov->skip(1))
        out << LineaPlantilla{int(tablas::numero(mov->get(campos::movitipo::ITEM))), tablas::texto(mov->get(campos::movitipo::CUENTA)),
                              tablas::texto(mov->get(campos::movitipo::DETALLE))};
    return out;
}

Plantilla Plantillas::leer(int numero) const {
    Plantilla p;
    auto tipo = tablas::abrirTabla(carpeta_, QStringLiteral("asitipo"));
    if (!tipo || numero <= 0) return p;
    tipo->setOrder(QStringLiteral("numero"));
    if (!tipo->seek(qlonglong(numero))) return p;
    p.recno = tipo->RecNo();
    p.numero = numero;
    p.detalle = tablas::texto(tipo->get(campos::asitipo::DETALLE));
    // The header's table is closed before lineasDe opens movitipo.
    tipo->close();
    p.lineas = lineasDe(numero);
    return p;
}

Plantilla Plantillas::leerRegistro(quint32 recno) const {
    auto tipo = tablas::abrirTabla(carpeta_, QStringLiteral("asitipo"));
    if (!tipo || recno == 0 || recno > tipo->RecCount()) return {};
    tipo->goTo(recno);
    // A blank record reads as number 0, which leer answers with an empty Plantilla.
    const int n = int(tablas::numero(tipo->get(campos::asitipo::NUMERO)));
    tipo->close();
    return leer(n);
}

::Resultado Plantillas::eliminar(int numero) {
    Abiertas a = abrirBloqueadas(carpeta_);
    if (!a.tipo) return ::Resultado::falla(tablaOcupada());
    dbserver* const tipo = a.tipo.get();
    dbserver* const mov = a.mov.get();
    tipo->setOrder(QStringLiteral("numero"));
    // Loops so that every header carrying the number is blanked, not only the first.
    while (numero > 0 && tipo->seek(qlonglong(numero))) {
        tipo->delRec();
        puntoDeCorte();
    }
    borrarLineas(*mov, numero);
    tipo->unlock();
    return ::Resultado{};
}

}  // namespace journal
