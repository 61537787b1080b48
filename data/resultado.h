// What an operation tells its caller: nothing when it went through, otherwise the
// text for the user. Expected conditions (a busy table, a client in use, a folder
// that cannot be made) come back this way so the window can show them; errors of
// the engine itself go to the global handler as exceptions. A result with more to
// say (the account written, the wizard page at fault) derives from this one.
#pragma once

#include <QString>

struct Resultado {
    QString error;
    bool ok() const { return error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    static Resultado bien() { return {}; }
    static Resultado falla(const QString& texto) {
        Resultado r;
        r.error = texto;
        return r;
    }
};

// The message of a table another workstation holds, whichever the table.
QString tablaOcupada();

// The message of one table another workstation holds: "La tabla asientos está en
// uso en otra terminal." `tabla` is the table's name or any of its files' paths.
QString tablaEnUso(const QString& tabla);
