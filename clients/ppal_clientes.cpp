// The main window's work on client companies and fiscal years. The handlers are
// wired by ppal::init; their bodies belong to this folder.
#include "ppal.h"

#include "altacliente.h"
#include "clientes.h"

namespace {

// The wizard's fields as the logic reads them.
altacliente::DatosCliente datosDelAsistente(const ppal& w) {
    // Reads all three wizard pages in one pass, so each page's check and the save see the same
    // values; the locality is taken as the combo's current text.
    altacliente::DatosCliente d;
    d.codigo = w.altaCliente_linecodigo->text();
    d.nombre = w.altaCliente_linenombre->text();
    d.direccion = w.altaCliente_linedireccion->text();
    d.localidad = w.altaCliente_comboLocalidad->currentText();
    d.codigoPostal = w.altaCliente_linecodigopostal->text();
    d.telefono = w.altaCliente_linetelefono->text();
    d.fax = w.altaCliente_linefax->text();
    d.email = w.altaCliente_lineemail->text();
    d.condIva = w.altaCliente_combocondiva->currentText();
    d.cuit = w.altaCliente_linecuit->text();
    d.fechaAct = w.altaCliente_linefechaact->date();
    d.ibNumero = w.altaCliente_lineingbrutos->text();
    d.fechaIni = w.altaCliente_linefechaini->date();
    d.fechaFin = w.altaCliente_linefechafin->date();
    d.mascara = w.altaCliente_linemascara->text();
    return d;
}

}  // namespace

void ppal::desplegarClientes() {}
void ppal::seleccionarCliente(int) {}

// No client yet: nothing but the wizard can be used until the first one is saved
// (habilitarSistema undoes this).
void ppal::primerCliente() {
    // The wizard's own back button on page 1 is disabled too, so the first page cannot be left
    // before a client is saved.
    for (QWidget* b : std::initializer_list<QWidget*>{btnPlan, btnAsientos, btnListado, btnConfig,
                                                      btnMigrar, btnPeriodo, side_btnSelecCliente,
                                                      altaCliente1_btnVolver})
        b->setEnabled(false);
    showFrame("altaCliente1");
}

void ppal::limpiarAltaCliente() {
    for (QLineEdit* e : {altaCliente_linecodigo, altaCliente_linenombre, altaCliente_linedireccion,
                         altaCliente_linecodigopostal, altaCliente_linetelefono, altaCliente_linefax,
                         altaCliente_lineemail, altaCliente_linecuit, altaCliente_lineingbrutos,
                         altaCliente_linemascara})
        e->clear();
    altaCliente_comboProvi->setCurrentIndex(0);
    altaCliente_combocondiva->setCurrentIndex(0);
    for (QDateEdit* f : {altaCliente_linefechaact, altaCliente_linefechaini, altaCliente_linefechafin})
        f->setDate(QDate::currentDate());
    // Start and end dates become editable again in case an earlier use of the wizard left them
    // read-only.
    altaCliente_linefechaini->setReadOnly(false);
    altaCliente_linefechafin->setReadOnly(false);
}

void ppal::mostrarAltaCliente2() {
    const altacliente::DatosCliente d = datosDelAsistente(*this);
    // A disabled code field is read as a modification: the code then stays as it is, no holder
    // lookup is made and nullopt goes to validarPagina1.
    const bool modificacion = !altaCliente_linecodigo->isEnabled();
    // For a new client, clients::Clientes reads the program folder for whoever holds the typed
    // code; a holder that is found becomes a page-1 message ending in that name.
    const altacliente::Aviso a = altacliente::validarPagina1(
        d, modificacion,
        modificacion ? std::nullopt : clientes::Clientes(cDefaultPath).titularCodigo(d.codigo));
    // The label is set before the check, so a message from an earlier attempt is replaced either
    // way.
    altaCliente1_lblObligatorio->setText(a.texto);
    if (!a.ok()) return;
    frame_altacliente1->hide();
    frame_altacliente2->show();
    altaCliente_combocondiva->setFocus();
}

void ppal::mostrarAltaCliente3() {
    const altacliente::DatosCliente d = datosDelAsistente(*this);
    const bool modificacion = !altaCliente_linecodigo->isEnabled();
    // The CUIT is trimmed before its holder is looked up, so blanks around the typed value do not
    // hide a taken CUIT.
    const altacliente::Aviso a = altacliente::validarPagina2(
        d, modificacion,
        modificacion ? std::nullopt : clientes::Clientes(cDefaultPath).titularCuit(d.cuit.trimmed()));
    altaCliente2_lblObligatorio->setText(a.texto);
    if (!a.ok()) return;
    frame_altacliente2->hide();
    frame_altacliente3->show();
    altaCliente_linefechaini->setFocus();
    // Puts the cursor on the day of the start date, ready for typing.
    altaCliente_linefechaini->setSelectedSection(QDateTimeEdit::DaySection);
}
void ppal::confirmarAltaCliente() {}
void ppal::llenarComboProvincias() {}
void ppal::completarComboLocalidades(int) {}
void ppal::completarFechaFin() {
    // The proposal is the day before the start, one year later: a start of 1 July 2024 gives 30
    // June 2025, and 1 March 2024 gives 28 February 2025.
    altaCliente_linefechafin->setDate(altacliente::fechaFinPropuesta(altaCliente_linefechaini->date()));
}
void ppal::desplegarPeriodos() {}
void ppal::nuevoEjercicio() {}
void ppal::cierres() {}
void ppal::confirmarApertura() {}
