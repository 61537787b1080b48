// Order statistics of a benchmark's timings, taken over several rounds so that a
// burst of other work on the machine does not decide a ratio.
#pragma once

#include <algorithm>
#include <vector>

namespace medidas {

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double cuartilInferior(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 4];
}

}  // namespace medidas
