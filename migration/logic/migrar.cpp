#include "migrar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "accountcodes.h"
#include "anterior.h"
#include "archivos.h"
#include "campos.h"
#include "catalog.h"
#include "centavos.h"
#include "chart.h"
#include "datautil.h"
#include "dbserver.h"
#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/newfile.h"
#include "indexbuild.h"
#include "mes.h"
#include "registros.h"
#include "resultado.h"
#include "tablas.h"
#include "totales.h"
#include "ubicar.h"
#include "verificar.h"

namespace migracion {

const char* const kSinEjercicios = "Debe seleccionar al menos un ejercicio para migrar";
const char* const kMascarasDistintas = "Las máscaras de cuenta no coinciden";
const char* const kImportacionCorrecta = "Se han importado los datos correctamente";

namespace {

// In a year folder whose periodo row is not written yet.
const char* const kMarca = "migracion.pendiente";
// Its text when the year was filled in its own existing folder.
const char* const kEnSitio = "sitio";


std::function<void(const char*)>& puntoDeCorte() {
    static std::function<void(const char*)> f;
    return f;
}
void corte(const char* donde) {
    if (puntoDeCorte()) puntoDeCorte()(donde);
}

// The import's progress for its window: each ticked year counts kPorAnio steps,
// of which its earlier tables read take the first tenth, its rows written the
// next eight tenths (by rows), and the check of the new year the last tenth.
constexpr qint64 kPorAnio = 1000;
struct Marcha {
    journal::Avance avance;
    qint64 anios = 1;  // ticked years
    qint64 anio = 0;   // the one under way, from 0
    void en(qint64 dentro) const {
        if (avance) avance(anio * kPorAnio + qMin(dentro, kPorAnio), anios * kPorAnio);
    }
};

// The three tables of one year, read and checked in full.
struct Mes {
    Centavos debe, haber;
};
struct Cuenta {
    QString codigo, detalle;
    qint64 alias = 0, subcuentas = 0, nivel = 0;
    QVector<Mes> meses;  // fiscal months 1..m
};
struct Cabecera {
    qint64 id = 0, numero = 0;
    Centavos debe, haber;
    QDate fecha;
    QString detalle;
};
struct Linea {
    qint64 id = 0, item = 0;
    Centavos importe;
    QDate fecha;
    QString cuenta, detalle;
};
struct DatosAnio {
    QVector<Cuenta> plan;
    QVector<Cabecera> asientos;
    QVector<Linea> lineas;
    QStringList desbalanceados;
};

struct Error {
    QString texto;
};

QString archivoDe(const QString& carpeta, const QString& prefijo, int empresa, int inicio, int fin) {
    const QString ruta = archivoAnio(carpeta, prefijo, empresa, inicio, fin);
    if (ruta.isEmpty())
        throw ArchivoAnterior(QString("No se encuentra el archivo %1")
                                  .arg(QDir(carpeta).filePath(nombreArchivo(prefijo, empresa, inicio, fin))));
    return ruta;
}

QVector<Cabecera> leerAsientos(const TablaAnterior& t, QStringList* desbalanceados) {
    const int numero = t.campo("ASINUMF", "N"), fecha = t.campo("ASIFECF", "CD"),
              detalle = t.campo("ASIDESCF", "C"), debe = t.campo("ASIBALDEB", "N"), haber = t.campo("ASIBALHAB", "N");
    QVector<Cabecera> out;
    for (quint32 n = 1; n <= t.registros(); ++n) {
        if (t.borrado(n)) continue;
        Cabecera c;
        c.id = n;
        c.numero = t.entero(n, numero);
        const QVariant f = t.valor(n, fecha);
        c.fecha = f.type() == QVariant::Date ? f.toDate() : fechaTexto(f.toString());
        c.detalle = t.texto(n, detalle);
        c.debe = t.centavos(n, debe);
        c.haber = t.centavos(n, haber);
        if (c.debe != c.haber && desbalanceados) *desbalanceados << QString::number(c.numero);
        out << c;
    }
    return out;
}

QVector<Linea> leerLineas(const TablaAnterior& m) {
    const int recasi = m.campo("MOVRECASI", "N"), item = m.campo("MOVIM", "N"), fech = m.campo("MOVFECH", "N"),
              cta = m.campo("MOVNROCTA", "C"), det = m.campo("MOVDETALL", "C"), imp = m.campo("MOVIMPORT", "N");
    QVector<Linea> out;
    for (quint32 n = 1; n <= m.registros(); ++n) {
        if (m.borrado(n)) continue;
        Linea l;
        l.id = m.entero(n, recasi);
        l.item = m.entero(n, item);
        l.fecha = fechaNumero(m.entero(n, fech));
        l.cuenta = m.texto(n, cta).trimmed();
        l.detalle = m.texto(n, det);
        l.importe = m.centavos(n, imp);
        out << l;
    }
    return out;
}

// A row numbered 0 without lines holds no entry: kept, it would be an undated
// empty entry that renumbering puts before every real one. A row numbered 0
// that has lines is an entry and comes as it is.
void quitarVacios(QVector<Cabecera>& asientos, const QVector<Linea>& lineas) {
    QSet<qint64> conLineas;
    for (const Linea& l : lineas) conLineas.insert(l.id);
    asientos.erase(std::remove_if(asientos.begin(), asientos.end(),
                                  [&](const Cabecera& c) { return c.numero == 0 && !conLineas.contains(c.id); }),
                   asientos.end());
}

// The chart's rows with a code; their monthly columns only for a year of at
// most 12 months.
QVector<Cuenta> leerPlan(const TablaAnterior& p, int meses) {
    const int cod = p.campo("CTACOD", "C"), desc = p.campo("CTADESC", "C"), alias = p.campo("CTALIAS", "N"),
              sub = p.campo("CTASUB", "N"), nivel = p.campo("CTANIVEL", "N");
    QVector<QPair<int, int>> columnas;
    for (int i = 1; i <= qMin(meses, 12); ++i)
        columnas << qMakePair(p.campo(QString("CTADEBM%1").arg(i, 2, 10, QChar('0')), "N"),
                              p.campo(QString("CTAHABM%1").arg(i, 2, 10, QChar('0')), "N"));
    QVector<Cuenta> out;
    for (quint32 n = 1; n <= p.registros(); ++n) {
        if (p.borrado(n)) continue;
        Cuenta c;
        c.codigo = p.texto(n, cod).trimmed();
        if (c.codigo.isEmpty()) continue;
        c.detalle = p.texto(n, desc);
        c.alias = p.entero(n, alias);
        c.subcuentas = p.entero(n, sub);
        c.nivel = p.entero(n, nivel);
        if (meses <= 12)
            for (const auto& col : columnas) c.meses << Mes{p.centavos(n, col.first), p.centavos(n, col.second)};
        out << c;
    }
    return out;
}

DatosAnio leerAnio(const QString& carpeta, int empresa, int inicio, int fin, int meses, const Marcha& marcha) {
    DatosAnio d;
    // All three are found before any is read, so that a missing one is named
    // first whatever the state of the others.
    const QString as = archivoDe(carpeta, "as", empresa, inicio, fin);
    const QString mo = archivoDe(carpeta, "mo", empresa, inicio, fin);
    const QString pc = archivoDe(carpeta, "pc", empresa, inicio, fin);

    d.asientos = leerAsientos(TablaAnterior::abrir(as), &d.desbalanceados);
    marcha.en(kPorAnio / 40);
    d.lineas = leerLineas(TablaAnterior::abrir(mo));
    marcha.en(kPorAnio / 12);
    quitarVacios(d.asientos, d.lineas);
    d.plan = leerPlan(TablaAnterior::abrir(pc), meses);
    marcha.en(kPorAnio / 10);
    return d;
}

void marcar(const QString& carpeta, const QByteArray& texto) {
    if (registros::escribir(QDir(carpeta).filePath(kMarca), texto, true))
        throw Error{QString("No se pudo escribir en la carpeta %1").arg(carpeta)};
}


std::unique_ptr<dbserver> exclusiva(const QString& carpeta, const char* nombre) {
    auto t = tablas::abrirTabla(carpeta, nombre, false);
    if (!t) throw Error{tablaOcupada()};
    return t;
}

// The chart's rows of the client's mask, written into an emptied chart.
void escribirPlan(dbserver& plan, const DatosAnio& d, int usx, const std::function<void()>& escrita) {
    for (const Cuenta& c : d.plan) {
        // Rows of another shape than the client's mask are not accounts of it.
        escrita();
        if (accountcodes::CuentaToUsx(c.codigo) != usx) continue;
        if (!tablas::filaLibre(plan)) throw Error{tablaOcupada()};
        plan.set(campos::planctas::CODIGO, c.codigo);
        plan.set(campos::planctas::DETALLE, c.detalle);
        plan.set(campos::planctas::ALIAS, c.alias);
        plan.set(campos::planctas::SUBCUENTAS, c.subcuentas);
        plan.set(campos::planctas::NIVEL, c.nivel);
    }
}

// The monthly totals as the earlier chart kept them, each account's added to
// every ancestor; none for an irregular year, whose months the chart cannot hold.
journal::Totales totalesDelPlan(const DatosAnio& d, const QString& mascara, const QDate& ini, int meses) {
    journal::Totales totales;
    if (meses > 12) return totales;
    const int usx = mascara.toInt();
    const QDate primero(ini.year(), ini.month(), 1);
    for (const Cuenta& c : d.plan) {
        if (accountcodes::CuentaToUsx(c.codigo) != usx) continue;
        for (int i = 0; i < c.meses.size(); ++i) {
            const Mes& m = c.meses[i];
            if (m.debe <= Centavos() && m.haber <= Centavos()) continue;
            const int clave = journal::mesClave(primero.addMonths(i));
            for (const QString& code : journal::cadena(c.codigo, mascara)) {
                journal::Movimiento& t = totales[qMakePair(code, clave)];
                t.debe += m.debe;
                t.haber += m.haber;
            }
        }
    }
    return totales;
}

struct Contadores {
    qint64 id = 0, numero = 0;
};

// The entries and their lines, appended as they were; the largest id and number
// among them.
Contadores escribirAsientos(dbserver& asientos, dbserver& asimovim, const DatosAnio& d,
                            const std::function<void()>& escrita) {
    Contadores k;
    for (const Cabecera& c : d.asientos) {
        escrita();
        if (!asientos.Append()) throw Error{tablaOcupada()};
        asientos.set(campos::asientos::ID, c.id);
        asientos.set(campos::asientos::NUMERO, c.numero);
        asientos.set(campos::asientos::FECHA, c.fecha);
        asientos.set(campos::asientos::DETALLE, c.detalle);
        asientos.set(campos::asientos::DEBE, c.debe.aCampo());
        asientos.set(campos::asientos::HABER, c.haber.aCampo());
        k.id = qMax(k.id, c.id);
        k.numero = qMax(k.numero, c.numero);
    }
    for (const Linea& l : d.lineas) {
        escrita();
        if (!asimovim.Append()) throw Error{tablaOcupada()};
        asimovim.set(campos::asimovim::ID, l.id);
        asimovim.set(campos::asimovim::ITEM, l.item);
        asimovim.set(campos::asimovim::FECHA, l.fecha);
        asimovim.set(campos::asimovim::CUENTA, l.cuenta);
        asimovim.set(campos::asimovim::DETALLE, l.detalle);
        asimovim.set(campos::asimovim::IMPORTE, l.importe.aCampo());
        asimovim.set(campos::asimovim::MOVIMIENTO, qlonglong(0));
        k.id = qMax(k.id, l.id);
    }
    return k;
}

// The year's counters set past `k` and past what they already held.
Contadores fijarContadores(dbserver& configen, Contadores k) {
    configen.setOrder(QString());
    configen.goTop();
    if (configen.Eof() && !configen.Append()) throw Error{tablaOcupada()};
    k.id = qMax(k.id, tablas::numero(configen.get(campos::configen::ULTIDASI)));
    k.numero = qMax(k.numero, tablas::numero(configen.get(campos::configen::ULTNUMASI)));
    configen.set(campos::configen::ULTIDASI, k.id);
    configen.set(campos::configen::ULTNUMASI, k.numero);
    return k;
}

// Writes a year's data into the year tables of `carpeta`, which nobody else has
// open. The chart and the totals replace what was there.
// `rehacer`: the entries and lines there are those of an import of this year
// that was killed, and are blanked first.
Contadores escribir(const QString& carpeta, const DatosAnio& d, const QString& mascara, const QDate& ini, int meses,
                    const Marcha& marcha, bool rehacer = false) {
    const qint64 filas = qMax<qint64>(1, d.plan.size() + d.asientos.size() + d.lineas.size());
    qint64 escritas = 0;
    const auto escrita = [&] {
        if (++escritas % journal::kCadaAvance == 0) marcha.en(kPorAnio / 10 + 8 * kPorAnio / 10 * escritas / filas);
    };
    auto plan = exclusiva(carpeta, "planctas");
    auto balance = exclusiva(carpeta, "balance");
    auto asientos = exclusiva(carpeta, "asientos");
    auto asimovim = exclusiva(carpeta, "asimovim");
    auto configen = exclusiva(carpeta, "configen");

    plan->setOrder(QString());
    plan->vaciar();
    plan->setOrder("codigo");
    balance->setOrder(QString());
    balance->vaciar();
    if (rehacer) {
        asientos->setOrder(QString());
        asientos->vaciar();
        asimovim->setOrder(QString());
        asimovim->vaciar();
    }
    escribirPlan(*plan, d, mascara.toInt(), escrita);
    journal::aplicar(*balance, journal::planear(*balance, totalesDelPlan(d, mascara, ini, meses)));
    return fijarContadores(*configen, escribirAsientos(*asientos, *asimovim, d, escrita));
}

// Whether the year folder holds an entry or a line with an id.
bool tieneAsientos(const QString& carpeta) {
    for (const char* nombre : {"asientos", "asimovim"}) {
        const QString ruta = engine::io::findIgnoringCase(carpeta, QString(nombre) + ".dbf");
        if (ruta.isEmpty()) continue;
        auto t = tablas::abrirTabla(carpeta, nombre);
        if (!t) return true;  // held elsewhere: someone works in it
        t->setOrder(QString());
        for (t->goTop(); !t->Eof(); t->skip())
            if (tablas::numero(t->get(campos::asientos::ID)) > 0) return true;
    }
    return false;
}

// The periodo row of the year, written under the file lock unless one is there.
// `migrado`: the year is one this import made, so a row it finds for it is the
// remains of an import killed while writing it, and is written in full. The
// year goes in last: a row killed before it holds no year, which every reader
// passes over, and is taken again here.
void registrarPeriodo(const QString& carpetaCliente, int anio, const QDate& ini, const QDate& fin, bool migrado) {
    auto p = tablas::abrirTabla(carpetaCliente, "periodo");
    if (!p || !p->Lock()) throw Error{tablaOcupada()};
    p->setOrder(QString());
    quint32 suya = 0, libre = 0;
    for (p->goTop(); !p->Eof(); p->skip()) {
        const qint64 y = tablas::numero(p->get(campos::periodo::PERIODO));
        if (y == anio && suya == 0) suya = p->RecNo();
        if (y <= 0 && libre == 0) libre = p->RecNo();
    }
    if (suya != 0 && !migrado) return;
    if (suya != 0 || libre != 0) {
        p->goTo(suya != 0 ? suya : libre);
        if (!p->RLock()) throw Error{tablaOcupada()};
    } else if (!p->Append()) {
        throw Error{tablaOcupada()};
    }
    p->set(campos::periodo::FECHAINI, ini);
    p->set(campos::periodo::FECHAFIN, fin);
    p->set(campos::periodo::MIGRADO, true);
    p->set(campos::periodo::CERRADO, true);
    p->set(campos::periodo::PERIODO, qlonglong(anio));
}

void crearAnio(const Pedido& ped, int anio, const DatosAnio& d, const QString& mascara, const QDate& ini,
               const QDate& fin, int meses, const Marcha& marcha) {
    const QString cliente = catalog::clientFolder(ped.programa, ped.cliente);
    const QString destino = catalog::yearFolder(ped.programa, ped.cliente, anio);
    const QString borrador = QDir(cliente).filePath(QString(".migrando-%1").arg(anio));
    // A scratch folder of this name is only ever left by an import that died.
    engine::io::removeTree(borrador);
    Resultado r = archivos::crearNueva(borrador);
    if (!r.ok()) throw Error{r.error};
    archivos::Deshacer deshacer(borrador);
    r = archivos::copiar(QDir(ped.programa).filePath(catalog::kTemplateFolder), borrador,
                         {"asientos.dbf", "asitipo.dbf", "asimovim.dbf", "asimovim.fpt", "movitipo.dbf",
                          "movitipo.fpt", "balance.dbf", "planctas.dbf", "configen.dbf"});
    if (!r.ok()) throw Error{r.error};
    const indexbuild::Report rep = indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear),
                                                            catalog::Places{ped.programa, cliente, borrador},
                                                            indexbuild::WhenPresent::Keep);
    if (!rep.busy.isEmpty()) throw Error{tablaOcupada()};
    escribir(borrador, d, mascara, ini, meses, marcha);
    marcar(borrador, QByteArray::number(anio));
    corte("antes de renombrar");
    if (!engine::io::renameNew(borrador, destino))
        throw Error{QString("No se pudo crear la carpeta del ejercicio %1").arg(destino)};
    deshacer.listo();
    corte("renombrado");
    try {
        registrarPeriodo(cliente, anio, ini, fin, true);
    } catch (...) {
        engine::io::removeTree(destino);
        throw;
    }
    registros::borrar(QDir(destino).filePath(kMarca));
}

