// Placeholder of the data manager until the data layer provides its own
// (data/dataman/dataman.h); the shell's CMake takes that one when it exists.
// Only what the shell itself calls is here.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

class Dataman {
public:
    Dataman() = default;
    virtual ~Dataman() = default;

    Dataman& Alerta(const QString& text, const QString& title) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, ventanaPrincipal());
        box.exec();
        return *this;
    }

protected:
    virtual QWidget* ventanaPrincipal() const { return nullptr; }
};
