// Pages, sidebar and snackbar of the main window.
#include "ppal.h"

#include <QHBoxLayout>
#include <QIcon>

namespace shell {

// The look of the navigation button of the page on view; showFrame gives it to at most one button.
const char* const EstiloBotonActivo =
    "QPushButton{background: #52277f;color: #fff;text-align: left;border-top: none;"
    "border-bottom: 1px solid #694194;border-left: 3px solid #6FF8B1;padding-left: 13px;}";
// The look of every other navigation button; unlike the active one, it brightens and gains its
// left border on hover.
const char* const EstiloBotonInactivo =
    "QPushButton{background: #52277f;color: rgba(255,255,255,0.5);text-align: left;"
    "border-top: none;border-bottom: 1px solid #694194;border-left: 3px solid transparent;"
    "padding-left: 13px;} QPushButton:hover{border-left: 3px solid #6FF8B1;color: #fff;}";

}  // namespace shell

namespace {

// The sidebar's full width; animarSidebar grows it back to exactly this, and reaching it is what
// stops oClock2.
constexpr int AnchoSidebar = 250;
// Width changed on each tick of oClock2: from 250, five ticks (200, 150, 100, 50, 0) hide the
// sidebar.
constexpr int PasoSidebar = 50;
constexpr int AltoSnack = 40;
// How far above the main frame's bottom edge the shown snackbar's top sits: in a 600-pixel frame
// it spans 540 to 580.
constexpr int SubidaSnack = 60;
// reubicarSnack puts the snackbar's top this far above the main frame's bottom edge.
constexpr int SnackReubicado = 80;
constexpr int DuracionSnackMs = 200;
// How long a notice stays before oClock, started by desplegarSnackbar, fires esconderSidebar.
constexpr int SnackVisibleMs = 2200;

}  // namespace

// showFrame hides every frame listed here except the one asked for, so a page left out of this
// list would stay visible beside the others.
std::array<QFrame*, 8> ppal::paginas() const {
    return {frame_plandecuentas, frame_asientos,     frame_listados,     frame_config,
            frame_altacliente1,  frame_altacliente2, frame_altacliente3, frame_migrar};
}

ppal& ppal::showFrame(const QString& cFrame, bool lModify, bool lClear) {
    // A notice from one page must not linger over the next.
    oSnackFrame->hide();

    QPushButton* const botones[] = {btnPlan, btnAsientos, btnListado, btnConfig, btnMigrar};

    auto mostrarSolo = [&](QFrame* visible) {
        for (QFrame* f : paginas()) f->setVisible(f == visible);
    };
    // activo may be none: then every navigation button looks inactive.
    auto marcar = [&](QPushButton* activo) {
        for (QPushButton* b : botones)
            b->setStyleSheet(QString::fromLatin1(b == activo ? shell::EstiloBotonActivo
                                                             : shell::EstiloBotonInactivo));
    };

    // The chart and journal pages are refilled on every show, and their row buttons start disabled
    // after the refill.
    if (cFrame == QLatin1String("planCuentas")) {
        limpiarAltaCliente();
        llenarPlan();
        mostrarSolo(frame_plandecuentas);
        marcar(btnPlan);
        btnEliminar->setEnabled(false);
    } else if (cFrame == QLatin1String("asientos")) {
        limpiarAltaCliente();
        llenarAsientos();
        mostrarSolo(frame_asientos);
        marcar(btnAsientos);
        btnEditarAsiento->setEnabled(false);
        btnEliminarAsiento->setEnabled(false);
    } else if (cFrame == QLatin1String("listados")) {
        mostrarSolo(frame_listados);
        marcar(btnListado);
    } else if (cFrame == QLatin1String("config")) {
        // Filled before it is shown, which guardarConfig relies on when it saves only while the
        // page is visible.
        completarConfig();
        mostrarSolo(frame_config);
        marcar(btnConfig);
    } else if (cFrame == QLatin1String("altaCliente1")) {
        const QString titulo = lModify ? QStringLiteral("Modificar cliente")
                                       : QStringLiteral("Agregar cliente");
        lblAltaCliente_1->setText(titulo);
        lblAltaCliente_2->setText(titulo);
        lblAltaCliente_3->setText(titulo);
        // Modifying keeps the wizard's fields as the caller filled them; a new client starts blank
        // only when lClear asks.
        if (!lModify && lClear) limpiarAltaCliente();
        mostrarSolo(frame_altacliente1);
        marcar(nullptr);
        altaCliente_linecodigo->setEnabled(true);
        altaCliente_linecuit->setEnabled(true);
        altaCliente_linemascara->setReadOnly(false);
    } else if (cFrame == QLatin1String("altaCliente2")) {
        // Steps 2 and 3 only swap the wizard's frames; the navigation buttons keep the look step 1
        // gave them.
        frame_altacliente1->hide();
        frame_altacliente2->show();
    } else if (cFrame == QLatin1String("altaCliente3")) {
        frame_altacliente2->hide();
        frame_altacliente3->show();
    } else if (cFrame == QLatin1String("migrar")) {
        mostrarSolo(frame_migrar);
        marcar(btnMigrar);
    }
    return *this;
}

