// The printed listings on a printer (the preview's, the chosen printer or a PDF
// file): the strokes of paginas.h laid out with the printer's own font metrics
// and drawn as they are made.
#pragma once

#include "paginas.h"

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace informes {

QFont fuenteQt(const Fuente& f);

// Font metrics on the printer's paint device, one set per font: the listings'
// face is monospaced, so a text's advance is its length times the advance of
// one character.
class MetricasQt : public Metricas {
public:
    explicit MetricasQt(QPrinter* printer) : printer_(printer) {}
    int anchoMedio(const Fuente& f) const override;
    int interlineado(const Fuente& f) const override;
    int anchoTexto(const Fuente& f, const QString& t) const override;
    int sobreLinea(const Fuente& f, const QString& t) const override;
    int bajoLinea(const Fuente& f, const QString& t) const override;
    std::pair<double, double> contorno(const Fuente& f, const QString& t) const override;

private:
    struct Medidas {
        Fuente fuente;
        int medio = 0, interlineado = 0;
        double caracter = 0;
    };
    struct Contorno {
        Fuente fuente;
        QString texto;
        std::pair<double, double> alcance;
    };
    const Medidas& de(const Fuente& f) const;
    QPrinter* printer_;
    mutable std::vector<Medidas> medidas_;
    mutable std::vector<Contorno> contornos_;
};

// The page of the printer as the layouts take it.
Hoja hojaDe(QPrinter* printer);

class EscritorPdf;

// Draws the strokes on the printer as the layout sends them, page by page; the
// font is set only when it changes. The PDF file the caller names (the PDF
// target's) is written by the listings' own writer (pdf.h) on the printer's
// page; without one, the strokes go through a painter on the printer, whatever
// it is set to (a preview, a printer, the file the print dialog chose): a file
// name the printer still holds from an earlier export is never written to by
// choice of this class.
class Pintor : public Salida {
public:
    explicit Pintor(QPrinter* printer, const QString& archivoPdf = QString());
    ~Pintor() override;
    Pintor(const Pintor&) = delete;
    Pintor& operator=(const Pintor&) = delete;

    // Whether the painter began on the printer.
    bool empezado() const;
    void trazo(const Trazo& t) override;
    void nuevaPagina() override;
    // A PDF file begins again; a printer's job or a preview does not.
    bool rehacible() const override;
    void rehacer() override;
    // Ends the job: false when a page or the output (a PDF file) could not be
    // finished. A stopped job is aborted where the printer can abort it, and is
    // sent no further page in any case.
    bool terminar(bool detenido = false);

private:
    // A font as glyphs: the listings' characters map one to one onto glyphs of
    // one advance, so a text is drawn without being shaped. Null where the raw
    // font would not be the one the painter draws (a stretched font, a device
    // whose resolution is not the fonts' own): those texts are drawn as texts.
    struct Cara {
        Fuente fuente;
        QRawFont raw;
        qreal avance = 0;
        int archivo = -1;  // the PDF file's face, unstretched
        double pixeles = 0;
    };
    const Cara& cara(const Fuente& f);
    QPrinter* printer_;
    std::unique_ptr<QPainter> p_;
    std::unique_ptr<EscritorPdf> pdf_;
    std::vector<Cara> caras_;
    QVector<quint32> glifos_;
    QVector<QPointF> posiciones_;
    Fuente actual_;
    bool conFuente_ = false;
    bool ok_ = true;
};

// Draws a laid-out listing (to `archivoPdf` when named, as Pintor does); false
// when the painter cannot begin on the printer or the output (a PDF file) could
// not be finished.
bool pintar(QPrinter* printer, const Documento& d, const QString& archivoPdf = QString());

// How a listing drawn as it is laid out ended.
enum class Impreso { Hecho, SinEmpezar, Detenido, Fallido };
// Begins a painter on the printer (the listings' PDF writer on `archivoPdf`
// when named), lays the listing out into it and ends it.
Impreso imprimir(QPrinter* printer, const std::function<Trazado(const Hoja&, const Metricas&, Salida&)>& trazar,
                 const QString& archivoPdf = QString());

}  // namespace informes

namespace informes {

// Prints the listing to a PDF file at `ruta`, which appears only once the file
// is complete (written beside it, then renamed over it): `pintar` draws on the
// printer into the file it is given (imprimir's `archivoPdf`). False, with the
// reason, when it was not written; nothing is left behind then. The printer
// keeps no file name afterwards, so a later listing on it is not drawn into
// this file.
bool imprimirPdf(QPrinter* printer, const QString& ruta,
                 const std::function<bool(QPrinter*, const QString& archivo)>& pintar, QString* error);

}  // namespace informes

class QWidget;

namespace informes {

// The save dialog of the PDF and XLSX targets: the path chosen, empty when
// cancelled. Tests answer it in place of the user.
using PreguntaArchivo =
    std::function<QString(QWidget* parent, const QString& titulo, const QString& propuesta, const QString& filtro)>;
QString preguntarArchivo(QWidget* parent, const QString& titulo, const QString& propuesta, const QString& filtro);
PreguntaArchivo setPreguntaArchivo(PreguntaArchivo f);

}  // namespace informes
