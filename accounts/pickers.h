// The chart's pickers behind the dialogs of the other subsystems (selectores.h):
// listacuentas for the rows of a table, NuevoListaCuentas for a postable account.
#pragma once

namespace accounts {

// Hands them over; the program's start calls it once.
void entregarSelectores();

}  // namespace accounts
