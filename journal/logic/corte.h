// Kill points: the crash tests stop a process at each write of a journal
// operation in turn, by setting NUMEROVA_CORTE=N in its environment (the N-th
// point reached kills it). Only the test build of this library has them
// (NUMEROVA_PUNTOS_DE_CORTE); the program's build compiles them to nothing.
#pragma once

namespace journal {

#ifdef NUMEROVA_PUNTOS_DE_CORTE
void puntoDeCorte();
// Wait points, for the race tests: with NUMEROVA_ESPERA set, the process says
// "espera" on stdout and waits for a line on stdin, so a test holds several
// workstations at the same step and lets them go in the order it chooses.
void puntoDeEspera();
#else
inline void puntoDeCorte() {}
inline void puntoDeEspera() {}
#endif

}  // namespace journal
