// The window that shows the user a long task is under way (a backup of a large
// program folder, a listing of a long year): application-modal, with the text of
// what is being done, so nothing else can be clicked while it runs. The window
// is on the screen and painted once the constructor returns; the task runs on
// the window's thread and calls mostrar (or avanzar) as it goes; the window
// repaints at most twenty times a second.
//
// Without Cancel (the first constructor) the user's input waits until the task
// ends: a task that writes recovery records must finish. With Cancel, the
// window takes the user's clicks on Cancel (and its close button and Escape) and
// the task asks cancelado() or avanzar()'s answer where it can stop cleanly.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QObject;
class QProgressDialog;
class QWidget;

class Progreso {
public:
    Progreso(QWidget* ventana, const QString& titulo, const QString& texto);
    enum ConCancelar { Cancelable };
    Progreso(QWidget* ventana, const QString& titulo, const QString& texto, ConCancelar);
    ~Progreso();
    Progreso(const Progreso&) = delete;
    Progreso& operator=(const Progreso&) = delete;

    void mostrar(const QString& detalle);
    // `hechos` of `total` on the bar (a moving bar while the total is 0); false
    // once the user cancelled.
    bool avanzar(qint64 hechos, qint64 total);
    bool cancelado() const;
    // avanzar as the callback a long task tells how far it got through; its answer
    // is whether to go on (a task without Cancel may ignore it).
    std::function<bool(qint64, qint64)> avance() {
        return [this](qint64 hechos, qint64 total) { return avanzar(hechos, total); };
    }
    QString texto() const;

private:
    Progreso(QWidget* ventana, const QString& titulo, const QString& texto, bool conCancelar);
    void esperarExpuesta();
    bool toca();
    void atender();
    std::unique_ptr<QProgressDialog> dialogo_;
    QString encabezado_;
    QElapsedTimer reloj_;
    bool cancelable_ = false;
    QObject* sinCerrar_ = nullptr;  // owned by the window
};
