// The printed pages of the listings as a list of strokes (texts and lines, each
// on its page, in device pixels from the top-left corner of the printable area),
// laid out from the rows of informes.h on the character grid of the report's
// fonts. The painter (the windows library) only replays the strokes, so the
// layout, its page breaks and page numbers are reached by tests without a
// printer.
//
// A layout that would reach past the page's width (the trial balance with month
// and year columns on a narrow page, long journal lines on a small font fallback)
// is laid out again with every font scaled down until it fits; a layout that fits
// is drawn as designed.
#pragma once

#include "informes.h"

#include <QString>
#include <QVector>

namespace informes {

struct Fuente {
    double puntos = 8;
    bool negrita = false;
    int estiramiento = 0;  // 0: none
    bool operator==(const Fuente& o) const {
        return puntos == o.puntos && negrita == o.negrita && estiramiento == o.estiramiento;
    }
};

// What the layout needs to know of a font on the output device.
class Metricas {
public:
    virtual ~Metricas() = default;
    virtual int anchoMedio(const Fuente& f) const = 0;                // average character width
    virtual int interlineado(const Fuente& f) const = 0;              // line spacing
    virtual int anchoTexto(const Fuente& f, const QString& t) const = 0;  // advance of a text
    // How far a text's glyphs reach above and below its baseline.
    virtual int sobreLinea(const Fuente& f, const QString& t) const = 0;
    virtual int bajoLinea(const Fuente& f, const QString& t) const = 0;
};

// The page: width and height of the printable area, and how far the paper's
// top lies above it (the journal book starts that far down).
struct Hoja {
    int ancho = 0;
    int alto = 0;
    int margenPapel = 0;
};

struct Trazo {
    int pagina = 1;
    bool esLinea = false;
    int x = 0, y = 0, x2 = 0, y2 = 0;  // a text's baseline starts at (x, y)
    QString texto;
    Fuente fuente;
    int derecha = 0;  // where the stroke ends on the right
};

struct Documento {
    QVector<Trazo> trazos;
    int paginas = 1;
    double escala = 1;  // the font scale the layout needed to fit the page
    QStringList textosDePagina(int pagina) const;
    int derecha() const;
};

Documento paginarPlan(const QVector<FilaPlan>& filas, const QString& cliente, const Hoja& h, const Metricas& m);
Documento paginarLibro(const LibroDiario& libro, const QString& cliente, const Hoja& h, const Metricas& m);
Documento paginarMayor(const Mayor& mayor, const QString& cliente, const Hoja& h, const Metricas& m);
Documento paginarBalance(const Balance& b, bool conMes, const QString& cliente, const Hoja& h, const Metricas& m);

// Word wrap into lines of at most `ancho` characters: breaks after blanks and at
// the text's own line breaks; a longer word is cut.
QStringList envolver(const QString& texto, int ancho);

}  // namespace informes
