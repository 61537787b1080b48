// The program's progress window over a long operation on the data, which tells
// how far it has got (avance.h): shown as the share done.
#pragma once

#include "avance.h"
#include "progreso.h"

#include <QString>

namespace journal {

inline Avance enVentana(copias::Progreso& ventana) {
    return [&ventana](qint64 hecho, qint64 total) {
        ventana.mostrar(QStringLiteral("%1 %").arg(total > 0 ? qBound<qint64>(0, hecho * 100 / total, 100) : 0));
    };
}

}  // namespace journal
