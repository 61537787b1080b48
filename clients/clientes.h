// Client companies of one program folder: the list, the lookups of a taken code
// or CUIT, saving a new client with its folders, modifying and removing one, and
// the last client of each workstation (config).
//
// Every folder is an absolute path under the program folder, built only from a
// client id or year checked to be greater than 0. A new client never moves into
// a folder that already holds files. A check that another workstation could
// overtake (a code or CUIT taken, a client in use) is made again under the lock
// that guards the write.
#pragma once

#include <QString>
#include <QVector>
#include <optional>

#include "altacliente.h"
#include "resultado.h"

namespace enuso {
class BloqueoCliente;
}

namespace clientes {

struct FilaCliente {
    int id = 0;
    QString codigo;
    QString nombre;
    // The text of the client's row: id, " - " and the name, cut to 20 characters.
    QString texto() const;
};

// A client as the wizard shows it for a modification.
struct FichaCliente {
    int id = 0;
    altacliente::DatosCliente datos;  // mascara holds the sample of the stored mask
    int usx = 0;
    int primerPeriodo = 0;
    int periodos = 0;            // rows of the client's periodo
    bool conAsientos = false;    // the first year holds an entry
    bool conCuentas = false;     // the first year's chart holds an account
    bool mascaraEditable() const { return !conCuentas && periodos <= 1; }
    bool fechasEditables() const { return periodos <= 1 && !conAsientos; }
};

extern const char* const kNoSePuedeEliminar;

class Clientes {
public:
    explicit Clientes(const QString& programa);

    const QString& programa() const { return programa_; }
    // Empty when the id is not greater than 0.
    QString carpetaCliente(int id) const;
    QString carpetaEjercicio(int id, int periodo) const;

    // The trimmed name of the client holding the code (CUIT), or none.
    std::optional<QString> titularCodigo(const QString& codigo) const;
    std::optional<QString> titularCuit(const QString& cuit) const;

    // Clients with a non-blank code, by ascending id.
    QVector<FilaCliente> listar() const;
    // The lowest id greater than 0; 0 when there is no client.
    int primerId() const;
    bool existe(int id) const;
    QString nombre(int id) const;
    // Rows with an id greater than 0.
    int cantidad() const;
    std::optional<FichaCliente> ficha(int id) const;

    // Completes a change of clients whose writer died (cambios.h): run before the
    // clients are read.
    Resultado completarPendiente() const;
    // Saves a new client: id from lastusu, the client folder with periodo and
    // the first fiscal-year folder with its tables (the ready-made chart of
    // 0/planctas when `planBase` and the mask is 111220), then the usuario row.
    Resultado agregar(const altacliente::DatosCliente& d, bool planBase, int* id);
    // Rewrites a client's usuario row. While the client has one year without
    // entries its dates may move, and the year's folder is renamed when the year
    // changes; while its chart is empty and it has one year the mask may change.
    // `propio` is this workstation's lock when it has that client selected.
    Resultado modificar(int id, const altacliente::DatosCliente& d, enuso::BloqueoCliente* propio);
    // True when another workstation has the client selected.
    bool enUso(int id, enuso::BloqueoCliente* propio) const;
    // Moves the client folder into papelera/, records the client in
    // papelera/papelera and blanks its usuario row. Refused while another
    // workstation has it selected; then nothing moves.
    Resultado eliminar(int id, enuso::BloqueoCliente* propio);

    // This workstation's stored client (config), falling back to the first client
    // when it has no row yet (the row is appended) or its client was removed.
    // 0 when there is no client.
    int ultimoCliente(const QString& terminal);
    // Stores the client for the workstation, appending its row when missing.
    Resultado recordarCliente(const QString& terminal, int id);

private:
    QString tabla(const QString& nombre) const;
    QString programa_;
};

}  // namespace clientes
