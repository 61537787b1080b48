#include "ejercicios.h"

#include <QDir>

#include "archivos.h"
#include "campos.h"
#include "engine/fileio.h"
#include "cambios.h"
#include "chart.h"
#include "catalog.h"
#include "tablas.h"
#include "dbserver.h"
#include "engine/table.h"
#include "indexbuild.h"

namespace ejercicios {

const char* const kCerrarAntes = "Para crear un nuevo ejercicio primero debe cerrar el período ";

namespace {

Propuesta proponer(dbserver& p) {
    Propuesta r;
    p.setOrder("periodo");
    p.setfilter([](const dbserver& x) { return x.get(campos::periodo::PERIODO).toLongLong() > 0; }, "periodo > 0");
    p.goBottom();
    if (p.Eof()) {
        r.error = "El cliente no tiene ejercicios";
        return r;
    }
    const int ultimo = int(p.get(campos::periodo::PERIODO).toLongLong());
    const QDate fin = p.get(campos::periodo::FECHAFIN).toDate();
    p.skip(-1);
    if (!p.Bof() && !p.get(campos::periodo::CERRADO).toBool()) {
        r.error = kCerrarAntes + QString::number(p.get(campos::periodo::PERIODO).toLongLong());
        return r;
    }
    if (!fin.isValid()) {
        r.error = QString("El ejercicio %1 no tiene fecha de cierre").arg(ultimo);
        return r;
    }
    r.periodo = ultimo + 1;
    r.fechaIni = fin.addDays(1);
    r.fechaFin = finSiguiente(fin);
    return r;
}

// Copies tables of a fiscal year that other workstations may be writing: the
// file lock of each keeps every writer out while its bytes are read.
Resultado copiarBloqueadas(const QString& desde, const QString& hacia, const QStringList& tablas) {
    for (const QString& nombre : tablas) {
        engine::Table t;
        const QString origen = engine::io::findIgnoringCase(desde, nombre + ".dbf");
        if (origen.isEmpty())
            return Resultado::falla(QString("No se encuentra el archivo %1").arg(QDir(desde).filePath(nombre + ".dbf")));
        if (!t.open(origen, engine::OpenMode::Shared) || !t.lockFile())
            return Resultado::falla(tablaOcupada());
        const Resultado r = archivos::copiar(desde, hacia, {nombre + ".dbf"});
        if (!r.ok()) return r;
    }
    return Resultado::bien();
}

}  // namespace

QString Propuesta::pregunta() const {
    return "¿Crear ejercicio con fecha de cierre " + fechaFin.toString("dd/MM/yyyy") + "?";
}

QDate finSiguiente(const QDate& fin) {
    const int anio = fin.year() + 1;
    return QDate(anio, fin.month(), qMin(fin.day(), QDate(anio, fin.month(), 1).daysInMonth()));
}

Ejercicios::Ejercicios(const QString& programa, int cliente)
    : programa_(archivos::absoluta(programa)), cliente_(cliente),
      carpetaCliente_(catalog::clientFolder(programa_, cliente_)) {}

QString Ejercicios::carpeta(int periodo) const {
    if (!valido()) return {};
    return catalog::yearFolder(programa_, cliente_, periodo);
}

QString Ejercicios::tablaPeriodo() const { return QDir(carpetaCliente_).filePath("periodo"); }

Resultado Ejercicios::prepararIndice() {
    if (!valido()) return Resultado::falla(QString("Número de cliente inválido: %1").arg(cliente_));
    const QString dbf = engine::io::findIgnoringCase(carpetaCliente_, "periodo.dbf");
    if (dbf.isEmpty())
        return Resultado::falla(QString("No se encuentra la tabla de ejercicios del cliente en %1").arg(carpetaCliente_));
    if (!indexbuild::buildIndex(dbf, catalog::tagsFor("periodo", catalog::Builder::ClientSelection),
                                indexbuild::WhenPresent::Keep))
        return Resultado::falla(tablaOcupada());
    return Resultado::bien();
}

Lista Ejercicios::listar() const {
    Lista lista;
    if (!valido()) return lista;
    dbserver p(tablaPeriodo());
    if (!p.isOpen()) {
        lista.error = tablaEnUso(QStringLiteral("periodo"));
        return lista;
    }
    QVector<Ejercicio>& out = lista.filas;
    p.setOrder("periodo");
    p.setfilter([](const dbserver& x) { return x.get(campos::periodo::PERIODO).toLongLong() > 0; }, "periodo > 0");
    for (p.goTop(); !p.Eof(); p.skip())
        out.push_back({int(p.get(campos::periodo::PERIODO).toLongLong()), p.get(campos::periodo::FECHAINI).toDate(),
                       p.get(campos::periodo::FECHAFIN).toDate(), p.get(campos::periodo::PERACTUAL).toBool(),
                       p.get(campos::periodo::ABIERTO).toBool(), p.get(campos::periodo::CERRADO).toBool(),
                       p.get(campos::periodo::MIGRADO).toBool()});
    return lista;
}

int Ejercicios::elegido() const { return listar().elegido(); }

int Lista::elegido() const {
    int ultimo = 0;
    for (const Ejercicio& e : filas) {
        if (e.actual) return e.periodo;
        ultimo = e.periodo;
    }
    return ultimo;
}

Resultado Ejercicios::indicesFaltantes(int periodo) const {
    const QString anio = carpeta(periodo);
    if (anio.isEmpty() || !QDir(anio).exists())
        return Resultado::falla(QString("No existe la carpeta del ejercicio %1").arg(periodo));
    catalog::Places lugares{programa_, carpetaCliente_, anio};
    const QVector<catalog::IndexJob> trabajos = catalog::indexJobs(catalog::Builder::YearSelection);
    const indexbuild::Report r = indexbuild::buildIndexes(trabajos, lugares, indexbuild::WhenPresent::Keep);
    if (!r.busy.isEmpty()) return Resultado::falla(tablaOcupada());
    // A file that lacks a tag still serves: one held elsewhere waits for the next
    // selection instead of refusing this one.
    indexbuild::addCatalogueTags(trabajos, lugares);
    return Resultado::bien();
}

Resultado Ejercicios::marcarActual(int periodo) {
    dbserver p(tablaPeriodo());
    // Another workstation starting at the same moment marks its year for a moment.
    if (!p.isOpen() || !tablas::conPaciencia([&] { return p.Lock(); })) return Resultado::falla(tablaOcupada());
    // The table itself is walked, not an index: periodo.cdx may disagree with it
    // (another program wrote the table, an index file was left from a copy), and
    // a flag its index misses would stay set beside the new one.
    p.setOrder(QString());
    quint32 elegida = 0;
    for (p.goTop(); !p.Eof() && elegida == 0; p.skip())
        if (periodo > 0 && p.get(campos::periodo::PERIODO).toLongLong() == periodo) elegida = p.RecNo();
    if (elegida == 0) return Resultado::falla(QString("El ejercicio %1 no existe").arg(periodo));
    for (p.goTop(); !p.Eof(); p.skip())
        if (p.RecNo() != elegida && p.get(campos::periodo::PERACTUAL).toBool())
            p.set(campos::periodo::PERACTUAL, false);
    p.goTo(elegida);
    p.set(campos::periodo::PERACTUAL, true);
    return Resultado::bien();
}

Propuesta Ejercicios::proponerSiguiente() const {
    Propuesta r;
    if (!valido()) {
        r.error = "Número de cliente inválido";
        return r;
    }
    dbserver p(tablaPeriodo());
    if (!p.isOpen()) {
        r.error = tablaOcupada();
        return r;
    }
    return proponer(p);
}

Resultado Ejercicios::crearSiguiente(const Propuesta& propuesta) {
    if (!valido() || !propuesta.ok() || propuesta.periodo <= 0)
        return Resultado::falla(propuesta.ok() ? QString("Ejercicio inválido") : propuesta.error);
    dbserver p(tablaPeriodo());
    if (!p.isOpen() || !p.Lock()) return Resultado::falla(tablaOcupada());
    // Under the lock: the year may have been opened by another workstation since
    // the question, or the rule may no longer hold.
    if (!enCurso().completar({{QDir(programa_).relativeFilePath(tablaPeriodo()), &p}}))
        return Resultado::falla(tablaOcupada());
    const Propuesta ahora = proponer(p);
    if (!ahora.ok()) return Resultado::falla(ahora.error);
    if (ahora.periodo != propuesta.periodo || ahora.fechaFin != propuesta.fechaFin)
        return Resultado::falla(QString("El ejercicio %1 ya fue creado en otra terminal").arg(propuesta.periodo));

    const int anterior = propuesta.periodo - 1;
    const QString nueva = carpeta(propuesta.periodo);
    if (!archivos::libre(nueva))
        return Resultado::falla(QString("La carpeta %1 ya existe y contiene archivos; no se usará").arg(nueva));
    // The new year copies this one's chart and settings: a change of them that
    // died is finished first, so the copy is never half of one (the record that
    // finishes it stays behind in this year).
    if (!accounts::completarPendiente(carpeta(anterior))) return Resultado::falla(tablaOcupada());
    // Until the periodo row is due, a writer that dies leaves a folder the next
    // opening of a year removes.
    cambios::EnCurso registro = enCurso();
    registro.escribir({{QDir(programa_).relativeFilePath(nueva)}, {}, {}});
    cambios::Abandono abandono(registro);
    Resultado r = archivos::crearNueva(nueva);
    if (!r.ok()) return r;
    archivos::Deshacer deshacer(nueva);

    r = archivos::copiar(QDir(programa_).filePath(catalog::kTemplateFolder), nueva,
                         {"asientos.dbf", "asitipo.dbf", "asimovim.dbf", "asimovim.fpt",
                          "movitipo.dbf", "movitipo.fpt", "balance.dbf"});
    if (r.ok()) r = copiarBloqueadas(carpeta(anterior), nueva, {"planctas", "configen"});
    if (!r.ok()) return r;

    const catalog::Places lugares{programa_, carpetaCliente_, nueva};
    // The catalogue's order for a new year: asientos, asimovim, asitipo, movitipo,
    // balance, configen, planctas. All tables are new and nobody else opens them.
    const indexbuild::Report rep = indexbuild::buildIndexes(
        catalog::indexJobs(catalog::Builder::NewFiscalYear), lugares, indexbuild::WhenPresent::Keep);
    if (!rep.busy.isEmpty()) return Resultado::falla(tablaOcupada());
    {
        dbserver c(QDir(nueva).filePath("configen"), {}, false);
        if (!c.isOpen()) return Resultado::falla(tablaOcupada());
        c.goTop();
        if (c.Eof() && !c.Append()) return Resultado::falla(tablaOcupada());
        c.fieldsPut({{campos::configen::ULTIDASI, 0LL}, {campos::configen::ULTNUMASI, 0LL}});
    }

    // The folder is whole: from here the record carries the year's row, and the
    // client's dates, to their end.
    quint32 fila = 0;
    {
        dbserver u(QDir(programa_).filePath("usuario"));
        u.setOrder("id");
        if (u.isOpen() && u.seek(qlonglong(cliente_))) fila = u.RecNo();
    }
    // The year's row is appended by the change itself (under periodo's file lock
    // nobody else appends): an opening undone leaves no blank row, which the
    // wizard would count as a second year.
    const quint32 filaPeriodo = p.table()->recCount() + 1;
    const QString periodoRel = QDir(programa_).relativeFilePath(tablaPeriodo());
    cambios::Registro cambio;
    cambio.escrituras.append({periodoRel, filaPeriodo,
                              {{campos::periodo::PERIODO, qlonglong(propuesta.periodo)},
                               {campos::periodo::FECHAINI, propuesta.fechaIni},
                               {campos::periodo::FECHAFIN, propuesta.fechaFin}}});
    if (fila)
        cambio.escrituras.append({"usuario", fila,
                                  {{campos::usuario::FECHAINI, propuesta.fechaIni},
                                   {campos::usuario::FECHAFIN, propuesta.fechaFin}}});
    registro.escribir(cambio);
    abandono.listo();
    deshacer.listo();
    const cambios::Hecho hecho = registro.hacer(cambio, {{periodoRel, &p}});
    if (hecho.nada) {
        // Given up whole: its folder goes with it.
        archivos::Deshacer quitada(nueva);
        return Resultado::falla(hecho.porque);
    }
    // Refused at usuario's row: the year's row is written, the record stays, and
    // the next comer saves the dates.
    if (hecho.ok() && fila) return Resultado::bien();
    return Resultado::falla(
        QString("El ejercicio %1 fue creado, pero no se pudieron guardar sus fechas en los datos del cliente")
            .arg(propuesta.periodo) +
        (hecho.ok() ? QString() : QStringLiteral(". ") + hecho.porque));
}

cambios::EnCurso Ejercicios::enCurso() const {
    // The opening of a year holds periodo's file lock and keeps its record beside it.
    return cambios::EnCurso(programa_, carpetaCliente_, "periodo");
}

Resultado Ejercicios::completarPendiente() {
    cambios::EnCurso registro = enCurso();
    if (!valido() || !registro.existe()) return Resultado::bien();
    dbserver p(tablaPeriodo());
    if (!p.isOpen() || !tablas::conPaciencia([&] { return p.Lock(); }) ||
        !registro.completar({{QDir(programa_).relativeFilePath(tablaPeriodo()), &p}}))
        return Resultado::falla(tablaOcupada());
    return Resultado::bien();
}

}  // namespace ejercicios
