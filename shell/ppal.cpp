// The controller's creation and the wiring of the main window.
#include "ppal.h"

#include <campos.h>
#include <clientes.h>
#include <dbserver.h>
#include <engine/error.h>
#include <sesion.h>
#include <indexbuild.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTreeWidget>

namespace shell {

void enterAsTab(Wiring& wiring, QWidget* widget) {
    wiring.connect(widget, QEvent::KeyPress, [widget](QEvent* event) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // Sent to the field itself, so the focus moves on from it as if the user
        // had pressed Tab there.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &tab);
        return true;
    });
}

}  // namespace shell

ppal::ppal(bool lConverted) : cDefaultPath(QDir::currentPath()) {
    init(lConverted);
}

ppal::~ppal() {
    // The timers' handlers reach widgets that the first base deletes after us.
    if (oClock) oClock->stop();
    if (oClock2) oClock2->stop();
    if (oAnimation) oAnimation->stop();
}

ppal& ppal::init(bool lConverted) {
    ui_main::init(nullptr);

    aBtnClientes = new QButtonGroup(MainWindow);
    aBotonesEditarCliente = new QButtonGroup(MainWindow);
    aBotonesEliminarCliente = new QButtonGroup(MainWindow);
    aBotonesPeriodo = new QButtonGroup(MainWindow);
    oClock = std::make_unique<QTimer>();
    oClock2 = std::make_unique<QTimer>();
    oPrinter = std::make_unique<QPrinter>();
    oSesion = std::make_unique<Sesion>(cDefaultPath);

    indices();
    initSnackbar();
    treePlan->setHeaderLabels({"CÓDIGO", "DESCRIPCIÓN", "ALIAS", "ÍNDICE DE AJUSTE"});

    // No page is shown until one is chosen: selecting the client fills only the
    // pages that are shown, and a hidden page is filled when it is shown.
    for (QFrame* f : paginas()) f->hide();
    if (clientesRegistrados() > 0) {
        seleccionarCliente();
        showFrame("planCuentas");
    } else {
        primerCliente();
    }

    conectarTodo();

    // The chart is edited only through the program's own in-place editor.
    treePlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeAsientos->setHeaderLabels({"Nº", "DETALLE", "FECHA", "DEBE", "HABER", "SALDO"});
    comboListados->addItems({"Plan de cuentas", "Libro diario", "Mayor", "Balance", "Saldos ajustados"});
    comboConfigListado->addItems({"Video", "Impresora", "PDF", "XLSX"});
    altaCliente_combocondiva->addItems({"Responsable inscripto", "Monotributista", "Exento"});

    frame_periodos->hide();
    frame_clientes->hide();
    treeAsientos->setSortingEnabled(true);
    side_scrollClientes->setWidgetResizable(true);
    btnControlSidebar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // Six groups of one to nine digits: the widths of the levels of the mask.
    const QString grupo = QStringLiteral(R"(\d\d?\d?\d?\d?\d?\d?\d?\d?)");
    QStringList grupos;
    for (int i = 0; i < 6; ++i) grupos << grupo;
    altaCliente_linemascara->setValidator(new QRegularExpressionValidator(
        QRegularExpression(grupos.join(QStringLiteral(R"(\.)"))), MainWindow));
    // The wizard takes no more than usuario holds; the mask sample is an account
    // code, as long as the chart's codes.
    limitarAlCampo(altaCliente_linemascara, "planctas", campos::planctas::CODIGO);
    const std::pair<QLineEdit*, QString> limitados[] = {
        {altaCliente_linecodigo, campos::usuario::CODIGO},
        {altaCliente_linenombre, campos::usuario::NOMBRE},
        {altaCliente_linedireccion, campos::usuario::DIRECCION},
        {altaCliente_linecodigopostal, campos::usuario::CODPOST},
        {altaCliente_linetelefono, campos::usuario::TELEFONO},
        {altaCliente_linefax, campos::usuario::FAX},
        {altaCliente_lineemail, campos::usuario::EMAIL},
        {altaCliente_lineingbrutos, campos::usuario::IBNUMERO},
    };
    for (const auto& c : limitados) limitarAlCampo(c.first, "usuario", c.second);
    // Four-digit years: a two-digit year typed into a date edit would take the
    // century of the date it replaces, not the program's 1950-2049 window, and a
    // company may have started its activities before 1950.
    for (QDateEdit* f : {altaCliente_linefechaact, altaCliente_linefechaini, altaCliente_linefechafin})
        f->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // A message longer than the room between the page's buttons (a holder's name
    // of 80 characters, the one-year rule) takes a second line instead of
    // widening the page past the window.
    for (QLabel* l : {altaCliente1_lblObligatorio, altaCliente2_lblObligatorio, altaCliente3_lblObligatorio})
        l->setWordWrap(true);

    framemigrar_notfound->hide();
    llenarComboProvincias();

    if (lConverted) {
        // New table layouts arrived with this start: keep a copy of the data
        // first, then rebuild every index for the new layouts.
        crearZipCopia(false);
        reorganizar();
    }
    return *this;
}

