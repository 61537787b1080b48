// Font metrics fixed in whole pixels, so a layout's strokes have known places
// without a printer.
#pragma once

#include "paginas.h"

#include <algorithm>

// Every character of a font 0.6 of its size wide, lines 1.5 of it apart.
class Fijas : public informes::Metricas {
public:
    int anchoMedio(const informes::Fuente& f) const override { return std::max(1, int(f.puntos * 0.6 + 0.5)); }
    int interlineado(const informes::Fuente& f) const override { return std::max(1, int(f.puntos * 1.5 + 0.5)); }
    int anchoTexto(const informes::Fuente& f, const QString& t) const override { return anchoMedio(f) * t.size(); }
    // Glyphs 0.75 of the size above the baseline and 0.25 below it.
    int sobreLinea(const informes::Fuente& f, const QString&) const override { return int(f.puntos * 0.75 + 0.5); }
    int bajoLinea(const informes::Fuente& f, const QString&) const override { return int(f.puntos * 0.25 + 0.5); }
};

inline const informes::Hoja kA4{720, 1000, 40};
