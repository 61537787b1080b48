// The rebuild of every index file of the program folder, of the client's periodo
// and of the current fiscal year, in the catalogue's order for the reorganisation.
//
// Each table is opened exclusively once, and that open is held from the test
// that nobody else has it to the end of its rebuild; the new file is written
// beside the old one and then put in its place (indexbuild.h), so a process that
// dies meanwhile leaves the old index whole. The first table found held by
// another open stops the work: the tables before it are rebuilt, it and the
// ones after it are left as they are.
#pragma once

#include <QString>

#include "avance.h"

namespace journal {

// True when every table was rebuilt; false when one was held elsewhere. An
// empty client or year folder leaves that folder's tables out. `avance` is told
// the tables done of the catalogue's tables.
bool reorganizar(const QString& programa, const QString& cliente, const QString& anio, const Avance& avance = {});

}  // namespace journal
