// Kill points: the crash tests stop a process at each write of a journal
// operation in turn, by setting NUMEROVA_CORTE=N in its environment (the N-th
// point reached kills it). Only the test build of this library has them
// (NUMEROVA_PUNTOS_DE_CORTE); the program's build compiles them to nothing.
#pragma once

namespace journal {

#ifdef NUMEROVA_PUNTOS_DE_CORTE
void puntoDeCorte();
#else
inline void puntoDeCorte() {}
#endif

}  // namespace journal
