// The listings' PDF files, written here rather than through the printing
// system's PDF engine, which writes every glyph with a placement of its own and
// compresses it all again: for a year's journal book that was most of the time
// the book took. A listing is monospaced texts on a grid and ruled lines, so a
// text is one run of glyphs of one advance, and the fonts are the listings' own
// faces, embedded with only the glyphs the file uses.
//
// The page is the printer's: its paper, its margins and its resolution, the
// strokes in device pixels from the top-left corner of the printable area, as
// the painter draws them on any other printer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QRawFont>
#include <QString>
#include <QTransform>
#include <QVector>
#include <vector>

class QPrinter;

namespace informes {

class EscritorPdf {
public:
    // Opens `archivo` for the printer's page; abierto() says whether it could.
    EscritorPdf(QPrinter* printer, const QString& archivo);
    bool abierto() const { return archivo_.isOpen(); }

    // A face of the listings: its glyphs and tables. False when its outlines
    // cannot be embedded (a face that is not TrueType).
    static bool embebible(const QRawFont& raw);
    // The file's face for `raw`, whatever its size: its number for texto().
    int cara(const QRawFont& raw);
    // A text with its baseline starting at (x, y), in face `cara` at `pixeles`
    // device pixels, each character `avance` pixels after the one before it and
    // drawn `estiramiento` per cent wide (100: as designed).
    void texto(int cara, double pixeles, double avance, int estiramiento, double x, double y, const QString& texto);
    void linea(double x, double y, double x2, double y2);
    void nuevaPagina();
    // Throws away what was written and begins the file again from its first page.
    void rehacer();
    // Writes the last page, the fonts and the file's index and closes it: false
    // when a write failed.
    bool terminar();
    // Closes the file as it stands.
    void descartar();

private:
    struct Cara {
        QRawFont raw;
        QString clave;                  // family, style and weight: one face whatever its size
        int objeto = 0;                 // the font's object number
        std::vector<QString> usados;    // by glyph: the text it stands for, null where unused
    };
    void empezar();
    void abrirPagina();
    int reservar();
    void objeto(int n, const QByteArray& cuerpo);
    void flujo(int n, const QByteArray& diccionario, const QByteArray& datos, bool comprimir);
    void cerrarPagina();
    void escribirCara(const Cara& c);
    void escribir(const QByteArray& b);

    QFile archivo_;
    QTransform pagina_;  // device pixels to the PDF's points
    double anchoPapel_ = 0, altoPapel_ = 0;
    qint64 posicion_ = 0;
    bool ok_ = true;
    std::vector<qint64> desplazamientos_;  // by object number, 0: not written yet
    QVector<int> paginas_;
    std::vector<Cara> caras_;
    QByteArray contenido_;
    int raiz_ = 0, arbol_ = 0, recursos_ = 0;
    int actual_ = -1;  // the face of the text state now set
    double tamano_ = 0, espaciado_ = 0;
    int escala_ = 100;
};

}  // namespace informes
