// The upload of a finished backup to the cloud drive, as the main window starts
// it: the authorisation dialog the first time on this computer, a silent upload
// afterwards.
#pragma once

#include <QString>

namespace nube {

void subirCopia(const QString& programa, const QString& archivo);

}  // namespace nube
