#include "corte.h"

#ifdef NUMEROVA_PUNTOS_DE_CORTE
#include <csignal>
#include <cstdlib>

namespace journal {

void puntoDeCorte() {
    static long objetivo = [] {
        const char* v = std::getenv("NUMEROVA_CORTE");
        return v ? std::atol(v) : 0L;
    }();
    static long alcanzados = 0;
    if (objetivo > 0 && ++alcanzados == objetivo) std::raise(SIGKILL);
}

}  // namespace journal
#endif
