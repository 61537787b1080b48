// The main window's work on client companies and fiscal years. The handlers are
// wired by ppal::init; their bodies belong to this folder.
#include "ppal.h"

#include "altacliente.h"
#include "anchos.h"
#include "archivos.h"
#include "clientes.h"
#include "ejercicios.h"
#include "provincias.h"
#include "sesion.h"

#include <catalog.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

namespace {

// The wizard's fields as the logic reads them.
altacliente::DatosCliente datosDelAsistente(const ppal& w) {
    altacliente::DatosCliente d;
    d.codigo = w.altaCliente_linecodigo->text();
    d.nombre = w.altaCliente_linenombre->text();
    d.direccion = w.altaCliente_linedireccion->text();
    // The province is kept by its code in the item data, never found again by name.
    d.codProvi = w.altaCliente_comboProvi->currentData().toString();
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

const char* const EstiloNombre =
    "QPushButton {font-family: Montserrat; font-size: 12px; color: #fff;border: none; "
    "text-align: left; padding-left: 16px;} QPushButton:hover {background: #28133f;}";
const char* const EstiloFila = "QFrame{background: #31174c;} QFrame:hover{background: #28133f;}";
const char* const EstiloPeriodo =
    "QPushButton {font-family: Montserrat; font-size: 12px; color: #fff;border: none; "
    "text-align: left; padding-left: 10px;} QPushButton:hover {background: #28133f;}";
constexpr int AltoFila = 35;
constexpr int AltoListaVacia = 50;  // the frame with the add button alone
constexpr int FilasVisibles = 5;

// The looks of a client row, under the mouse (#28133f) or not (#31174c).
void pintarFila(QFrame* fila, const char* color, bool botones) {
    auto* capa = fila->layout();
    if (!capa || capa->count() < 3) return;
    fila->setStyleSheet(QString("QFrame{background: %1;}").arg(color));
    auto boton = [capa](int i) { return qobject_cast<QPushButton*>(capa->itemAt(i)->widget()); };
    if (QPushButton* nombre = boton(0))
        nombre->setStyleSheet(QString("QPushButton {font-family: Montserrat; font-size: 12px; "
                                      "color: #fff;border: none;background: %1; text-align: left; "
                                      "padding-left: 16px;}")
                                  .arg(color));
    for (int i : {1, 2})
        if (QPushButton* b = boton(i)) {
            b->setStyleSheet(QString("QPushButton {font-family: Montserrat; font-size: 12px; "
                                     "color: #fff;border: none;background: %1;}")
                                 .arg(color));
            b->setVisible(botones);
        }
}

// Takes the buttons of a list out of their group and the widgets out of their
// layout. They are deleted later: a list is rebuilt from inside the click of one
// of its own buttons (removing a client), which must not delete that button under
// its own signal.
void vaciar(QButtonGroup* grupo, QLayout* capa) {
    for (QAbstractButton* b : grupo->buttons()) grupo->removeButton(b);
    if (!capa) return;
    while (QLayoutItem* item = capa->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QVBoxLayout* capaVertical(QWidget* contenido) {
    if (auto* capa = qobject_cast<QVBoxLayout*>(contenido->layout())) return capa;
    delete contenido->layout();
    auto* capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    return capa;
}

}  // namespace

// ---- the client list ----------------------------------------------------------

void ppal::desplegarClientes(bool lForzar) {
    if (!frame_clientes->isHidden() && !lForzar) {
        frame_clientes->hide();
        side_btnSelecCliente->setIcon(QIcon(cDefaultPath + "/img/icon-flechita.png"));
        return;
    }
    frame_clientes->setMinimumHeight(0);
    frame_clientes->setMaximumHeight(AltoListaVacia);
    frame_clientes->show();
    side_btnSelecCliente->setIcon(QIcon(cDefaultPath + "/img/icon-flechita2.png"));

    QVBoxLayout* capa = capaVertical(side_scrollContents);
    vaciar(aBotonesEditarCliente, nullptr);
    vaciar(aBotonesEliminarCliente, nullptr);
    vaciar(aBtnClientes, capa);
    hBotones.clear();
    hBtnEditar.clear();
    hBtnEliminar.clear();
    hFrames.clear();
    focusedFrame = nullptr;

    const QIcon iconoEditar(cDefaultPath + "/img/icon-modificar-cliente.png");
    const QIcon iconoEliminar(cDefaultPath + "/img/icon-eliminar-cliente.png");
    int n = 0;
    for (const clientes::FilaCliente& c : oSesion->clientes().listar()) {
        if (++n <= FilasVisibles) {
            // Up to five rows the frame grows; beyond them the list scrolls.
            const int alto = AltoListaVacia + n * AltoFila;
            frame_clientes->setMinimumHeight(alto);
            frame_clientes->setMaximumHeight(alto);
        }
        auto* fila = new QFrame(side_scrollContents);
        fila->setStyleSheet(EstiloFila);
        auto* nombre = new QPushButton(fila);
        nombre->setFont(QFont("Montserrat", 12));
        nombre->setFixedHeight(AltoFila);
        nombre->setStyleSheet(EstiloNombre);
        auto botonFila = [fila](const QIcon& icono) {
            auto* b = new QPushButton(fila);
            b->setMaximumWidth(20);
            b->setCursor(Qt::PointingHandCursor);
            b->setIcon(icono);
            b->hide();
            return b;
        };
        QPushButton* editar = botonFila(iconoEditar);
        QPushButton* eliminar = botonFila(iconoEliminar);
        auto* capaFila = new QHBoxLayout(fila);
        capaFila->setContentsMargins(0, 0, 0, 0);
        capaFila->setSpacing(0);
        capaFila->addWidget(nombre);
        capaFila->addWidget(editar);
        capaFila->addWidget(eliminar);
        aBtnClientes->addButton(nombre, c.id);
        aBotonesEditarCliente->addButton(editar, c.id);
        aBotonesEliminarCliente->addButton(eliminar, c.id);
        // The row itself is what the mouse entered or left; the widget under the
        // pointer may already be another row's when the mouse moves fast.
        oWiring.connect(fila, QEvent::Enter, [this, fila](QEvent*) {
            mouseEnters(fila);
            return false;
        });
        oWiring.connect(fila, QEvent::Leave, [this, fila](QEvent*) {
            mouseLeaves(fila);
            return false;
        });
        capa->addWidget(fila);
        // The row's width is the sidebar's: a long name ends in "…".
        anchos::elidir(nombre, c.texto(), c.nombre);
        hBotones.insert(c.id, nombre);
        hBtnEditar.insert(c.id, editar);
        hBtnEliminar.insert(c.id, eliminar);
        hFrames.insert(c.id, fila);
    }
    capa->addStretch();

    // The button ids are the client ids: a click names its client, whatever the
    // row shows.
    const char* const clic = "buttonClicked(int)";
    oWiring.connect(aBtnClientes, clic,
                    [this](const shell::SignalArgs& a) { seleccionarCliente(a.value<int>(0)); });
    oWiring.connect(aBotonesEditarCliente, clic,
                    [this](const shell::SignalArgs& a) { modificarCliente(a.value<int>(0)); });
    oWiring.connect(aBotonesEliminarCliente, clic,
                    [this](const shell::SignalArgs& a) { eliminarCliente(a.value<int>(0)); });
}

void ppal::mouseEnters(QWidget* oControl) {
    if (qobject_cast<QPushButton*>(oControl)) oControl = oControl->parentWidget();
    auto* fila = qobject_cast<QFrame*>(oControl);
    // Only the rows of the list take the highlight.
    if (!fila || hFrames.key(fila, 0) == 0) return;
    focusedFrame = fila;
    pintarFila(fila, "#28133f", true);
}

void ppal::mouseLeaves(QFrame* oFrame) {
    if (!oFrame || hFrames.key(oFrame, 0) == 0) return;
    pintarFila(oFrame, "#31174c", false);
}

// ---- selection ----------------------------------------------------------------

void ppal::seleccionarCliente(int nCliente) {
    const Sesion::Seleccion r = oSesion->seleccionarCliente(nCliente);
    if (!r.ok()) Alerta(r.error, "Error");
    else if (!r.aviso.isEmpty()) Alerta(r.aviso, "Error");
    mostrarClienteActual();
}

// The window after the session changed its client: names, year, settings, page.
void ppal::mostrarClienteActual() {
    nCurCli = oSesion->nCurCli;
    nPeriodoActual = oSesion->nPeriodoActual;
    anchos::elidir(side_lblCliente, nCurCli > 0 ? oSesion->clientes().nombre(nCurCli) : QString());
    side_lblPeriodo->setText(nPeriodoActual > 0 ? QString("PERÍODO %1").arg(nPeriodoActual)
                                                : QString());
    frame_periodos->hide();
    btnPeriodo->setIcon(QIcon(cDefaultPath + "/img/icon-flechita.png"));
    // The settings page lists every entry of the year: filled when it is shown.
    if (frame_config->isVisibleTo(MainWindow)) completarConfig();
    frame_clientes->hide();
    recargarFrame();
    side_btnSelecCliente->setIcon(QIcon(cDefaultPath + "/img/icon-flechita.png"));
}

// No client yet: nothing but the wizard can be used until the first one is saved
// (habilitarSistema undoes this).
void ppal::primerCliente() {
    for (QWidget* b : std::initializer_list<QWidget*>{btnPlan, btnAsientos, btnListado, btnConfig,
                                                      btnMigrar, btnPeriodo, side_btnSelecCliente,
                                                      altaCliente1_btnVolver})
        b->setEnabled(false);
    showFrame("altaCliente1", false, true);
}


// ---- the wizard ---------------------------------------------------------------

void ppal::limpiarAltaCliente() {
    for (QLineEdit* e : {altaCliente_linecodigo, altaCliente_linenombre, altaCliente_linedireccion,
                         altaCliente_linecodigopostal, altaCliente_linetelefono, altaCliente_linefax,
                         altaCliente_lineemail, altaCliente_linecuit, altaCliente_lineingbrutos,
                         altaCliente_linemascara})
        e->clear();
    altaCliente_comboProvi->setCurrentIndex(0);
    // Refilled also when the province was the first already: a locality a
    // modification offered from the client's row is no choice for the next one.
    completarComboLocalidades(altaCliente_comboProvi->currentIndex());
    altaCliente_combocondiva->setCurrentIndex(0);
    for (QDateEdit* f : {altaCliente_linefechaact, altaCliente_linefechaini, altaCliente_linefechafin})
        f->setDate(QDate::currentDate());
    altaCliente_linefechaini->setReadOnly(false);
    altaCliente_linefechafin->setReadOnly(false);
}

void ppal::mostrarAltaCliente2() {
    const altacliente::DatosCliente d = datosDelAsistente(*this);
    const bool modificacion = !altaCliente_linecodigo->isEnabled();
    const altacliente::Aviso a = altacliente::validarPagina1(
        d, modificacion,
        modificacion ? std::nullopt : clientes::Clientes(cDefaultPath).titularCodigo(d.codigo));
    altaCliente1_lblObligatorio->setText(a.error);
    if (!a.ok()) return;
    frame_altacliente1->hide();
    frame_altacliente2->show();
    altaCliente_combocondiva->setFocus();
}

void ppal::mostrarAltaCliente3() {
    const altacliente::DatosCliente d = datosDelAsistente(*this);
    const bool modificacion = !altaCliente_linecodigo->isEnabled();
    const altacliente::Aviso a = altacliente::validarPagina2(
        d, modificacion,
        modificacion ? std::nullopt : clientes::Clientes(cDefaultPath).titularCuit(d.cuit.trimmed()));
    altaCliente2_lblObligatorio->setText(a.error);
    if (!a.ok()) return;
    frame_altacliente2->hide();
    frame_altacliente3->show();
    altaCliente_linefechaini->setFocus();
    altaCliente_linefechaini->setSelectedSection(QDateTimeEdit::DaySection);
}

void ppal::confirmarAltaCliente() {
    const altacliente::DatosCliente d = datosDelAsistente(*this);
    const bool modificacion = !altaCliente_linecodigo->isEnabled();
    std::optional<QString> titularCodigo, titularCuit;
    if (!modificacion) {
        const clientes::Clientes c(cDefaultPath);
        titularCodigo = c.titularCodigo(d.codigo);
        titularCuit = c.titularCuit(d.cuit.trimmed());
    }
    const bool enUso = modificacion && verificarClienteEnUso();
    const altacliente::Aviso a =
        altacliente::validarGuardar(d, modificacion, titularCodigo, titularCuit, enUso);
    // Another workstation took the code or CUIT since the wizard's pages looked: its
    // client is listed now, as the save's own refusal of it lists it.
    if (a.error.startsWith(altacliente::kCodigoExiste) || a.error.startsWith(altacliente::kCuitExiste))
        desplegarClientes(true);
    switch (a.pagina) {
    case 1:
        altaCliente3_lblObligatorio->clear();
        altaCliente1_lblObligatorio->setText(a.error);
        showFrame("altaCliente1");
        return;
    case 2:
        altaCliente3_lblObligatorio->clear();
        altaCliente2_lblObligatorio->setText(a.error);
        frame_altacliente3->hide();
        frame_altacliente2->show();
        return;
    case 3:
        altaCliente3_lblObligatorio->setText(a.error);
        return;
    default:
        break;
    }
    altaCliente3_lblObligatorio->clear();
    agregarCliente();
}

void ppal::agregarCliente() {
    const altacliente::DatosCliente d = datosDelAsistente(*this);
    const bool modificacion = !altaCliente_linecodigo->isEnabled();
    bool guardado = true;
    if (!modificacion) {
        // The code and CUIT are looked up before the question, so a client another
        // workstation stored since the wizard's check is refused before the user
        // answers anything; the save checks them once more under usuario's lock.
        const clientes::Clientes otros(cDefaultPath);
        Resultado r;
        if (const auto codigo = otros.titularCodigo(d.codigo))
            r = Resultado::falla(altacliente::kCodigoExiste + *codigo);
        else if (const auto cuit = otros.titularCuit(d.cuit.trimmed()))
            r = Resultado::falla(altacliente::kCuitExiste + *cuit);
        int id = 0;
        if (r.ok()) {
            const bool planBase = altacliente::mascaraDeMuestra(d.mascara) == catalog::kChartMask &&
                                  confirmar("¿Desea importar un plan de cuentas base?", "Confirmar");
            r = oSesion->agregarCliente(d, planBase, &id);
        }
        if (!r.ok()) {
            Alerta(r.error, "Error");
            // Another workstation took the code or CUIT: nothing was stored and the
            // wizard starts over where it is. Any other failure (a folder that could
            // not be made, a busy table) keeps what the user typed, so the save can
            // be tried again.
            const bool tomado = r.error.startsWith(altacliente::kCodigoExiste) ||
                                r.error.startsWith(altacliente::kCuitExiste);
            if (id <= 0 && !tomado) return;
            guardado = id > 0;
        }
    } else {
        const Resultado r = oSesion->modificarCliente(nClienteEnEdicion, d);
        if (!r.ok()) {
            Alerta(r.error, "Error");
            return;
        }
        // The stored client is read anew: its dates, year and folder may have moved.
        if (oSesion->nCurCli != nClienteEnEdicion) {
            const Resultado s = oSesion->seleccionarCliente(0);
            if (!s.ok()) Alerta(s.error, "Error");
        }
        nClienteEnEdicion = 0;
    }
    if (guardado && oSesion->nCurCli > 0) {
        if (!btnPlan->isEnabled()) habilitarSistema();
        mostrarClienteActual();
        showFrame("planCuentas");
    }
    limpiarAltaCliente();
    desplegarClientes(true);
}

// Fills the wizard with a client and opens it for a modification.
void ppal::modificarCliente(int nCliente) {
    const std::optional<clientes::FichaCliente> f = oSesion->clientes().ficha(nCliente);
    if (!f) {
        Alerta("El cliente no existe", "Error");
        return;
    }
    nClienteEnEdicion = nCliente;
    const altacliente::DatosCliente& d = f->datos;
    const int provincia = altaCliente_comboProvi->findData(d.codProvi);
    altaCliente_comboProvi->setCurrentIndex(provincia);
    completarComboLocalidades(provincia);
    // A stored locality the list lacks (renamed in the table, or the table could
    // not be read) is offered as it is, so that saving other fields keeps it.
    int localidad = altaCliente_comboLocalidad->findText(d.localidad);
    if (localidad < 0 && !d.localidad.isEmpty()) {
        altaCliente_comboLocalidad->addItem(d.localidad);
        localidad = altaCliente_comboLocalidad->count() - 1;
    }
    altaCliente_comboLocalidad->setCurrentIndex(localidad);

    showFrame("altaCliente1", true);
    altaCliente1_lblObligatorio->clear();
    altaCliente2_lblObligatorio->clear();
    altaCliente3_lblObligatorio->clear();
    altaCliente_linecodigo->setText(d.codigo);
    altaCliente_linecodigo->setEnabled(false);
    altaCliente_linenombre->setText(d.nombre);
    altaCliente_linedireccion->setText(d.direccion);
    altaCliente_linecodigopostal->setText(d.codigoPostal);
    altaCliente_linetelefono->setText(d.telefono);
    altaCliente_linefax->setText(d.fax);
    altaCliente_lineemail->setText(d.email);
    altaCliente_combocondiva->setCurrentIndex(altaCliente_combocondiva->findText(d.condIva));
    altaCliente_linecuit->setText(d.cuit);
    altaCliente_linecuit->setEnabled(false);
    altaCliente_linefechaact->setDate(d.fechaAct);
    altaCliente_linefechaini->setDate(d.fechaIni);
    altaCliente_linefechafin->setDate(d.fechaFin);
    altaCliente_lineingbrutos->setText(d.ibNumero);
    altaCliente_linemascara->setText(d.mascara);
    altaCliente_linemascara->setReadOnly(!f->mascaraEditable());
    altaCliente_linefechaini->setReadOnly(!f->fechasEditables());
    altaCliente_linefechafin->setReadOnly(!f->fechasEditables());
}

void ppal::eliminarCliente(int nCliente) {
    clientes::Clientes& c = oSesion->clientes();
    if (!c.existe(nCliente)) return;
    if (!confirmar("¿Está seguro de que desea eliminar al cliente " + c.nombre(nCliente) + "?",
                   "Confirmar baja"))
        return;
    const bool eraActual = nCliente == nCurCli;
    const Resultado r = oSesion->eliminarCliente(nCliente);
    if (!r.ok()) Alerta(r.error, "Error");
    if (c.existe(nCliente)) return;  // refused: nothing moved

    if (c.cantidad() == 0) {
        nCurCli = 0;
        nPeriodoActual = 0;
        anchos::elidir(side_lblCliente, QString());
        side_lblPeriodo->clear();
        primerCliente();
        frame_clientes->hide();
        side_btnSelecCliente->setIcon(QIcon(cDefaultPath + "/img/icon-flechita.png"));
        return;
    }
    if (eraActual) mostrarClienteActual();
    desplegarClientes(true);
}

bool ppal::verificarClienteEnUso() {
    return nClienteEnEdicion > 0 && oSesion->clienteEnUso(nClienteEnEdicion);
}

bool ppal::controlarCuit(const QString& cCuit) { return altacliente::controlarCuit(cCuit); }

// Provinces by name, each keeping its code as item data.
void ppal::llenarComboProvincias() {
    altaCliente_comboProvi->clear();
    const auto lista = provincias::provincias(cDefaultPath);
    if (!lista) {
        Alerta(tablaOcupada(), "Error");
        return;
    }
    for (const provincias::Provincia& p : *lista) altaCliente_comboProvi->addItem(p.nombre, p.codigo);
}

void ppal::completarComboLocalidades(int nIndex) {
    altaCliente_comboLocalidad->clear();
    if (nIndex < 0 || nIndex >= altaCliente_comboProvi->count()) return;
    const QString codigo = altaCliente_comboProvi->itemData(nIndex).toString();
    altaCliente_comboLocalidad->addItems(provincias::localidades(cDefaultPath, codigo));
}

void ppal::completarFechaFin() {
    altaCliente_linefechafin->setDate(altacliente::fechaFinPropuesta(altaCliente_linefechaini->date()));
}

// ---- fiscal years -------------------------------------------------------------

void ppal::desplegarPeriodos() {
    if (!frame_periodos->isHidden()) {
        frame_periodos->hide();
        btnPeriodo->setIcon(QIcon(cDefaultPath + "/img/icon-flechita.png"));
        return;
    }
    frame_periodos->show();
    btnPeriodo->setIcon(QIcon(cDefaultPath + "/img/icon-flechita2.png"));
    QVBoxLayout* capa = capaVertical(scrollPeriodosContents);
    vaciar(aBotonesPeriodo, capa);
    hBtnPeriodos.clear();
    for (const ejercicios::Ejercicio& e : ejercicios::Ejercicios(cDefaultPath, nCurCli).listar()) {
        auto* b = new QPushButton(QString::number(e.periodo), scrollPeriodosContents);
        b->setMinimumHeight(AltoFila);
        b->setStyleSheet(EstiloPeriodo);
        aBotonesPeriodo->addButton(b, e.periodo);
        hBtnPeriodos.insert(e.periodo, b);
        capa->addWidget(b);
    }
    capa->addStretch();
    oWiring.connect(aBotonesPeriodo, "buttonClicked(int)",
                    [this](const shell::SignalArgs& a) { seleccionarPeriodo(a.value<int>(0)); });
}

void ppal::seleccionarPeriodo(int nPeriodo) {
    const Sesion::Seleccion r = oSesion->seleccionarPeriodo(nPeriodo);
    if (!r.ok()) Alerta(r.error, "Error");
    else if (!r.aviso.isEmpty()) Alerta(r.aviso, "Error");
    mostrarPeriodoActual();
}

// The window after the session changed its year.
void ppal::mostrarPeriodoActual() {
    nPeriodoActual = oSesion->nPeriodoActual;
    side_lblPeriodo->setText(nPeriodoActual > 0 ? QString("PERÍODO %1").arg(nPeriodoActual)
                                                : QString());
    frame_periodos->hide();
    btnPeriodo->setIcon(QIcon(cDefaultPath + "/img/icon-flechita.png"));
    if (frame_plandecuentas->isVisibleTo(MainWindow)) llenarPlan();
    if (frame_asientos->isVisibleTo(MainWindow)) llenarAsientos();
    // The settings page saves into the year it shows; it must show the new one.
    if (frame_config->isVisibleTo(MainWindow)) completarConfig();
}

void ppal::nuevoEjercicio() {
    const ejercicios::Propuesta p = oSesion->proponerEjercicio();
    if (!p.ok()) {
        Alerta(p.error, "Error");
        return;
    }
    if (!confirmar(p.pregunta(), "Nuevo ejercicio")) return;
    const Resultado r = oSesion->nuevoEjercicio(p);
    if (!r.ok()) Alerta(r.error, "Error");
    mostrarPeriodoActual();
}

