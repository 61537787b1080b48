// An update module for the tests: it appends the values it was called with to
// the file named by NUMEROVA_PRUEBA_MODULO_LOG, one line per call ("-" for a
// value not given), and answers the JSON of NUMEROVA_PRUEBA_MODULO_RESULTADO.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

extern "C" __attribute__((visibility("default"))) const char* HRB_ACTUALIZA(const char* v3, const char* frase,
                                                                            const char* v1, const char* v2,
                                                                            const char* v4) {
    if (const char* log = std::getenv("NUMEROVA_PRUEBA_MODULO_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            for (const char* v : {v3, frase, v1, v2, v4}) std::fprintf(f, "[%s]", v ? v : "-");
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    const char* r = std::getenv("NUMEROVA_PRUEBA_MODULO_RESULTADO");
    return r ? r : "{\"estado\": 1, \"ESTADO\": 3}";
}
