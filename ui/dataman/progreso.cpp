#include "progreso.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// Without Cancel, the window's close button and Escape would hide it while the
// task still runs, and with it the block on every other window.
class SinCerrar : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) e->ignore();
        return e->type() == QEvent::Close || e->type() == QEvent::KeyPress;
    }
};

// Ends `espera` once `ventana` is exposed; the event that exposes it is still
// delivered, and paints the window.
class HastaExpuesta : public QObject {
public:
    HastaExpuesta(QWindow* ventana, QEventLoop* espera) : ventana_(ventana), espera_(espera) {
        ventana_->installEventFilter(this);
    }
    ~HastaExpuesta() override { ventana_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose && ventana_->isExposed()) espera_->quit();
        return false;
    }

private:
    QWindow* ventana_;
    QEventLoop* espera_;
};

// Milliseconds the window manager is given to map the window.
constexpr int kEsperaExpuesta = 2000;
// Milliseconds between two repaints of a task's progress: often enough for the
// bar to move smoothly, seldom enough to cost the task nothing it would notice.
constexpr qint64 kCadaRepintado = 50;

}  // namespace

Progreso::Progreso(QWidget* ventana, const QString& titulo, const QString& texto)
    : Progreso(ventana, titulo, texto, false) {}

Progreso::Progreso(QWidget* ventana, const QString& titulo, const QString& texto, ConCancelar)
    : Progreso(ventana, titulo, texto, true) {}

Progreso::Progreso(QWidget* ventana, const QString& titulo, const QString& texto, bool conCancelar)
    : dialogo_(std::make_unique<QProgressDialog>(texto, QString(), 0, 0, ventana)),
      encabezado_(texto),
      cancelable_(conCancelar) {
    dialogo_->setWindowTitle(titulo);
    dialogo_->setWindowModality(Qt::ApplicationModal);
    dialogo_->setMinimumDuration(0);
    dialogo_->setMinimumWidth(420);
    // The bar is moved by hand (avanzar): left to itself it would hide the
    // window when it reached its end, and setValue would take input meanwhile.
    dialogo_->setAutoReset(false);
    dialogo_->setAutoClose(false);
    if (cancelable_) {
        // Its close button and Escape cancel, as the button does.
        dialogo_->setCancelButtonText(QStringLiteral("Cancelar"));
    } else {
        dialogo_->setCancelButton(nullptr);
        sinCerrar_ = new SinCerrar(dialogo_.get());
        dialogo_->installEventFilter(sinCerrar_);
    }
    // Laid out whole before it shows: a window resized while the window manager
    // still frames it may be left in the screen's corner instead of over its parent.
    dialogo_->show();
    esperarExpuesta();
    // Painted before the task takes the thread: until its first step the window
    // would otherwise show whatever was under it, and the windows behind it the
    // question that asked for the task.
    dialogo_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (cancelable_) atender();
    reloj_.start();
}

void Progreso::esperarExpuesta() {
    // Under X the window manager frames and maps the window in its own time, and
    // only a mapped window keeps what is painted on it. The wait is bounded: a
    // window manager that never maps it must not keep the task from starting.
    QWindow* ventana = dialogo_->windowHandle();
    if (!ventana) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (ventana->isExposed()) return;
    QEventLoop espera;
    HastaExpuesta filtro(ventana, &espera);
    QTimer::singleShot(kEsperaExpuesta, &espera, &QEventLoop::quit);
    espera.exec(QEventLoop::ExcludeUserInputEvents);
}

Progreso::~Progreso() {
    // The clicks and keys given while a task without Cancel ran wait in the
    // queue: taken now, while this window still blocks the others, they are
    // dropped, instead of pressing a button again once the task is over.
    QCoreApplication::processEvents();
    dialogo_->hide();
}

bool Progreso::toca() {
    if (reloj_.elapsed() < kCadaRepintado) return false;
    reloj_.restart();
    return true;
}

void Progreso::atender() {
    // Paints the window and keeps the desktop from calling the program hung. The
    // window is modal, so with Cancel only its own button takes the user's input;
    // without it the input waits.
    QCoreApplication::processEvents(cancelable_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void Progreso::mostrar(const QString& detalle) {
    if (!toca()) return;
    dialogo_->setLabelText(encabezado_ + QLatin1Char('\n') + detalle);
    atender();
}

bool Progreso::avanzar(qint64 hechos, qint64 total) {
    if (cancelado()) return false;
    // The bar counts in thousandths: a long year's rows pass an int.
    const int fin = total > 0 ? 1000 : 0;
    // The first word of a total shows the bar at once: until the next repaint
    // the window would go on saying no total is known.
    const bool otroRango = dialogo_->maximum() != fin;
    if (!toca() && !otroRango) return true;
    if (otroRango) {
        dialogo_->setRange(0, fin);
        reloj_.restart();
    }
    if (total > 0) dialogo_->setValue(int(std::min<qint64>(1000, hechos * 1000 / total)));
    atender();
    return !cancelado();
}

bool Progreso::cancelado() const { return cancelable_ && dialogo_->wasCanceled(); }

QString Progreso::texto() const { return dialogo_->labelText(); }