// Refills whichever of the two refillable pages is on view; any other page is left untouched.
void ppal::recargarFrame() {
    if (frame_plandecuentas->isVisibleTo(MainWindow))
        showFrame("planCuentas");
    else if (frame_asientos->isVisibleTo(MainWindow))
        showFrame("asientos");
}

// ---- sidebar ----------------------------------------------------------------

void ppal::controlSidebar() {
    if (oClock2->isActive())
        // A click while it slides turns it back from where it is.
        lOcultarSidebar = !lOcultarSidebar;
    else
        lOcultarSidebar = sidebar->isVisibleTo(MainWindow);
    // The arrows live in the program folder, which stays put while the current
    // directory follows the fiscal year. A missing file leaves the button blank.
    btnControlSidebar->setIcon(QIcon(cDefaultPath + (lOcultarSidebar ? "/img/icon-flechita3.png"
                                                                     : "/img/icon-flechita4.png")));
    // A 1 ms interval makes animarSidebar run about as often as the event loop allows.
    oClock2->start(1);
}

void ppal::animarSidebar() {
    // The width is read back on each tick, so a slide reversed halfway goes on from where it is.
    const int w = sidebar->width();
    if (lOcultarSidebar) {
        // qMax stops at 0 even when the width is not a multiple of 50, so the hiding branch always
        // ends.
        const int nuevo = qMax(0, w - PasoSidebar);
        sidebar->setMinimumWidth(nuevo);
        sidebar->setMaximumWidth(nuevo);
        if (nuevo == 0) {
            sidebar->hide();
            oClock2->stop();
        }
    } else {
        // Hiding at width 0 ended the last slide, so the sidebar must be shown again before it can
        // grow.
        if (sidebar->isHidden()) sidebar->show();
        const int nuevo = qMin(AnchoSidebar, w + PasoSidebar);
        sidebar->setMinimumWidth(nuevo);
        sidebar->setMaximumWidth(nuevo);
        if (nuevo == AnchoSidebar) oClock2->stop();
    }
}

// ---- snackbar ---------------------------------------------------------------

void ppal::initSnackbar() {
    // Parented to the main window rather than placed in a layout, so it floats over the frames and
    // Qt deletes it with the window.
    oSnackFrame = new QFrame(MainWindow);
    oSnackFrame->setObjectName("oSnackFrame");
    oSnackLbl = new QLabel(oSnackFrame);
    oSnackLbl->setAlignment(Qt::AlignHCenter);
    auto* capa = new QHBoxLayout(oSnackFrame);
    capa->addWidget(oSnackLbl);
    oSnackFrame->hide();
    oSnackFrame->setStyleSheet(
        "QFrame{background: #5cb85c; color: #ffffff; font-family: Montserrat; font-size: 14px; "
        "border-radius: 5px;}");
}

// The left edge that centres a notice of that width over the main frame.
int ppal::snackX(int nAncho) const {
    // Example: sidebar 250, main frame 750, notice 282 gives 250 + 375 - 141 = 484.
    return sidebar->width() + mainFrame->width() / 2 - nAncho / 2;
}

// Starts one 200 ms slide of the snackbar from its shown place (up) or back to
// the main frame's bottom edge (down). A slide still running must not fight the
// new one, nor hide a new notice when it ends.
void ppal::deslizarSnack(bool lSubir) {
    const int w = oSnackFrame->width();
    const int x = snackX(w);
    const int h = mainFrame->height();
    // Disconnecting first drops the old slide's hide-on-finish; stopping a DeleteWhenStopped
    // animation deletes it, and the QPointer then reads null.
    if (oAnimation) {
        oAnimation->disconnect();
        oAnimation->stop();
    }
    const QRect abajo(x, h, w, AltoSnack), arriba(x, h - SubidaSnack, w, AltoSnack);
    oAnimation = new QPropertyAnimation(oSnackFrame, "geometry", oSnackFrame);
    oAnimation->setDuration(DuracionSnackMs);
    oAnimation->setStartValue(lSubir ? abajo : arriba);
    oAnimation->setEndValue(lSubir ? arriba : abajo);
    if (!lSubir)
        QObject::connect(oAnimation, &QAbstractAnimation::finished, oSnackFrame,
                         [frame = oSnackFrame] { frame->hide(); });
    oAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ppal::desplegarSnackbar(const QString& cTexto, int nAncho) {
    oSnackLbl->setText(cTexto);
    oSnackFrame->resize(nAncho, AltoSnack);
    deslizarSnack(true);
    // Restarting the timer gives a notice shown during another one its own full 2200 ms.
    oClock->start(SnackVisibleMs);
    oSnackFrame->show();
    oSnackFrame->raise();
}

// Slides the snackbar away (the handler of the snackbar's timer).
void ppal::esconderSidebar() {
    deslizarSnack(false);
    // Stopping oClock keeps it from starting another slide away every 2200 ms.
    oClock->stop();
}

void ppal::reubicarSnack() {
    // A hidden notice is left alone; the next deslizarSnack sets its geometry anyway.
    if (oSnackFrame->isHidden()) return;
    oSnackFrame->move(snackX(oSnackFrame->width()), mainFrame->height() - SnackReubicado);
}
