/*
 * Keeps one replaceable picker of each kind in a function-local static. A lookup calls the
 * installed picker and answers 0 while none is set. Each setter swaps in a new picker and returns
 * the old one so that it can be put back.
 */
#include "selectores.h"

#include <utility>

namespace selectores {

namespace {
ElegirRegistro& registro() {
    static ElegirRegistro f;
    return f;
}
ElegirCuenta& cuenta() {
    static ElegirCuenta f;
    return f;
}
}  // namespace

quint32 elegirRegistro(QWidget* parent, const Registros& pedido) {
    return registro() ? registro()(parent, pedido) : 0;
}

quint32 elegirCuenta(QWidget* parent, const QString& plan) { return cuenta() ? cuenta()(parent, plan) : 0; }

ElegirRegistro setElegirRegistro(ElegirRegistro f) { return std::exchange(registro(), std::move(f)); }

ElegirCuenta setElegirCuenta(ElegirCuenta f) { return std::exchange(cuenta(), std::move(f)); }

}  // namespace selectores
