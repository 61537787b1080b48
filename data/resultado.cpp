#include "resultado.h"

QString tablaOcupada() {
    return QStringLiteral("No se pudo completar el proceso ya que el sistema está abierto en otra terminal");
}
