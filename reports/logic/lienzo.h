// The layout machinery of the printed listings: one pass of strokes at a font
// scale, and the layout run again with every font scaled down while it reaches
// past the page's width. Listings laid out outside this folder (the adjusted
// balances of the inflation adjustment) draw through the same two.
#pragma once

#include "paginas.h"

#include <algorithm>
#include <functional>

namespace informes {

// One layout pass at a font scale.
class Lienzo {
public:
    Lienzo(Documento& d, const Hoja& h, const Metricas& m, double escala) : d_(d), h_(h), m_(m), escala_(escala) {}

    Fuente f(double puntos, bool negrita = false, int estiramiento = 0) const {
        return Fuente{puntos * escala_, negrita, estiramiento};
    }
    int cw(const Fuente& f) const { return m_.anchoMedio(f); }
    int ls(const Fuente& f) const { return m_.interlineado(f); }
    int sobre(const Fuente& f, const QString& t) const { return m_.sobreLinea(f, t); }
    int bajo(const Fuente& f, const QString& t) const { return m_.bajoLinea(f, t); }
    int W() const { return h_.ancho; }
    int H() const { return h_.alto; }

    void texto(double x, double y, const QString& t, const Fuente& f) {
        if (t.isEmpty()) return;
        Trazo s;
        s.pagina = d_.paginas;
        s.x = int(x);
        s.y = int(y);
        s.texto = t;
        s.fuente = f;
        s.derecha = s.x + m_.anchoTexto(f, t);
        d_.trazos << s;
    }
    void centrado(double y, const QString& t, const Fuente& f) { texto((W() - t.size() * cw(f)) / 2.0, y, t, f); }
    void linea(double x, double y, double x2, double y2) {
        Trazo s;
        s.pagina = d_.paginas;
        s.esLinea = true;
        s.x = int(x);
        s.y = int(y);
        s.x2 = int(x2);
        s.y2 = int(y2);
        s.derecha = std::max(s.x, s.x2);
        d_.trazos << s;
    }
    void nuevaPagina() { ++d_.paginas; }
    const Documento& documento() const { return d_; }

private:
    Documento& d_;
    const Hoja& h_;
    const Metricas& m_;
    double escala_;
};

// Lays out again, fonts scaled down, while the result reaches past the page.
inline Documento ajustado(const Hoja& h, const Metricas& m, const std::function<void(Lienzo&)>& dibujar) {
    double escala = 1;
    Documento d;
    for (int intento = 0; intento < 12; ++intento) {
        d = Documento();
        d.escala = escala;
        Lienzo l(d, h, m, escala);
        dibujar(l);
        const int r = d.derecha();
        if (r <= h.ancho || h.ancho <= 0) break;
        escala *= std::max(0.5, double(h.ancho) / r * 0.98);
    }
    return d;
}

}  // namespace informes
