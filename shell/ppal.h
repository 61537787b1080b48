// ppal: the controller of the main window.
//
// One object, created by main() and alive until the program ends. It is the
// main-window form (first base: every widget is a member named by its object
// name, and resize/show/close reach the window) and the data manager (second
// base: message boxes and account-code arithmetic). It keeps the state of the
// run: the program folder, the current client and the current fiscal year.
//
// The class is the hub and nothing more: the methods of each page are a file of
// paginas/ (paginas/clientes.cpp, paginas/asientos.cpp, ...), over the subsystem
// that serves it, and the methods below are grouped the same way. init() makes every connection
// of the main window once, so a subsystem fills its handlers without wiring
// anything again.
#pragma once

#include "centavos.h"
#include "ui_main.h"
#include "wiring.h"

#include <dataman.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPrinter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>

#include <array>
#include <memory>

namespace actualiza {
struct Servicios;
}

namespace informes {
struct Exportado;
}

class QKeyEvent;
class Sesion;

class ppal : public ui_main, public Dataman {
public:
    // Builds the controller with init(lConverted). The current directory at this
    // moment is taken as the program folder.
    explicit ppal(bool lConverted = false);
    ~ppal() override;

    ppal(const ppal&) = delete;
    ppal& operator=(const ppal&) = delete;

    // ---- data members, in the order the rest of the program knows them -------
    int nCurCli = 0;                          // current client's ID; 0 before one is chosen
    QString cDefaultPath;                     // the program folder, root of every absolute path
    QButtonGroup* aBtnClientes = nullptr;     // name buttons of the sidebar client list
    QHash<int, QPushButton*> hBotones;        // sidebar client list, keyed by client
    QHash<int, QPushButton*> hBtnEditar;
    QHash<int, QPushButton*> hBtnEliminar;
    QHash<int, QFrame*> hFrames;
    QPointer<QFrame> focusedFrame;            // the client row under the mouse (rows are rebuilt)
    QButtonGroup* aBotonesEditarCliente = nullptr;
    QButtonGroup* aBotonesEliminarCliente = nullptr;
    QLineEdit* oLineEditPlan = nullptr;       // the chart tree's in-place editor,
    QTreeWidgetItem* oTreeWidgetItem = nullptr;  // its item
    int nColumnaPlan = 0;                     // and its column
    bool lMensajeMostrado = false;            // kept for the class's known layout; unused
    QList<QLineEdit*> aLineEdits;             // kept for the class's known layout; unused
    std::unique_ptr<QTimer> oClock;           // hides the snackbar
    std::unique_ptr<QTimer> oClock2;          // steps the sidebar animation
    QHash<int, QPushButton*> hBtnPeriodos;    // sidebar fiscal-year list
    QButtonGroup* aBotonesPeriodo = nullptr;
    bool lIgnorarTecla = false;               // swallows the key that ended an in-place edit
    std::unique_ptr<QPrinter> oPrinter;       // printer of the listings
    bool lOcultarSidebar = true;              // direction of the sidebar animation: true hides
    QPointer<QPropertyAnimation> oAnimation;  // the snackbar's current animation
    QStringList acOpcion;                     // the earlier product's data folders found
    QList<QCheckBox*> aMigrarChecks;          // fiscal-year check boxes of the migration page
    QFrame* oSnackFrame = nullptr;            // the snackbar
    QLabel* oSnackLbl = nullptr;
    int nPeriodoActual = 0;                   // current fiscal year, as its PERIODO

    // The client and year this workstation works in (clients/sesion.h); nCurCli and
    // nPeriodoActual above mirror it after every change.
    std::unique_ptr<Sesion> oSesion;
    int nClienteEnEdicion = 0;                // the client the wizard modifies, by ID

    // Every signal and event handler of the main window goes through this.
    shell::Wiring oWiring;

    // ---- shell: creation, pages, sidebar, snackbar, settings page (shell/) -----
    ppal& init(bool lConverted);
    ppal& showFrame(const QString& cFrame, bool lModify = false, bool lClear = false);
    // The pages of the main frame, of which showFrame shows one.
    std::array<QFrame*, 8> paginas() const;
    void recargarFrame();
    void controlSidebar();
    void animarSidebar();
    void initSnackbar();
    void desplegarSnackbar(const QString& cTexto, int nAncho);
    void esconderSidebar();
    void reubicarSnack();
    void habilitarSistema();
    void indices();
    void completarConfig();
    void guardarConfig();

