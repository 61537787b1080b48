// The words the windows show for the journal's refusals and notices. The rules
// that give rise to them live in the logic (razon.h), which says why and leaves
// the wording here.
#pragma once

#include "razon.h"

#include <QString>

namespace journal {

struct Mensaje {
    QString texto;
    QString titulo;
};

Mensaje mensaje(const Razon& razon);

// The notice of a new entry that took the next free number because the one
// asked for was in use.
Mensaje avisoNumero(int pedido, int guardado);

}  // namespace journal
