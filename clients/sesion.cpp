#include "sesion.h"

#include "compartida.h"
#include "configuracion.h"

#include "diario.h"

#include <QDir>

#include "engine/table.h"

Sesion::Sesion(const QString& programa, const QString& terminal)
    : clientes_(programa), terminal_(terminal) {}

Resultado Sesion::entrarEn(const QString& carpeta) {
    if (carpeta.isEmpty() || !QDir::setCurrent(carpeta))
        return Resultado::falla(QString("No se pudo entrar en la carpeta %1").arg(carpeta));
    return Resultado::bien();
}

void Sesion::sinCliente() {
    bloqueo_.soltar();
    nCurCli = 0;
    nPeriodoActual = 0;
    engine::setSearchPath(QString());
    QDir::setCurrent(programa());
}

Sesion::Seleccion Sesion::seleccionarCliente(int id) {
    const bool elegido = id != 0;
    // Changes a dead writer left are finished before the client is looked at. A
    // record that cannot be completed now belongs to a live writer elsewhere
    // (it holds the lock), whose change the selection does not wait for.
    clientes_.completarPendiente();
    if (!elegido) id = clientes_.ultimoCliente(terminal_);
    if (id <= 0) return Resultado::falla("No hay clientes");
    if (!clientes_.existe(id)) return Resultado::falla(QString("El cliente %1 no existe").arg(id));
    // In a folder a group shares, a client folder that is not the group's would
    // fail at its first table for the other members: what is this user's goes back
    // to the group, what is another's stops the selection here, before any table.
    const compartida::Revision revision = compartida::revisar(programa(), clientes_.carpetaCliente(id));
    if (!revision.ok()) return Resultado::falla(compartida::mensaje(revision));

    ejercicios::Ejercicios e(programa(), id);
    Resultado r = e.prepararIndice();
    if (!r.ok()) return r;
    e.completarPendiente();
    // A periodo another workstation holds is busy, not a client without years.
    const ejercicios::Lista anios = e.listar();
    if (!anios.ok()) return Resultado::falla(anios.error);
    const int periodo = anios.elegido();
    if (periodo <= 0) return Resultado::falla("El cliente no tiene ejercicios");

    // The new client's lock is taken before the old one is let go, so a failure
    // leaves the session as it was.
    const QString carpeta = clientes_.carpetaCliente(id);
    enuso::BloqueoCliente nuevo;
    if (bloqueo_.tomado() && bloqueo_.carpeta() == carpeta) {
        // already ours
    } else if (!nuevo.compartir(carpeta)) {
        return Resultado::falla("El cliente está siendo modificado o eliminado en otra terminal");
    }
    Seleccion s = hacerActual(e, id, periodo);
    if (!s.ok()) return s;
    if (nuevo.tomado()) bloqueo_.intercambiar(nuevo);
    nCurCli = id;
    nPeriodoActual = periodo;
    if (elegido) s.error = clientes_.recordarCliente(terminal_, id).error;
    return s;
}

Sesion::Seleccion Sesion::seleccionarPeriodo(int periodo) {
    Seleccion s;
    if (nCurCli <= 0) {
        s.error = "No hay un cliente seleccionado";
        return s;
    }
    ejercicios::Ejercicios e(programa(), nCurCli);
    s = hacerActual(e, nCurCli, periodo);
    if (s.ok()) nPeriodoActual = periodo;
    return s;
}

Sesion::Seleccion Sesion::hacerActual(ejercicios::Ejercicios& e, int cliente, int periodo) {
    Seleccion s;
    Resultado r = e.indicesFaltantes(periodo);
    if (r.ok()) configuracion::completarPendiente(programa(), cliente, periodo);
    if (r.ok()) r = e.marcarActual(periodo);
    if (r.ok()) r = entrarEn(e.carpeta(periodo));
    if (!r.ok()) {
        s.error = r.error;
        return s;
    }
    engine::setSearchPath("..;../..");
    // An entry, deletion or other journal operation that a workstation left
    // half-written when it died is undone or finished before anyone reads the year.
    s.aviso = journal::Diario(programa(), cliente, periodo).recuperar().aviso;
    return s;
}

Resultado Sesion::agregarCliente(const altacliente::DatosCliente& d, bool planBase, int* id) {
    int nuevo = 0;
    Resultado r = clientes_.agregar(d, planBase, &nuevo);
    if (!r.ok()) return r;
    if (id) *id = nuevo;
    return seleccionarCliente(nuevo);
}

Resultado Sesion::modificarCliente(int id, const altacliente::DatosCliente& d) {
    Resultado r = clientes_.modificar(id, d, &bloqueo_);
    if (!r.ok() || id != nCurCli) return r;
    return seleccionarCliente(0);
}

bool Sesion::clienteEnUso(int id) { return clientes_.enUso(id, &bloqueo_); }

Resultado Sesion::eliminarCliente(int id) {
    const Resultado r = clientes_.eliminar(id, &bloqueo_);
    if (!r.ok()) return r;
    if (clientes_.cantidad() == 0) {
        sinCliente();
        return r;
    }
    if (id == nCurCli) {
        // The current directory is inside the folder that just moved to papelera:
        // leave it first, so a failed selection of the next client never leaves
        // bare table names resolving in the removed client's year.
        sinCliente();
        return seleccionarCliente(0);
    }
    return r;
}

ejercicios::Propuesta Sesion::proponerEjercicio() const {
    return ejercicios::Ejercicios(programa(), nCurCli).proponerSiguiente();
}

Resultado Sesion::nuevoEjercicio(const ejercicios::Propuesta& propuesta) {
    ejercicios::Ejercicios e(programa(), nCurCli);
    const Resultado r = e.crearSiguiente(propuesta);
    if (!r.ok()) return r;
    return seleccionarPeriodo(propuesta.periodo);
}