QString ddmm(const QDate& d) { return d.toString("dd/MM"); }

}  // namespace

void fijarPuntoDeCorte(std::function<void(const char*)> punto) { puntoDeCorte() = std::move(punto); }

QDate fechaEnAnio(int anio, int mes, int dia) {
    const QDate d(anio, mes, dia);
    if (d.isValid() || mes != 2 || dia != 29) return d;
    return QDate(anio, 2, 28);
}

QStringList controlaSaldoAsientos(const QString& archivo) {
    QStringList out;
    leerAsientos(TablaAnterior::abrir(archivo), &out);
    return out;
}

namespace {

void error(Informe& inf, const QString& texto) { inf.mensajes << Mensaje{texto, "Error"}; }

// The earlier company's fiscal year and mask, from its row of usuario.
struct EjercicioAnterior {
    QDate ini, fin;
    QString mascara;
};

EjercicioAnterior leerEjercicio(const Pedido& ped) {
    EjercicioAnterior ant;
    const QString ruta = engine::io::findIgnoringCase(ped.carpeta, "usuario.dbf");
    if (ruta.isEmpty())
        throw ArchivoAnterior(QString("No se encuentra el archivo %1").arg(QDir(ped.carpeta).filePath("usuario.dbf")));
    const TablaAnterior u = TablaAnterior::abrir(ruta);
    if (ped.empresa < 1 || quint32(ped.empresa) > u.registros() || u.borrado(quint32(ped.empresa)))
        throw ArchivoAnterior(QString("La empresa %1 no existe en %2").arg(ped.empresa).arg(ruta));
    const int usx = u.campo("USX", "CN"), ini = u.campo("DFECHAINI", "D"), fin = u.campo("DFECHAFIN", "D");
    ant.ini = u.valor(ped.empresa, ini).toDate();
    ant.fin = u.valor(ped.empresa, fin).toDate();
    ant.mascara = u.texto(ped.empresa, usx).trimmed().leftJustified(6, '0');
    if (!ant.ini.isValid() || !ant.fin.isValid())
        throw ArchivoAnterior(QString("La empresa %1 de %2 no tiene fechas de ejercicio").arg(ped.empresa).arg(ruta));
    return ant;
}

// Why no year can be imported into the current client, in the order the user
// is told; empty when the import may start.
QString rechazoDelPedido(const Pedido& ped, const EjercicioAnterior& ant, const QString& mascara) {
    QDate curIni, curFin;
    if (auto p = tablas::abrirTabla(catalog::clientFolder(ped.programa, ped.cliente), "periodo")) {
        p->setOrder("periodo");
        if (ped.periodoActual > 0 && p->seek(qlonglong(ped.periodoActual))) {
            curIni = p->get(campos::periodo::FECHAINI).toDate();
            curFin = p->get(campos::periodo::FECHAFIN).toDate();
        }
    }
    if (mascara.isEmpty() || !curIni.isValid() || !curFin.isValid())
        return "El cliente actual no tiene un ejercicio seleccionado";

    if (ped.anios.isEmpty()) return kSinEjercicios;
    if (curIni.day() != ant.ini.day() || curFin.day() != ant.fin.day() || curIni.month() != ant.ini.month() ||
        curFin.month() != ant.fin.month()) {
        return "Las fechas de fin e inicio de ejercicio del cliente actual no concuerda con las del cliente a migrar. "
               "\r\nInicio ejercicio cliente actual: " + ddmm(curIni) +
               "\r\nFin ejercicio cliente actual: " + ddmm(curFin) + "\r\nInicio ejercicio a migrar: " + ddmm(ant.ini) +
               "\r\nFin ejercicio a migrar: " + ddmm(ant.fin);
    }
    bool mascaraOk = false;
    if (ant.mascara.toInt(&mascaraOk) != mascara.toInt() || !mascaraOk) return kMascarasDistintas;
    return QString();
}

// A ticked year's dates: the earlier company's day and month in the year that
// ends in `anio`.
struct Fechas {
    int iniAnio = 0, finAnio = 0;
    QDate ini, fin;
    int meses = 0;
};

Fechas fechasDe(int anio, const EjercicioAnterior& ant) {
    Fechas f;
    f.finAnio = anio;
    f.iniAnio = ant.fin.month() <= ant.ini.month() ? anio - 1 : anio;
    f.ini = fechaEnAnio(f.iniAnio, ant.ini.month(), ant.ini.day());
    f.fin = fechaEnAnio(f.finAnio, ant.fin.month(), ant.fin.day());
    f.meses = datautil::mesesEnEjercicio(f.ini, f.fin);
    return f;
}

// What the marker file in a year folder says of an earlier import of that year.
enum class Marca {
    Ninguna,
    EnSitio,   // killed while filling the year's own folder
    Completa,  // its folder complete, its periodo row maybe not
    Ajena,     // not left by an import of this year
};

Marca marcaDe(const QString& marca, int anio) {
    const registros::Lectura leida = registros::leer(marca);
    const bool enSitio = leida.estado == registros::Lectura::Texto && leida.texto == kEnSitio;
    const bool completa = leida.estado == registros::Lectura::Texto && leida.texto == QByteArray::number(anio);
    if (enSitio) return Marca::EnSitio;
    if (completa) return Marca::Completa;
    return registros::existe(marca) ? Marca::Ajena : Marca::Ninguna;
}

// Writes a year read in full: into its own folder when that exists (it holds no
// entries, or only those of an import killed there), else through a new folder.
void guardarAnio(const Pedido& ped, int anio, const DatosAnio& d, const QString& mascara, const Fechas& f,
                 bool enSitio, const Marcha& marcha) {
    const QString destino = catalog::yearFolder(ped.programa, ped.cliente, anio);
    if (QDir(destino).exists()) {
        marcar(destino, kEnSitio);
        escribir(destino, d, mascara, f.ini, f.meses, marcha, enSitio);
        registrarPeriodo(catalog::clientFolder(ped.programa, ped.cliente), anio, f.ini, f.fin, false);
        registros::borrar(QDir(destino).filePath(kMarca));
    } else {
        crearAnio(ped, anio, d, mascara, f.ini, f.fin, f.meses, marcha);
    }
}

// The new year's check, said for the user when it finds something.
void informarVerificacion(const QString& destino, int anio, const DatosAnio& d, Informe& inf) {
    const QStringList hallazgos = journal::verificarEjercicio(destino);
    if (hallazgos.isEmpty()) return;
    QHash<qint64, qint64> numeros;
    for (const Cabecera& c : d.asientos) numeros.insert(c.id, c.numero);
    const QStringList lineas = journal::paraElUsuario(hallazgos, numeros);
    inf.mensajes << Mensaje{QString("El ejercicio %1 se importó tal como estaba en el sistema anterior, "
                                    "pero la verificación encontró lo siguiente:\r\n")
                                    .arg(anio) +
                                lineas.join("\r\n"),
                            QString("Verificación del ejercicio %1").arg(anio)};
}

// Whether the year may be imported now, by what an earlier import of it left in
// its folder; a year it refuses is told to the user where there is something
// to tell. `enSitio`: an import killed while filling the year's own folder.
bool admitido(const Pedido& ped, int anio, const QString& destino, const Fechas& f, bool* enSitio, Informe& inf) {
    const QString marca = QDir(destino).filePath(kMarca);
    const Marca estado = marcaDe(marca, anio);
    if (estado == Marca::Ajena) {
        // No mark an import of this year put there: nothing is done on its word.
        const QString aparte = registros::apartar(marca);
        error(inf, QString("No se puede migrar el ejercicio %1: su carpeta tiene un registro %2 que no dejó una "
                           "importación de este ejercicio%3")
                       .arg(anio)
                       .arg(marca, aparte.isEmpty() ? QString() : QString("; quedó apartado como %1").arg(aparte)));
        return false;
    }
    if (estado == Marca::Completa) {
        // An import of this year was stopped after its folder was complete:
        // only its periodo row may be missing.
        try {
            registrarPeriodo(catalog::clientFolder(ped.programa, ped.cliente), anio, f.ini, f.fin, true);
            registros::borrar(marca);
        } catch (const Error& e) {
            error(inf, QString("No se puede migrar el ejercicio %1: %2").arg(anio).arg(e.texto));
        }
        return false;
    }
    *enSitio = estado == Marca::EnSitio;
    // A year being filled in its own folder when an import was killed holds
    // that import's entries only: it is filled again.
    return *enSitio || !QDir(destino).exists() || !tieneAsientos(destino);
}

// Reads the year's earlier tables, writes the year and checks it; false when the
// year is refused, with the reason told.
bool importarAnio(const Pedido& ped, int anio, const QString& destino, const Fechas& f, bool enSitio,
                  const QString& mascara, const Marcha& marcha, Informe& inf) {
    try {
        const DatosAnio d = leerAnio(ped.carpeta, ped.empresa, f.iniAnio, f.finAnio, f.meses, marcha);
        if (!d.desbalanceados.isEmpty()) {
            error(inf, QString("No se puede migrar el ejercicio %1 ya que los siguientes asientos tienen saldo distinto a cero"
                               "\r\nNº:")
                           .arg(anio) +
                           " " + d.desbalanceados.join(" "));
            return false;
        }
        guardarAnio(ped, anio, d, mascara, f, enSitio, marcha);
        inf.importados << anio;

        marcha.en(9 * kPorAnio / 10);
        informarVerificacion(destino, anio, d, inf);
        if (f.meses > 12)
            inf.mensajes << Mensaje{"Por tratarse de un ejercicio irregular, deberá hacer un recálculo de balance al "
                                    "finalizar la migración",
                                    "Advertencia"};
    } catch (const ArchivoAnterior& e) {
        error(inf, QString("No se puede migrar el ejercicio %1: %2").arg(anio).arg(e.texto));
        return false;
    } catch (const Error& e) {
        error(inf, QString("No se puede migrar el ejercicio %1: %2").arg(anio).arg(e.texto));
        return false;
    } catch (const engine::AppError& e) {
        error(inf, QString("No se puede migrar el ejercicio %1: %2 (%3)").arg(anio).arg(e.description, e.fileName));
        return false;
    }
    return true;
}

// One ticked year, imported or refused; what becomes of it is added to `inf`.
void migrarAnio(const Pedido& ped, int anio, const EjercicioAnterior& ant, const QString& mascara, const Marcha& marcha,
                Informe& inf) {
    const QString destino = catalog::yearFolder(ped.programa, ped.cliente, anio);
    if (anio <= 0 || destino.isEmpty()) {
        inf.rechazados << anio;
        return;
    }
    const Fechas f = fechasDe(anio, ant);
    bool enSitio = false;
    if (!admitido(ped, anio, destino, f, &enSitio, inf) ||
        !importarAnio(ped, anio, destino, f, enSitio, mascara, marcha, inf))
        inf.rechazados << anio;
}

// The closing message: the years not imported, else that all went well.
void concluir(Informe& inf) {
    if (!inf.rechazados.isEmpty()) {
        QString t = "No se pudieron importar los siguientes ejercicios:";
        for (int a : inf.rechazados) t += " " + QString::number(a);
        inf.mensajes << Mensaje{t, "Ejercicios no importados"};
    } else if (!inf.importados.isEmpty()) {
        inf.mensajes << Mensaje{kImportacionCorrecta, "Migración correcta"};
    }
}

}  // namespace

Informe migrar(const Pedido& ped, const journal::Avance& avance) {
    Informe inf;
    EjercicioAnterior ant;
    try {
        ant = leerEjercicio(ped);
    } catch (const ArchivoAnterior& e) {
        error(inf, e.texto);
        return inf;
    }
    const QString mascara = accounts::mascaraCliente(ped.programa, ped.cliente);
    const QString rechazo = rechazoDelPedido(ped, ant, mascara);
    if (!rechazo.isEmpty()) {
        error(inf, rechazo);
        return inf;
    }

    Marcha marcha{avance, ped.anios.size(), -1};
    for (const int anio : ped.anios) {
        ++marcha.anio;
        marcha.en(0);
        migrarAnio(ped, anio, ant, mascara, marcha, inf);
    }
    marcha.anio = marcha.anios;
    marcha.en(0);
    concluir(inf);
    return inf;
}

}  // namespace migracion
