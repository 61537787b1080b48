// The printed pages of the listings as strokes (texts and lines, each on its
// page, in device pixels from the top-left corner of the printable area), laid
// out from the rows of informes.h on the character grid of the report's fonts
// and handed to a Salida one at a time as the rows are read: the painter (the
// windows library) draws them as they come, page by page, so a long year is
// printed in the memory of one page; the tests keep them in a Documento and reach
// the layout, its page breaks and page numbers without a printer.
//
// A layout that would reach past the page's width (the trial balance with month
// and year columns on a narrow page, the journal's columns on a small page) is
// laid out again with every font scaled down until it fits; a layout that fits
// is drawn as designed. The width is measured on a pass that draws nothing, so
// the rows are read once more than they are drawn; the journal book's measuring
// pass reads its entries without their lines where no line can set the width.
#pragma once

#include "informes.h"

#include <QString>
#include <QVector>
#include <functional>
#include <utility>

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
    // The same as the glyphs' outlines reach, unrounded: where the ink lies on
    // paper finer than the device's pixels.
    virtual std::pair<double, double> contorno(const Fuente& f, const QString& t) const {
        return {sobreLinea(f, t), bajoLinea(f, t)};
    }
};

// The page: width and height of the printable area, how far the paper's top
// lies above it (the journal book starts that far down), and the device's
// pixels in a point, by which a heading keeps its clear paper.
struct Hoja {
    int ancho = 0;
    int alto = 0;
    int margenPapel = 0;
    double pixelesPorPunto = 1;
};

struct Trazo {
    int pagina = 1;
    bool esLinea = false;
    // A text's baseline starts at (x, y), on whole pixels; a rule may lie
    // between two rows of pixels, where a narrow gap between two lines of
    // digits has its middle.
    int x = 0;
    double y = 0;
    int x2 = 0;
    double y2 = 0;
    QString texto;
    Fuente fuente;
    int derecha = 0;  // where the stroke ends on the right
};

// Where the strokes of a listing go as it is laid out: kept whole (Documento),
// drawn on the printer page by page (pintar.h), or nowhere while the layout is
// only measured.
class Salida {
public:
    virtual ~Salida() = default;
    virtual void trazo(const Trazo& t) = 0;  // on the page the layout stands on
    virtual void nuevaPagina() = 0;
    // Whether what was sent can be thrown away and the output begun again from
    // its first page (a file being written, a list), and doing it. A layout
    // then draws its later tries at a smaller scale straight into the output.
    virtual bool rehacible() const { return false; }
    virtual void rehacer() {}
};

struct Documento {
    QVector<Trazo> trazos;
    int paginas = 1;
    double escala = 1;  // the font scale the layout needed to fit the page
    QStringList textosDePagina(int pagina) const;
    int derecha() const;
};

// What a layout sent: the scale it took, its pages, and whether it ran to its
// end (false: stopped by its Avance).
struct Trazado {
    double escala = 1;
    int paginas = 1;
    bool completo = true;
};

// Rows handed one at a time to a visitor that answers false to stop; a source
// can be walked more than once (the layout measures before it draws).
template <class Fila>
using Filas = std::function<void(const std::function<bool(const Fila&)>&)>;

template <class Fila>
Filas<Fila> filasDe(const QVector<Fila>& v) {
    return [&v](const std::function<bool(const Fila&)>& cada) {
        for (const Fila& f : v)
            if (!cada(f)) return;
    };
}

// The journal's entries without their lines, for a pass that only measures:
// what reaches furthest right is an entry's description, or the rule under its
// amounts, unless a line's code or account name could reach past that rule, and
// the longest they can be says whether one could.
struct CabecerasLibro {
    Filas<AsientoLibro> asientos;  // the same entries, their lines left unread
    int largoCuenta = 0;           // the longest a line's account code can be
    int largoNombre = 0;           // the longest an account's name can be
};

// Each listing laid out as its rows come, every stroke sent to `salida` as it is
// made; nothing of the listing is kept here.
Trazado trazarPlan(const Filas<FilaPlan>& filas, const QString& cliente, const Hoja& h, const Metricas& m,
                   Salida& salida, const Avance& avance = {});
Trazado trazarLibro(const Filas<AsientoLibro>& asientos, const QString& rango, const QString& cliente, const Hoja& h,
                    const Metricas& m, Salida& salida, const Avance& avance = {},
                    const CabecerasLibro* cabeceras = nullptr);
Trazado trazarMayor(const Filas<CuentaMayor>& cuentas, bool porMes, const QString& cliente, const Hoja& h,
                    const Metricas& m, Salida& salida, const Avance& avance = {});
Trazado trazarBalance(const Balance& b, bool conMes, const QString& cliente, const Hoja& h, const Metricas& m,
                      Salida& salida, const Avance& avance = {});

// The same laid out into a Documento.
Documento paginarPlan(const QVector<FilaPlan>& filas, const QString& cliente, const Hoja& h, const Metricas& m);
Documento paginarLibro(const LibroDiario& libro, const QString& cliente, const Hoja& h, const Metricas& m);
Documento paginarMayor(const Mayor& mayor, const QString& cliente, const Hoja& h, const Metricas& m);
Documento paginarBalance(const Balance& b, bool conMes, const QString& cliente, const Hoja& h, const Metricas& m);
// A layout of any listing into a Documento.
Documento documentoDe(const std::function<Trazado(Salida&)>& trazar);

// Word wrap into lines of at most `ancho` characters: breaks after blanks and at
// the text's own line breaks; a longer word is cut.
QStringList envolver(const QString& texto, int ancho);

}  // namespace informes
