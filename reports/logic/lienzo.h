// The layout machinery of the printed listings: one pass of strokes at a font
// scale, sent to a Salida as they are made, and the listing walked first without
// drawing, its fonts scaled down while it reaches past the page's width, then
// once more into the Salida at the scale found. Listings laid out outside this
// folder (the adjusted balances of the inflation adjustment) draw through the
// same two.
#pragma once

#include "paginas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

namespace informes {

// One layout pass at a font scale.
class Lienzo {
public:
    Lienzo(Salida& s, const Hoja& h, const Metricas& m, double escala, const Avance& avance, qint64 total,
           bool mide = false)
        : s_(s), h_(h), m_(m), escala_(escala), avance_(avance), total_(total), mide_(mide) {}

    Fuente f(double puntos, bool negrita = false, int estiramiento = 0) const {
        return Fuente{puntos * escala_, negrita, estiramiento};
    }
    int cw(const Fuente& f) const { return m_.anchoMedio(f); }
    int ls(const Fuente& f) const { return m_.interlineado(f); }
    int sobre(const Fuente& f, const QString& t) const { return m_.sobreLinea(f, t); }
    int bajo(const Fuente& f, const QString& t) const { return m_.bajoLinea(f, t); }
    // The top and bottom of the ink of a text whose baseline is at `y`.
    std::pair<double, double> tinta(double y, const QString& t, const Fuente& f) const {
        return {y - sobre(f, t), y + bajo(f, t)};
    }
    // The highest a body line's ink can reach: an accented capital's.
    static QString alta() { return QStringLiteral("ÁÅÑ"); }
    // What an amount prints: its digits, its point and its sign.
    static QString cifras() { return QStringLiteral("0123456789.-"); }
    // The middle of the paper between two lines of text, each given by its
    // baseline, its text and its font, as their glyphs' outlines bound it: a
    // rule between two lines of digits a line's spacing apart has only a few
    // pixels there, so it goes where it leaves as much on each side, a
    // fraction of a pixel included.
    double entre(double y, const QString& t, const Fuente& f, double y2, const QString& t2, const Fuente& f2) const {
        return (y + m_.contorno(f, t).second + y2 - m_.contorno(f2, t2).first) / 2;
    }
    // The highest baseline, in whole pixels, for a line of text `t2` under the
    // line `t` whose baseline is at `y` that keeps claro() from it, as their
    // glyphs' outlines reach (a name's g, j, p, q or y above, an accented capital
    // below).
    int debajo(double y, const QString& t, const Fuente& f, const QString& t2, const Fuente& f2) const {
        return int(std::ceil(y + m_.contorno(f, t).second + claro() + m_.contorno(f2, t2).first));
    }
    // The advance of `n` characters of a font.
    int ancho(const Fuente& f, int n) const { return m_.anchoTexto(f, QString(n, QLatin1Char('0'))); }
    int W() const { return h_.ancho; }
    // The clear paper a heading keeps between a rule and the ink beside it and
    // between two of its lines: a point in whole device pixels, and one pixel
    // more for the glyphs' edges, which the metrics round and the paper's
    // rendering smooths.
    int claro() const { return int(std::ceil(h_.pixelesPorPunto)) + 1; }
    // Where a rule meant at `y` goes: there when it keeps claro() from the ink
    // of each text line given (its top and bottom), else at the nearest place
    // that does, so a rule never touches a heading's glyphs or the first body
    // line's, whatever the device's resolution.
    double apartar(double y, std::initializer_list<std::pair<double, double>> tintas) const {
        const int c = claro();
        const auto libre = [&](double r) {
            for (const auto& t : tintas)
                if (r > t.first - c && r < t.second + c) return false;
            return true;
        };
        double mejor = y;
        bool hallado = libre(y);
        for (const auto& t : tintas)
            for (const double r : {std::floor(t.first - c), std::ceil(t.second + c)})
                if (libre(r) && (!hallado || std::abs(r - y) < std::abs(mejor - y))) {
                    mejor = r;
                    hallado = true;
                }
        return mejor;
    }
    // Whether this pass only measures how far right the listing reaches: its
    // strokes go nowhere, and its pages count for nothing.
    bool mide() const { return mide_; }
    int H() const { return h_.alto; }

