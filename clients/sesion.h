// The client and fiscal year this workstation works in.
//
// One Sesion belongs to the main window. It holds the current client (nCurCli),
// the current year (nPeriodoActual) and the shared in-use lock of the client
// folder (enuso.h) while the client is selected. Selecting a year makes its folder
// the process's current directory and sets the table search path to "..;../..",
// so a bare table name resolves in the year, then the client, then the program
// folder.
#pragma once

#include <QString>

#include "altacliente.h"
#include "clientes.h"
#include "ejercicios.h"
#include "enuso.h"
#include "resultado.h"

class Sesion {
public:
    explicit Sesion(const QString& programa, const QString& terminal = enuso::nombreTerminal());

    clientes::Clientes& clientes() { return clientes_; }
    const QString& programa() const { return clientes_.programa(); }
    const QString& terminal() const { return terminal_; }
    int nCurCli = 0;
    int nPeriodoActual = 0;

    // Makes a client current: id 0 takes this workstation's stored client (config,
    // falling back to the first client). A given id is stored for the workstation.
    // The client's year flagged current, else its highest, becomes current as
    // seleccionarPeriodo makes a year current.
    // A selection that went through may still have something to tell: a journal
    // record that was set aside instead of applied.
    struct Seleccion : Resultado {
        Seleccion() = default;
        Seleccion(const Resultado& r) : Resultado(r) {}  // NOLINT: a refusal has nothing else to tell
        QString aviso;
    };
    Seleccion seleccionarCliente(int id = 0);
    // Makes a year of the current client current (missing index files built,
    // unfinished changes of its settings and journal completed, PERACTUAL moved,
    // current directory and search path set). The journal's record of an
    // operation cut short is applied, or set aside and told.
    Seleccion seleccionarPeriodo(int periodo);

    // Saves a new client and selects it.
    Resultado agregarCliente(const altacliente::DatosCliente& d, bool planBase, int* id = nullptr);
    // Saves a modified client; when it is the current one it is selected again
    // (its year and folder may have changed).
    Resultado modificarCliente(int id, const altacliente::DatosCliente& d);
    bool clienteEnUso(int id);
    // Removes a client. When it was the current one, the first client left becomes
    // current; when none is left the session has no client and the program folder
    // is the current directory.
    Resultado eliminarCliente(int id);

    ejercicios::Propuesta proponerEjercicio() const;
    // Opens the proposed year and selects it.
    Resultado nuevoEjercicio(const ejercicios::Propuesta& propuesta);

    // No client: the lock released, the program folder current.
    void sinCliente();

private:
    Resultado entrarEn(const QString& carpeta);
    // What every selection of a year runs, whichever way the year becomes current:
    // its missing index files, the settings' and the journal's unfinished changes,
    // its PERACTUAL flag, the current directory and the search path.
    Seleccion hacerActual(ejercicios::Ejercicios& e, int cliente, int periodo);

    clientes::Clientes clientes_;
    QString terminal_;
    enuso::BloqueoCliente bloqueo_;
};
