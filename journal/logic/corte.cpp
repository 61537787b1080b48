/*
 * Test-build bodies of the kill and wait points: the first counts calls and raises SIGKILL at the
 * N-th, the second blocks on a line from stdin.
 */
#include "corte.h"

#ifdef NUMEROVA_PUNTOS_DE_CORTE
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace journal {

void puntoDeCorte() {
    // Read once; unset or non-numeric gives 0, which also stops the counting.
    static long objetivo = [] {
        const char* v = std::getenv("NUMEROVA_CORTE");
        return v ? std::atol(v) : 0L;
    }();
    static long alcanzados = 0;
    if (objetivo > 0 && ++alcanzados == objetivo) std::raise(SIGKILL);
}

void puntoDeEspera() {
    if (!std::getenv("NUMEROVA_ESPERA")) return;
    std::fputs("espera\n", stdout);
    std::fflush(stdout);
    std::string linea;
    std::getline(std::cin, linea);
}

}  // namespace journal
#endif