    void texto(double x, double y, const QString& t, const Fuente& f) {
        if (t.isEmpty()) return;
        Trazo s;
        s.pagina = pagina_;
        s.x = int(x);
        s.y = int(y);
        s.texto = t;
        s.fuente = f;
        s.derecha = s.x + m_.anchoTexto(f, t);
        emitir(s);
    }
    void centrado(double y, const QString& t, const Fuente& f) { texto((W() - t.size() * cw(f)) / 2.0, y, t, f); }
    void linea(double x, double y, double x2, double y2) { rayar(x, int(y), x2, int(y2)); }
    // A level rule at `y` as given, a fraction of a pixel included.
    void regla(double x, double y, double x2) { rayar(x, y, x2, y); }
    void nuevaPagina() {
        ++pagina_;
        s_.nuevaPagina();
    }
    int pagina() const { return pagina_; }
    // How far right the strokes so far reach.
    int derecha() const { return derecha_; }

    // A row of the listing is done: told to the Avance; false when it answers
    // that the listing is to stop (and from then on).
    bool fila() {
        ++filas_;
        if (parado_ || !avance_) return !parado_;
        parado_ = !avance_(filas_, total_);
        return !parado_;
    }
    qint64 filas() const { return filas_; }
    bool parado() const { return parado_; }

private:
    void rayar(double x, double y, double x2, double y2) {
        Trazo s;
        s.pagina = pagina_;
        s.esLinea = true;
        s.x = int(x);
        s.y = y;
        s.x2 = int(x2);
        s.y2 = y2;
        s.derecha = std::max(s.x, s.x2);
        emitir(s);
    }
    void emitir(const Trazo& t) {
        derecha_ = std::max(derecha_, t.derecha);
        s_.trazo(t);
    }

    Salida& s_;
    const Hoja& h_;
    const Metricas& m_;
    double escala_;
    const Avance& avance_;
    qint64 total_;
    bool mide_;
    int pagina_ = 1;
    int derecha_ = 0;
    qint64 filas_ = 0;
    bool parado_ = false;
};

// The strokes of a pass that only measures.
class Ninguna : public Salida {
public:
    void trazo(const Trazo&) override {}
    void nuevaPagina() override {}
};

// Walks the listing without drawing, then again with every font scaled down
// while it reaches past the page, then draws it once into `salida` at the scale
// found: the rows are read afresh for each pass, so nothing of the listing is
// held. An output that can begin again takes the tries after the first straight
// away, each thrown away when it still reaches past the page, so a listing that
// needs one smaller scale is read twice, not three times. The Avance hears the
// first pass with a total of 0, the later ones with the rows it counted.
inline Trazado trazar(const Hoja& h, const Metricas& m, Salida& salida, const Avance& avance,
                      const std::function<void(Lienzo&)>& dibujar) {
    Trazado r;
    Ninguna nada;
    qint64 filas = 0;
    double escala = 1;
    bool medida = false;  // the last pass only measured
    for (int intento = 0; intento < 12; ++intento) {
        const bool directo = intento > 0 && salida.rehacible();
        if (directo && !medida) salida.rehacer();
        Lienzo l(directo ? salida : nada, h, m, escala, avance, filas, !directo);
        dibujar(l);
        if (l.parado()) {
            r.completo = false;
            return r;
        }
        filas = l.filas();
        r.escala = escala;
        r.paginas = l.pagina();
        medida = !directo;
        const int derecha = l.derecha();
        if (derecha <= h.ancho || h.ancho <= 0) break;
        escala *= std::max(0.5, double(h.ancho) / derecha * 0.98);
    }
    if (!medida) return r;
    Lienzo l(salida, h, m, r.escala, avance, filas);
    dibujar(l);
    r.paginas = l.pagina();
    r.completo = !l.parado();
    return r;
}

}  // namespace informes
