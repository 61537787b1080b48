// File and folder steps shared by the client and fiscal-year operations. Each one
// checks what the operating system answered and says what failed, so a failure
// reaches the user instead of leaving a half-made client behind.
#pragma once

#include <QString>
#include <QStringList>

#include "resultado.h"

namespace archivos {

// The folder made absolute and clean.
QString absoluta(const QString& carpeta);

// A folder that is missing or empty may become a new client or year; anything
// else (a link included) is another client's or year's data and is never reused.
bool libre(const QString& carpeta);

// Makes the folder (and its parents). Fails when it exists and is not empty.
Resultado crearNueva(const QString& carpeta);

// Copies each named file from one folder into another, where it must not exist yet.
Resultado copiar(const QString& desde, const QString& hacia, const QStringList& nombres);

// Removes a folder this operation made, on the way out of a failure; a link put
// in its place is removed as a link, never entered.
class Deshacer {
public:
    explicit Deshacer(QString carpeta) : carpeta_(std::move(carpeta)) {}
    ~Deshacer();
    void listo() { carpeta_.clear(); }

private:
    QString carpeta_;
};

}  // namespace archivos
