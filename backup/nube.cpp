#include "nube.h"

namespace nube {

void subirCopia(const QString&, const QString&) {}

}  // namespace nube
