// The window that shows the user a long task is under way (a backup of a large
// program folder takes a while): modal, without a cancel button, with the text
// of what is being done. The task runs on the window's thread and calls mostrar
// as it goes; the window repaints at most every few tenths of a second.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace copias {

class Progreso {
public:
    Progreso(QWidget* ventana, const QString& titulo, const QString& texto);
    ~Progreso();
    Progreso(const Progreso&) = delete;
    Progreso& operator=(const Progreso&) = delete;

    void mostrar(const QString& detalle);
    QString texto() const;

private:
    std::unique_ptr<QProgressDialog> dialogo_;
    QString encabezado_;
    QElapsedTimer reloj_;
};

}  // namespace copias
