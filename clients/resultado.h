// What an operation of this folder tells its caller: nothing when it went
// through, otherwise the text for the user. Expected conditions (a client in use,
// a folder that cannot be made) come back this way so the window can show them;
// errors of the engine itself go to the global handler as exceptions.
#pragma once

#include <QString>

struct Resultado {
    QString error;
    bool ok() const { return error.isEmpty(); }
    static Resultado bien() { return {}; }
    static Resultado falla(const QString& texto) { return Resultado{texto}; }
};