    // ---- clients and fiscal years (clients/) ----------------------------------
    void desplegarClientes(bool lForzar = false);
    void mouseEnters(QWidget* oControl);
    void mouseLeaves(QFrame* oFrame);
    void seleccionarCliente(int nCliente = 0);
    void primerCliente();
    void agregarCliente();
    void modificarCliente(int nCliente);
    void eliminarCliente(int nCliente);
    bool verificarClienteEnUso();
    bool controlarCuit(const QString& cCuit);
    void limpiarAltaCliente();
    void mostrarAltaCliente2();
    void mostrarAltaCliente3();
    void confirmarAltaCliente();
    void llenarComboProvincias();
    void completarComboLocalidades(int nIndex);
    void completarFechaFin();
    void desplegarPeriodos();
    void seleccionarPeriodo(int nPeriodo);
    void nuevoEjercicio();

    // ---- chart of accounts (accounts/) ----------------------------------------
    void llenarPlan();
    void agregarCuenta();
    void editarCuenta(QTreeWidgetItem* oItem, int nColumna);
    void eliminarCuenta();
    void tecla(QKeyEvent* oEvento);
    void lineToTreeWidget();
    bool cancelarModificacionCuenta(QKeyEvent* oEvento);
    QString obtenerInputMask(const QString& cCodigo) const;
    QString verificarCuenta(const QString& cCodigo);
    void importarPlan();
    void agregarCuentaNueva();

    // ---- journal entries and balances (journal/) ------------------------------
    void llenarAsientos();
    void agregarAsiento();
    void modificarAsiento();
    void confirmarBajaAsiento();
    void renumerarAsientos();
    void reorganizar();
    void recalcularBalance(bool lSilencioso = false);
    void modificaBalance(const QString& cCuenta, Centavos nImporte, int nMes);
    bool shouldClose(const QString& cCuenta);
    void eliminarAsiento(qint64 nId);
    void apertura();
    void cierres();
    void confirmarApertura();
    void listarAsientosTipo();

    // ---- reports (reports/) ---------------------------------------------------
    void listar();
    // The chart page's "Mayor": the ledger window of the selected account.
    void mayor();
    void preLibro();
    void preMayor();
    void preBalance();
    // Sends a listing (its paint operation's name and parameter set) to the target
    // chosen on the page: preview, printer, PDF or XLSX.
    void listado(const QString& cInforme, const QVariant& aParametros = QVariant());
    // Draws the listing on the printer; false when the painter could not begin.
    bool metodo(QPrinter* oImpresora, const QString& cInforme, const QVariant& aParametros);
    // The adjusted balances of the inflation adjustment: refused with the index
    // and month a restatement lacks, else sent to the page's target.
    void preSaldosAjustados();
    // Paints them (the parameters are not used); false when nothing was painted.
    bool pintaSaldosAjustados(QPrinter* oImpresora, const QVariant& aParametros);
    informes::Exportado saldosajustadosxml(const QString& cRuta);

    // ---- inflation adjustment (inflation/) ------------------------------------
    void dialogIndices();
    void preAsientoInflacion();
    void crearAsientoInflacion();
    // Each index's latest value (millionths) within the current year.
    QHash<qint64, qint64> obtenerUltimoItemPorIndice();
    void ajustarCuentas();

    // ---- migration from the earlier product (migration/) ----------------------
    void preMigrar();
    void migrar();
    void completarMigrarComboUbicaciones();
    void completarMigrarComboClientes(int nUbicacion);
    void completarMigrarComboClientes2();
    void completarMigrarComboPeriodos(int nCliente);
    void activarLineMigracion(int nEstado);
    void verificarSiExisteSistema(const QString& cRuta);
    void explorarUbicacionMigrar();

    // ---- backup, cloud copy and updates (backup/) -----------------------------
    void crearZipCopia(bool lOfrecerNube = true);
    // The start's update check against the program's services, or against `s`.
    bool checkUpdates();
    bool checkUpdates(const actualiza::Servicios& s);

protected:
    QWidget* ventanaPrincipal() const override { return MainWindow; }

private:
    // shell/
    void conectarTodo();
    int clientesRegistrados();
    int snackX(int nAncho) const;
    void deslizarSnack(bool lSubir);

    // clients/
    void mostrarClienteActual();
    void mostrarPeriodoActual();
};

namespace shell {

// The two looks of a sidebar navigation button.
extern const char* const EstiloBotonActivo;
extern const char* const EstiloBotonInactivo;

// Enter or Return in widget moves the focus on as Tab does; the key itself is
// consumed. Other keys pass.
void enterAsTab(Wiring& wiring, QWidget* widget);

}  // namespace shell
