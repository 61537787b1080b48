#include "progreso.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace copias {

Progreso::Progreso(QWidget* ventana, const QString& titulo, const QString& texto)
    : dialogo_(std::make_unique<QProgressDialog>(texto, QString(), 0, 0, ventana)), encabezado_(texto) {
    dialogo_->setWindowTitle(titulo);
    dialogo_->setWindowModality(Qt::WindowModal);
    dialogo_->setCancelButton(nullptr);
    dialogo_->setMinimumDuration(0);
    dialogo_->setMinimumWidth(420);
    dialogo_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    reloj_.start();
}

Progreso::~Progreso() { dialogo_->close(); }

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