// The connections of the main window, in one place and in one order; a later
// connection of the same signal or event on the same object would replace one of
// these, so no subsystem wires these widgets again.
void ppal::conectarTodo() {
    auto& w = oWiring;
    const char* clicked = "clicked()";

    w.connect(oClock.get(), "timeout()", [this] { esconderSidebar(); });
    w.connect(oClock2.get(), "timeout()", [this] { animarSidebar(); });
    w.connect(btnPlan, clicked, [this] { showFrame("planCuentas"); });
    w.connect(btnAsientos, clicked, [this] { showFrame("asientos"); });
    w.connect(btnListado, clicked, [this] { showFrame("listados"); });
    w.connect(side_btnSelecCliente, clicked, [this] { desplegarClientes(); });
    w.connect(side_btnAgregarCliente, clicked, [this] { showFrame("altaCliente1", false, true); });
    w.connect(altaCliente1_btnVolver, clicked, [this] {
        limpiarAltaCliente();
        showFrame("planCuentas");
    });
    w.connect(altaCliente1_btnSiguiente, clicked, [this] { mostrarAltaCliente2(); });
    w.connect(altaCliente2_btnSiguiente, clicked, [this] { mostrarAltaCliente3(); });
    w.connect(altaCliente3_btnSiguiente, clicked, [this] { confirmarAltaCliente(); });
    w.connect(altaCliente2_btnVolver, clicked, [this] {
        frame_altacliente2->hide();
        frame_altacliente1->show();
    });
    w.connect(altaCliente3_btnVolver, clicked, [this] {
        frame_altacliente3->hide();
        frame_altacliente2->show();
    });
    w.connect(btnAgregar, clicked, [this] { agregarCuenta(); });
    w.connect(treePlan, "itemDoubleClicked(QTreeWidgetItem*, int)",
              [this](const shell::SignalArgs& a) {
                  editarCuenta(a.pointer<QTreeWidgetItem>(0), a.value<int>(1));
              });
    w.connect(treePlan, "currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*)",
              [this] { lIgnorarTecla = false; });
    w.connect(btnEliminar, clicked, [this] { eliminarCuenta(); });
    w.connect(treePlan, QEvent::KeyPress, [this](QEvent* e) {
        tecla(static_cast<QKeyEvent*>(e));
        return false;
    });
    w.connect(btnAgregarAsiento, clicked, [this] { agregarAsiento(); });
    w.connect(btnEditarAsiento, clicked, [this] { modificarAsiento(); });
    w.connect(treeAsientos, "itemDoubleClicked(QTreeWidgetItem*, int)", [this] { modificarAsiento(); });
    w.connect(btnEliminarAsiento, clicked, [this] { confirmarBajaAsiento(); });
    w.connect(treePlan, "itemSelectionChanged()", [this] { btnEliminar->setEnabled(true); });
    w.connect(treeAsientos, "itemSelectionChanged()", [this] {
        btnEditarAsiento->setEnabled(true);
        btnEliminarAsiento->setEnabled(true);
    });
    w.connect(btnAsientosCierre, clicked, [this] { cierres(); });
    w.connect(btnAsientoApertura, clicked, [this] { confirmarApertura(); });
    w.connect(btnPeriodo, clicked, [this] { desplegarPeriodos(); });
    w.connect(side_btnAgregarPeriodo, clicked, [this] { nuevoEjercicio(); });
    w.connect(btnListar, clicked, [this] { listar(); });
    w.connect(btnControlSidebar, clicked, [this] { controlSidebar(); });
    w.connect(btnConfig, clicked, [this] { showFrame("config"); });
    w.connect(btnGuardarConfig, clicked, [this] { guardarConfig(); });
    w.connect(btnAgregarCuentaNueva, clicked, [this] { agregarCuentaNueva(); });
    w.connect(btnRenumerar, clicked, [this] {
        renumerarAsientos();
        llenarAsientos();
    });
    w.connect(btnImportarPlan, clicked, [this] { importarPlan(); });
    w.connect(btnReorganizar, clicked, [this] { reorganizar(); });
    w.connect(btnMigrar, clicked, [this] { preMigrar(); });
    w.connect(migrar_btnmigrar, clicked, [this] { migrar(); });
    w.connect(migrar_comboClientes, "currentIndexChanged(int)", [this](const shell::SignalArgs& a) {
        completarMigrarComboPeriodos(a.value<int>(0) + 1);
    });
    w.connect(migrar_comboUbicaciones, "currentIndexChanged(int)", [this](const shell::SignalArgs& a) {
        completarMigrarComboClientes(a.value<int>(0) + 1);
    });
    w.connect(btnRefreshAsientos, clicked, [this] { llenarAsientos(); });
    w.connect(altaCliente_comboProvi, "currentIndexChanged(int)", [this](const shell::SignalArgs& a) {
        completarComboLocalidades(a.value<int>(0));
    });
    w.connect(migrar_checkOtro, "stateChanged(int)", [this](const shell::SignalArgs& a) {
        activarLineMigracion(a.value<int>(0));
    });
    w.connect(migrar_lineOtro, "textChanged(QString)", [this](const shell::SignalArgs& a) {
        verificarSiExisteSistema(a.value<QString>(0));
    });
    w.connect(migrar_btnExplorar, clicked, [this] { explorarUbicacionMigrar(); });
    w.connect(altaCliente_linefechaini, "editingFinished()", [this] { completarFechaFin(); });
    w.connect(btnAsientosTipo, clicked, [this] { listarAsientosTipo(); });
    w.connect(MainWindow, QEvent::Resize, [this](QEvent*) {
        reubicarSnack();
        return false;
    });
    w.connect(btnRecalcularBalance, clicked, [this] { recalcularBalance(); });
    w.connect(btnMayor, clicked, [this] { mayor(); });
    w.connect(btnCopiaDeSeguridad, clicked, [this] { crearZipCopia(); });
    w.connect(btn_indicesInflacion, clicked, [this] { dialogIndices(); });
    w.connect(btn_asiento_ajuste, clicked, [this] { preAsientoInflacion(); });
    w.connect(btn_ajustarcuentas, clicked, [this] { ajustarCuentas(); });

    for (QWidget* campo : std::initializer_list<QWidget*>{
             altaCliente_linecodigo, altaCliente_linenombre, altaCliente_linedireccion,
             altaCliente_linecodigopostal, altaCliente_linetelefono, altaCliente_linefax,
             altaCliente_combocondiva, altaCliente_linecuit, altaCliente_linefechaact,
             altaCliente_linefechaini, altaCliente_linefechafin})
        shell::enterAsTab(w, campo);

    w.connect(altaCliente_lineemail, "returnPressed()", [this] { mostrarAltaCliente2(); });
    w.connect(altaCliente_lineingbrutos, "returnPressed()", [this] { mostrarAltaCliente3(); });
    w.connect(altaCliente_linemascara, "returnPressed()", [this] { confirmarAltaCliente(); });
}

// How many clients `usuario` holds: rows with ID > 0, so that removed (blanked)
// clients do not count. A table held by another workstation is not taken for an
// empty one: the error box offers Retry until it can be read.
int ppal::clientesRegistrados() {
    int n = 0;
    engine::guarded([&] { n = clientes::Clientes(cDefaultPath).cantidad(); });
    return n;
}

void ppal::habilitarSistema() {
    for (QWidget* b : std::initializer_list<QWidget*>{btnPlan, btnAsientos, btnListado, btnConfig,
                                                      btnMigrar, btnPeriodo, side_btnSelecCliente,
                                                      altaCliente1_btnVolver})
        b->setEnabled(true);
}

// Creates the missing index files of the program-folder tables. A table another
// workstation holds keeps its file as it is: that workstation built it.
void ppal::indices() {
    indexbuild::createProgramIndexes(cDefaultPath);
}
