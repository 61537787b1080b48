#include "progreso.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressDialog>

namespace copias {

namespace {

// The window's close button and Escape would hide it while the task still runs,
// and with it the block on every other window. It has no button to press.
class SinCerrar : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) e->ignore();
        return e->type() == QEvent::Close || e->type() == QEvent::KeyPress;
    }
};

}  // namespace

Progreso::Progreso(QWidget* ventana, const QString& titulo, const QString& texto)
    : dialogo_(std::make_unique<QProgressDialog>(texto, QString(), 0, 0, ventana)), encabezado_(texto) {
    dialogo_->setWindowTitle(titulo);
    // Every window of the program waits, not only the one that started the task:
    // nothing may start a second task on the same data meanwhile.
    dialogo_->setWindowModality(Qt::ApplicationModal);
    dialogo_->setCancelButton(nullptr);
    dialogo_->installEventFilter(new SinCerrar(dialogo_.get()));
    dialogo_->setMinimumDuration(0);
    dialogo_->setMinimumWidth(420);
    dialogo_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    reloj_.start();
}

Progreso::~Progreso() {
    // The clicks and keys given while the task ran wait in the queue, as mostrar
    // lets none through: taken now, while this window still blocks the others,
    // they are dropped, instead of pressing a button again once the task is over.
    QCoreApplication::processEvents();
    dialogo_->hide();
}

void Progreso::mostrar(const QString& detalle) {
    if (reloj_.elapsed() < 200) return;
    reloj_.restart();
    dialogo_->setLabelText(encabezado_ + QLatin1Char('\n') + detalle);
    // Paints the window and keeps the desktop from calling the program hung; the
    // user's input waits, as the window is modal anyway.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString Progreso::texto() const { return dialogo_->labelText(); }

}  // namespace copias
