#include "clientes.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <memory>

#include "accountcodes.h"
#include "archivos.h"
#include "campos.h"
#include "engine/fileio.h"
#include "cambios.h"
#include "catalog.h"
#include "conventions.h"
#include "dbserver.h"
#include "diario.h"
#include "identidad.h"
#include "ejercicios.h"
#include "enuso.h"
#include "indexbuild.h"
#include "tablas.h"

namespace clientes {

using altacliente::DatosCliente;

const char* const kNoSePuedeEliminar =
    "No se puede eliminar el cliente ya que está siendo utilizado en otra terminal";

namespace {

QString texto(const dbserver& t, const QString& campo) { return t.get(campo).toString().trimmed(); }
qlonglong numero(const dbserver& t, const QString& campo) { return t.get(campo).toLongLong(); }

// The postal code's value: validarAnchos let only digits that CODPOST holds
// through, and no digits at all is 0.
qlonglong valorNumerico(const QString& s) { return s.trimmed().toLongLong(); }

std::optional<QString> titular(const QString& ruta, const char* tag, const QString& valor) {
    // A text longer than the field is never stored (the wizard refuses it), so no
    // client holds it, whatever client holds its first characters.
    const int ancho = catalog::table("usuario").field(tag)->width;
    const QString buscado = valor.trimmed();
    if (buscado.isEmpty() || buscado.size() > ancho) return std::nullopt;
    // Busy is not "nobody holds it": a second client with the same code would follow.
    dbserver t(ruta);
    tablas::exigirAbierta(t, QStringLiteral("usuario"));
    t.setOrder(tag);
    // The seek matches by prefix; a longer code that begins with this one is
    // another client's and not a match.
    for (t.seek(buscado); !t.Eof(); t.skip()) {
        const QString v = t.get(tag).toString();
        if (!v.startsWith(buscado)) break;
        if (conventions::textEquals(v, buscado) && numero(t, campos::usuario::ID) > 0)
            return texto(t, campos::usuario::NOMBRE);
    }
    return std::nullopt;
}

bool buscarId(dbserver& t, int id) {
    t.setOrder("id");
    return id > 0 && t.seek(qlonglong(id));
}

// The usuario fields the wizard fills, in the order they are written.
dbserver::Campos datosCampos(const DatosCliente& d, bool fechas, int usx) {
    dbserver::Campos c{{campos::usuario::CODIGO, d.codigo.trimmed()},
                       {campos::usuario::NOMBRE, d.nombre},
                       {campos::usuario::DIRECCION, d.direccion},
                       {campos::usuario::CODPROVI, d.codProvi},
                       {campos::usuario::LOCALIDAD, d.localidad},
                       {campos::usuario::CODPOST, valorNumerico(d.codigoPostal)},
                       {campos::usuario::TELEFONO, d.telefono},
                       {campos::usuario::FAX, d.fax},
                       {campos::usuario::CONDIVA, d.condIva},
                       {campos::usuario::CUIT, d.cuit.trimmed()},
                       {campos::usuario::FECHAACT, d.fechaAct}};
    if (fechas) c += {{campos::usuario::FECHAINI, d.fechaIni}, {campos::usuario::FECHAFIN, d.fechaFin}};
    c += {{campos::usuario::IBNUMERO, d.ibNumero}, {campos::usuario::EMAIL, d.email}};
    if (usx > 0) c.append({campos::usuario::USX, qlonglong(usx)});
    return c;
}

// The change of clients under way: every change of usuario that also builds,
// moves or writes elsewhere holds usuario's file lock and keeps its record here.
cambios::EnCurso enCurso(const QString& programa) { return cambios::EnCurso(programa, programa, "usuario"); }

QString relativa(const QString& programa, const QString& ruta) { return QDir(programa).relativeFilePath(ruta); }

// Finds this workstation's config row on tag workstat: a row of a computer whose
// name merely begins with this one's is not it.
bool buscarTerminal(dbserver& config, const QString& terminal) {
    config.setOrder("workstat");
    for (config.seek(terminal); !config.Eof(); config.skip()) {
        const QString v = config.get(campos::config::WORKSTAT).toString();
        if (!v.startsWith(terminal)) break;
        if (conventions::textEquals(v, terminal)) return true;
    }
    return false;
}

}  // namespace

QString FilaCliente::texto() const {
    return (QString::number(id) + " - " + nombre).left(20);
}

Clientes::Clientes(const QString& programa) : programa_(archivos::absoluta(programa)) {}

QString Clientes::tabla(const QString& nombre) const { return QDir(programa_).filePath(nombre); }

QString Clientes::carpetaCliente(int id) const { return catalog::clientFolder(programa_, id); }

QString Clientes::carpetaEjercicio(int id, int periodo) const {
    return catalog::yearFolder(programa_, id, periodo);
}

std::optional<QString> Clientes::titularCodigo(const QString& codigo) const {
    return titular(tabla("usuario"), "codigo", codigo);
}

std::optional<QString> Clientes::titularCuit(const QString& cuit) const {
    return titular(tabla("usuario"), "cuit", cuit);
}

QVector<FilaCliente> Clientes::listar() const {
    QVector<FilaCliente> filas;
    // A change of clients a dead writer left is finished before anyone reads them;
    // while another workstation holds usuario the list is read as it stands.
    completarPendiente();
    dbserver t(tabla("usuario"));
    tablas::exigirAbierta(t, QStringLiteral("usuario"));
    t.setOrder("id");
    t.setfilter([](const dbserver& u) { return !u.get(campos::usuario::CODIGO).toString().trimmed().isEmpty(); },
                "!empty(codigo)");
    for (t.goTop(); !t.Eof(); t.skip())
        filas.push_back({int(numero(t, campos::usuario::ID)), texto(t, campos::usuario::CODIGO),
                         texto(t, campos::usuario::NOMBRE)});
    return filas;
}

int Clientes::primerId() const {
    dbserver t(tabla("usuario"));
    tablas::exigirAbierta(t, QStringLiteral("usuario"));
    t.setOrder("id");
    t.setfilter([](const dbserver& u) { return u.get(campos::usuario::ID).toLongLong() > 0; }, "id > 0");
    t.goTop();
    return t.Eof() ? 0 : int(numero(t, campos::usuario::ID));
}

bool Clientes::existe(int id) const {
    dbserver t(tabla("usuario"));
    tablas::exigirAbierta(t, QStringLiteral("usuario"));
    return buscarId(t, id);
}

QString Clientes::nombre(int id) const {
    dbserver t(tabla("usuario"));
    tablas::exigirAbierta(t, QStringLiteral("usuario"));
    return buscarId(t, id) ? texto(t, campos::usuario::NOMBRE) : QString();
}

int Clientes::cantidad() const {
    // A `usuario` held elsewhere is busy: counting it as empty would send a
    // practice with clients to the first-client wizard.
    dbserver t(tabla("usuario"));
    tablas::exigirAbierta(t, QStringLiteral("usuario"));
    t.setfilter([](const dbserver& u) { return u.get(campos::usuario::ID).toLongLong() > 0; }, "id > 0");
    return int(t.RecCount());
}

std::optional<FichaCliente> Clientes::ficha(int id) const {
    dbserver u(tabla("usuario"));
    tablas::exigirAbierta(u, QStringLiteral("usuario"));
    if (!buscarId(u, id)) return std::nullopt;
    FichaCliente f;
    f.id = id;
    DatosCliente& d = f.datos;
    d.codigo = texto(u, campos::usuario::CODIGO);
    d.nombre = texto(u, campos::usuario::NOMBRE);
    d.direccion = texto(u, campos::usuario::DIRECCION);
    d.codProvi = texto(u, campos::usuario::CODPROVI);
    d.localidad = texto(u, campos::usuario::LOCALIDAD);
    d.codigoPostal = QString::number(numero(u, campos::usuario::CODPOST));
    d.telefono = texto(u, campos::usuario::TELEFONO);
    d.fax = texto(u, campos::usuario::FAX);
    d.email = texto(u, campos::usuario::EMAIL);
    d.condIva = texto(u, campos::usuario::CONDIVA);
    d.cuit = texto(u, campos::usuario::CUIT);
    d.fechaAct = u.get(campos::usuario::FECHAACT).toDate();
    d.fechaIni = u.get(campos::usuario::FECHAINI).toDate();
    d.fechaFin = u.get(campos::usuario::FECHAFIN).toDate();
    d.ibNumero = texto(u, campos::usuario::IBNUMERO);
    f.usx = int(numero(u, campos::usuario::USX));
    d.mascara = accountcodes::completaCuenta("1", QString::number(f.usx));
    u.close();

    const QString cliente = carpetaCliente(id);
    if (engine::io::findIgnoringCase(cliente, "periodo.dbf").isEmpty()) return f;
    // What the card says decides what may be changed (the mask of a client
    // with entries): a table held elsewhere is busy, never one without rows.
    dbserver p(QDir(cliente).filePath("periodo"));
    tablas::exigirAbierta(p, QStringLiteral("periodo"));
    f.periodos = int(p.RecCount());
    p.setOrder("periodo");
    p.goTop();
    f.primerPeriodo = p.Eof() ? 0 : int(numero(p, campos::periodo::PERIODO));
    p.close();

    const QString anio = carpetaEjercicio(id, f.primerPeriodo);
    if (anio.isEmpty()) return f;
    if (!engine::io::findIgnoringCase(anio, "asientos.dbf").isEmpty()) {
        dbserver a(QDir(anio).filePath("asientos"));
        tablas::exigirAbierta(a, QStringLiteral("asientos"));
        {
            a.setfilter([](const dbserver& x) { return x.get(campos::asientos::ID).toLongLong() > 0; }, "id > 0");
            a.goTop();
            f.conAsientos = !a.Eof();
        }
    }
    if (!engine::io::findIgnoringCase(anio, "planctas.dbf").isEmpty()) {
        dbserver c(QDir(anio).filePath("planctas"));
        tablas::exigirAbierta(c, QStringLiteral("planctas"));
        {
            c.setfilter([](const dbserver& x) {
                            return !x.get(campos::planctas::CODIGO).toString().trimmed().isEmpty();
                        },
                        "!empty(codigo)");
            c.goTop();
            f.conCuentas = !c.Eof();
        }
    }
    return f;
}

Resultado Clientes::agregar(const DatosCliente& d, bool planBase, int* idNuevo) {
    const altacliente::Aviso anchos = altacliente::validarAnchos(d);
    if (!anchos.ok()) return anchos;
    const int usx = altacliente::mascaraDeMuestra(d.mascara);
    if (usx <= 0) return Resultado::falla(altacliente::kMascaraInvalida);
    const int periodo = d.fechaFin.isValid() ? d.fechaFin.year() : 0;
    if (periodo <= 0 || !d.fechaIni.isValid())
        return Resultado::falla(altacliente::kFinAntesDeInicio);
    const bool conPlan = planBase && usx == catalog::kChartMask;

    // usuario's file lock guards the code and CUIT from here to the new row.
    dbserver u(tabla("usuario"));
    if (!u.isOpen() || !u.Lock()) return Resultado::falla(tablaOcupada());
    cambios::EnCurso registro = enCurso(programa_);
    if (!registro.completar({{"usuario", &u}})) return Resultado::falla(tablaOcupada());
    if (auto quien = titularCodigo(d.codigo))
        return Resultado::falla(altacliente::kCodigoExiste + *quien);
    if (auto quien = titularCuit(d.cuit)) return Resultado::falla(altacliente::kCuitExiste + *quien);

    int id = 0;
    {
        dbserver last(tabla("lastusu"));
        if (!last.isOpen() || !last.Lock()) return Resultado::falla(tablaOcupada());
        last.goTop();
        if (last.Eof() && !last.Append())
            return Resultado::falla(tablaOcupada());
        id = int(numero(last, campos::lastusu::ID)) + 1;
        if (id <= 0) return Resultado::falla("El último número de cliente de lastusu es inválido");
        last.set(campos::lastusu::ID, qlonglong(id));
    }  // closing releases the lock: the id is taken, even if the rest fails

    const QString cliente = carpetaCliente(id);
    const QString anio = carpetaEjercicio(id, periodo);
    if (!archivos::libre(cliente))
        return Resultado::falla(
            QString("La carpeta %1 del cliente nuevo ya existe y contiene archivos; no se usará").arg(cliente));
    // Until the usuario row is due, a writer that dies leaves a folder the next
    // change of clients removes.
    registro.escribir({{relativa(programa_, cliente)}, {}, {}});
    cambios::Abandono abandono(registro);
    Resultado r = archivos::crearNueva(anio);
    if (!r.ok()) return r;
    archivos::Deshacer deshacer(cliente);

    const QString plantillas = tabla(catalog::kTemplateFolder);
    r = archivos::copiar(plantillas, cliente, {"periodo.dbf"});
    if (r.ok())
        r = archivos::copiar(conPlan ? tabla(catalog::kChartFolder) : plantillas, anio,
                             {"planctas.dbf", "configen.dbf"});
    if (r.ok())
        r = archivos::copiar(plantillas, anio,
                             {"asientos.dbf", "asimovim.dbf", "asimovim.fpt", "asitipo.dbf",
                              "movitipo.dbf", "movitipo.fpt", "balance.dbf"});
    if (!r.ok()) return r;

    const QString periodoDbf = QDir(cliente).filePath("periodo.dbf");
    if (!indexbuild::buildIndex(periodoDbf,
                                catalog::tagsFor("periodo", catalog::Builder::ClientSelection),
                                indexbuild::WhenPresent::Keep))
        return Resultado::falla(tablaOcupada());
    {
        dbserver p(QDir(cliente).filePath("periodo"), {}, false);
        if (!p.isOpen() ||
            !p.Append({{campos::periodo::PERIODO, qlonglong(periodo)},
                       {campos::periodo::FECHAINI, d.fechaIni},
                       {campos::periodo::FECHAFIN, d.fechaFin},
                       {campos::periodo::PERACTUAL, true}}))
            return Resultado::falla(tablaOcupada());
    }

    // The folder is whole: from here the record carries the row to its end.
    if (!u.Append()) return Resultado::falla(tablaOcupada());
    dbserver::Campos fila{{campos::usuario::ID, qlonglong(id)}};
    fila += datosCampos(d, true, usx);
    const cambios::Registro cambio{{}, {}, {{"usuario", u.RecNo(), fila}}};
    registro.escribir(cambio);
    abandono.listo();
    deshacer.listo();
    const cambios::Hecho hecho = registro.hacer(cambio, {{"usuario", &u}});
    u.close();
    if (!hecho.ok()) {
        // Given up whole: its folder goes with it.
        if (hecho.nada) {
            archivos::Deshacer quitada(cliente);
        }
        return Resultado::falla(hecho.porque);
    }
    if (idNuevo) *idNuevo = id;
    return Resultado::bien();
}

Resultado Clientes::completarPendiente() const {
    cambios::EnCurso registro = enCurso(programa_);
    if (!registro.existe()) return Resultado::bien();
    dbserver u(tabla("usuario"));
    if (!u.isOpen() || !tablas::conPaciencia([&] { return u.Lock(); }) || !registro.completar({{"usuario", &u}}))
        return Resultado::falla(tablaOcupada());
    return Resultado::bien();
}

bool Clientes::enUso(int id, enuso::BloqueoCliente* propio) const {
    const QString cliente = carpetaCliente(id);
    if (cliente.isEmpty() || !QDir(cliente).exists()) return false;
    const bool esPropio = propio && propio->tomado() && propio->carpeta() == cliente;
    enuso::BloqueoCliente local;
    enuso::BloqueoCliente& b = esPropio ? *propio : local;
    if (!b.exclusivo(cliente)) return true;
    if (esPropio)
        b.volverACompartir();
    else
        b.soltar();
    return false;
}

Resultado Clientes::modificar(int id, const DatosCliente& d, enuso::BloqueoCliente* propio) {
    const altacliente::Aviso anchos = altacliente::validarAnchos(d);
    if (!anchos.ok()) return anchos;
    std::optional<FichaCliente> f = ficha(id);
    if (!f) return Resultado::falla("El cliente no existe");

    const QString cliente = carpetaCliente(id);
    const bool esPropio = propio && propio->tomado() && propio->carpeta() == cliente;
    enuso::BloqueoCliente local;
    enuso::BloqueoCliente& b = esPropio ? *propio : local;
    struct Liberar {
        enuso::BloqueoCliente& b;
        bool propio;
        ~Liberar() { propio ? b.volverACompartir() : b.soltar(); }
    } liberar{b, esPropio};

    // The year's dates and the mask are editable only while the year has no entry
    // and the chart no account. A workstation that has the client selected may be
    // adding one, so a change to either waits until nobody works in the client,
    // and what allowed it is read again under that hold.
    const auto tocaElEjercicio = [&d](const FichaCliente& x) {
        const int muestra = altacliente::mascaraDeMuestra(d.mascara);
        return (x.fechasEditables() && d.fechaIni.isValid() && d.fechaFin.isValid() &&
                (d.fechaIni != x.datos.fechaIni || d.fechaFin != x.datos.fechaFin)) ||
               (x.mascaraEditable() && muestra > 0 && muestra != x.usx);
    };
    if (tocaElEjercicio(*f)) {
        if (!b.exclusivo(cliente)) return Resultado::falla(altacliente::kClienteEnUso);
        // An opening of the next year that died may have left the record that
        // removes its half-built folder: completed now (nobody else can open a
        // year under this hold), it cannot later remove the year a move of the
        // first year puts under that name, and a year it finishes counts below.
        if (!ejercicios::Ejercicios(programa_, id).completarPendiente().ok())
            return Resultado::falla(tablaOcupada());
        // A journal record names the year by its dates and folder: one a dead
        // writer left is applied before either changes, or set aside and told.
        if (f->primerPeriodo > 0) {
            const journal::Recuperacion rec = journal::Diario(programa_, id, f->primerPeriodo).recuperar();
            if (!rec.aviso.isEmpty()) return Resultado::falla(journal::textoRehusada(rec.aviso));
        }
        f = ficha(id);
        if (!f) return Resultado::falla("El cliente no existe");
    }
    const bool fechas = f->fechasEditables() && d.fechaIni.isValid() && d.fechaFin.isValid();
    const int usx = f->mascaraEditable() ? altacliente::mascaraDeMuestra(d.mascara) : 0;

    dbserver u(tabla("usuario"));
    if (!u.isOpen() || !u.Lock()) return Resultado::falla(tablaOcupada());
    cambios::EnCurso registro = enCurso(programa_);
    if (!registro.completar({{"usuario", &u}})) return Resultado::falla(tablaOcupada());
    if (!buscarId(u, id)) return Resultado::falla("El cliente no existe");

    // The folder's move, the year's row and the client's row are one change.
    cambios::Registro cambio;
    std::unique_ptr<dbserver> p;
    const QString periodoRel = relativa(programa_, QDir(cliente).filePath("periodo"));
    if (fechas && f->primerPeriodo > 0) {
        const int viejo = f->primerPeriodo;
        const int nuevo = d.fechaFin.year();
        const QString desde = carpetaEjercicio(id, viejo);
        const QString hacia = carpetaEjercicio(id, nuevo);
        if (nuevo != viejo) {
            // Nobody may work in the year while its folder changes name.
            if (!b.exclusivo(cliente)) return Resultado::falla(altacliente::kClienteEnUso);
            if (!archivos::libre(hacia))
                return Resultado::falla(
                    QString("La carpeta %1 ya existe y contiene archivos; no se usará").arg(hacia));
            QDir().rmdir(hacia);
            cambio.renombrar.append({relativa(programa_, desde), relativa(programa_, hacia)});
        }
        p = std::make_unique<dbserver>(QDir(cliente).filePath("periodo"));
        if (!p->isOpen()) return Resultado::falla(tablaOcupada());
        p->setOrder("periodo");
        p->goTop();
        if (p->Eof() || !p->RLock()) return Resultado::falla(tablaOcupada());
        cambio.escrituras.append({periodoRel, p->RecNo(),
                                  {{campos::periodo::FECHAINI, d.fechaIni},
                                   {campos::periodo::FECHAFIN, d.fechaFin},
                                   {campos::periodo::PERIODO, qlonglong(nuevo)}}});
    }

    DatosCliente datos = d;
    datos.codigo = f->datos.codigo;  // code and CUIT cannot change once stored
    datos.cuit = f->datos.cuit;
    cambio.escrituras.append({"usuario", u.RecNo(), datosCampos(datos, fechas, usx)});
    registro.escribir(cambio);
    const cambios::Hecho hecho = registro.hacer(cambio, {{"usuario", &u}, {periodoRel, p.get()}});
    if (!hecho.ok()) return Resultado::falla(hecho.porque);
    return Resultado::bien();
}

Resultado Clientes::eliminar(int id, enuso::BloqueoCliente* propio) {
    dbserver u(tabla("usuario"));
    if (!u.isOpen()) return Resultado::falla(tablaOcupada());
    if (!buscarId(u, id)) return Resultado::falla("El cliente no existe");

    const QString cliente = carpetaCliente(id);
    const QString papelera = tabla(catalog::kPapeleraFolder);
    const QString destino = catalog::clientFolder(papelera, id);
    const bool hayCarpeta = QFileInfo(cliente).isDir();
    const bool esPropio = propio && propio->tomado() && propio->carpeta() == cliente;
    enuso::BloqueoCliente local;
    enuso::BloqueoCliente& b = esPropio ? *propio : local;
    if (hayCarpeta && !b.exclusivo(cliente)) return Resultado::falla(kNoSePuedeEliminar);
    struct Liberar {
        enuso::BloqueoCliente& b;
        bool propio;
        bool hecho = false;
        ~Liberar() { (propio && !hecho) ? b.volverACompartir() : b.soltar(); }
    } liberar{b, esPropio};

    // The file lock, not the row's: the record of the change is usuario's.
    if (!u.Lock()) return Resultado::falla(tablaOcupada());
    cambios::EnCurso registro = enCurso(programa_);
    if (!registro.completar({{"usuario", &u}}) || !buscarId(u, id)) return Resultado::falla(tablaOcupada());
    if (hayCarpeta && QFileInfo::exists(destino))
        return Resultado::falla(QString("No se puede eliminar el cliente: ya existe la carpeta %1").arg(destino));
    if (!engine::io::makePath(papelera))
        return Resultado::falla(QString("No se pudo crear la carpeta %1").arg(papelera));

    // The folder's move, the removed client's row and the blanked usuario row are
    // one change; the papelera row is had first (a blank row is free).
    dbserver p(QDir(papelera).filePath("papelera"));
    if (!p.isOpen() || !p.Append()) return Resultado::falla(tablaOcupada());
    dbserver::Campos quitado;
    for (const QString& campo :
         QStringList{campos::usuario::ID, campos::usuario::CODIGO, campos::usuario::NOMBRE,
                     campos::usuario::DIRECCION, campos::usuario::LOCALIDAD, campos::usuario::CODPOST,
                     campos::usuario::CODPROVI, campos::usuario::TELEFONO, campos::usuario::FAX,
                     campos::usuario::CONDIVA, campos::usuario::CUIT, campos::usuario::FECHAACT,
                     campos::usuario::FECHAINI, campos::usuario::FECHAFIN, campos::usuario::IBNUMERO,
                     campos::usuario::EMAIL, campos::usuario::USX})
        quitado.append({campo, u.get(campo)});
    const QDateTime ahora = QDateTime::currentDateTime();
    quitado += {{campos::papelera::FECHAELIMI, ahora.date()},
                {campos::papelera::HORAELIMI, ahora.time().toString("HH:mm:ss")}};

    const QString papeleraRel = relativa(programa_, QDir(papelera).filePath("papelera"));
    cambios::Registro cambio;
    if (hayCarpeta) cambio.renombrar.append({relativa(programa_, cliente), relativa(programa_, destino)});
    cambio.escrituras = {{papeleraRel, p.RecNo(), quitado}, {"usuario", u.RecNo(), u.enBlanco()}};
    registro.escribir(cambio);
    const cambios::Hecho hecho = registro.hacer(cambio, {{"usuario", &u}, {papeleraRel, &p}});
    if (!hecho.ok()) return Resultado::falla(hecho.porque);
    liberar.hecho = true;
    return Resultado::bien();
}

int Clientes::ultimoCliente(const QString& terminal) {
    const int primero = primerId();
    if (primero <= 0) return 0;
    dbserver c(tabla("config"));
    tablas::exigirAbierta(c, QStringLiteral("config"));
    if (!buscarTerminal(c, terminal)) {
        c.Append({{campos::config::WORKSTAT, terminal}, {campos::config::ULTCLIENTE, qlonglong(primero)}});
        return primero;
    }
    const int guardado = int(numero(c, campos::config::ULTCLIENTE));
    if (existe(guardado)) return guardado;
    if (c.RLock()) c.set(campos::config::ULTCLIENTE, qlonglong(primero));
    return primero;
}

Resultado Clientes::recordarCliente(const QString& terminal, int id) {
    if (id <= 0) return Resultado::falla(QString("Número de cliente inválido: %1").arg(id));
    dbserver c(tabla("config"));
    if (!c.isOpen()) return Resultado::falla(tablaOcupada());
    if (!buscarTerminal(c, terminal)) {
        if (!c.Append({{campos::config::WORKSTAT, terminal}, {campos::config::ULTCLIENTE, qlonglong(id)}}))
            return Resultado::falla(tablaOcupada());
    } else if (!c.RLock()) {
        return Resultado::falla(tablaOcupada());
    } else {
        c.set(campos::config::ULTCLIENTE, qlonglong(id));
    }
    return Resultado::bien();
}

}  // namespace clientes
