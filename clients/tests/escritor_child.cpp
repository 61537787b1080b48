// The writer of the clients' kill-point tests (test_cortes_clientes.cpp), run with
// killwrite preloaded: one write path of a program folder's clients, fiscal years
// or settings, run to its end unless the kill comes first.
//
//   escritor_child PROGRAMA alta | ejercicio [CLIENTE] | modificar | eliminar | config | seleccionar | asiento
//   escritor_child PROGRAMA reorganizar CLIENTE
//
// ejercicio opens the next year of client 1 or CLIENTE; seleccionar lists the clients
// and selects each, completing what a dead writer left; asiento saves an entry in
// client 1's year 2024; reorganizar rebuilds the indexes of CLIENTE's current year.
#include <QCoreApplication>
#include <cstdio>

#include "configuracion.h"
#include "diario.h"
#include "ejercicios.h"
#include "reorganizar.h"
#include "sesion.h"
#include "textos.h"

namespace {

altacliente::DatosCliente nuevo() {
    altacliente::DatosCliente d;
    d.codigo = "NUEVO";
    d.nombre = "Cliente nuevo";
    d.direccion = "Calle 7 1234";
    d.codProvi = "B";
    d.localidad = "La Plata";
    d.codigoPostal = "1900";
    d.condIva = "Responsable inscripto";
    d.cuit = "20-12345678-6";
    d.fechaAct = {2024, 3, 1};
    d.fechaIni = {2024, 7, 1};
    d.fechaFin = {2025, 6, 30};
    d.mascara = "1.1.1.01.00";
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) return 2;
    const QString programa = QString::fromLocal8Bit(argv[1]);
    const QByteArray op = argv[2];
    const int cliente = argc == 4 ? QByteArray(argv[3]).toInt() : 1;
    Sesion s(programa, "PC-CORTE");
    Resultado r;
    if (op == "alta") {
        r = s.agregarCliente(nuevo(), true);
    } else if (op == "ejercicio") {
        r = s.seleccionarCliente(cliente);
        if (r.ok()) r = s.nuevoEjercicio(s.proponerEjercicio());
    } else if (op == "reorganizar") {
        r = s.seleccionarCliente(cliente);
        const ejercicios::Ejercicios e(programa, cliente);
        if (r.ok() && !journal::reorganizar(programa, e.carpetaCliente(), e.carpeta(s.nPeriodoActual)))
            r.error = "no se reorganizó";
    } else if (op == "modificar") {
        // Dates that move the only year, so its folder changes name.
        const auto ficha = s.clientes().ficha(1);
        if (!ficha) return 3;
        altacliente::DatosCliente d = ficha->datos;
        d.nombre = "Otro nombre";
        d.telefono = "221-4567890";
        d.fechaIni = {2024, 7, 1};
        d.fechaFin = {2025, 6, 30};
        d.mascara = "1.1.1.01.00";
        r = s.modificarCliente(1, d);
    } else if (op == "eliminar") {
        r = s.eliminarCliente(1);
    } else if (op == "seleccionar") {
        for (const clientes::FilaCliente& c : s.clientes().listar())
            if (r.ok()) r = s.seleccionarCliente(c.id);
    } else if (op == "asiento") {
        journal::Asiento a;
        a.numero = 1;
        a.fecha = {2024, 3, 15};
        a.detalle = "Depósito";
        a.lineas = {{"1.1.1.02.01", "Depósito del día", Centavos(10000), Centavos()},
                    {"1.1.1.01.01", QString(), Centavos(), Centavos(10000)}};
        r.error = journal::mensaje(journal::Diario(programa, 1, 2024).guardar(a).razon).texto;
    } else if (op == "config") {
        configuracion::Eleccion e;
        e.desde = "1.0.0.00.00";
        e.hasta = "3.0.0.00.00";
        e.resultado = "3.1.1.01.00";
        e.ajuste = "3.1.1.01.00";
        e.tipoHoja = 2;
        e.sinPuntos = true;
        r = configuracion::guardar(programa, 1, 2024, e);
    } else {
        return 2;
    }
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
