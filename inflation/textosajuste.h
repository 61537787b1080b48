// The words the windows show for the inflation adjustment's refusals (razonajuste.h).
#pragma once

#include "razonajuste.h"
#include "textos.h"

namespace inflation {

journal::Mensaje mensaje(const RazonAjuste& razon);

}  // namespace inflation
