// The printed listings on a printer (the preview's, the chosen printer or a PDF
// file): the strokes of paginas.h laid out with the printer's own font metrics,
// then drawn.
#pragma once

#include "paginas.h"

#include <QFont>
#include <functional>

class QPrinter;

namespace informes {

QFont fuenteQt(const Fuente& f);

// Font metrics on the printer's paint device.
class MetricasQt : public Metricas {
public:
    explicit MetricasQt(QPrinter* printer) : printer_(printer) {}
    int anchoMedio(const Fuente& f) const override;
    int interlineado(const Fuente& f) const override;
    int anchoTexto(const Fuente& f, const QString& t) const override;
    int sobreLinea(const Fuente& f, const QString& t) const override;
    int bajoLinea(const Fuente& f, const QString& t) const override;

private:
    QPrinter* printer_;
};

// The page of the printer as the layouts take it.
Hoja hojaDe(QPrinter* printer);

// Draws a laid-out listing; false when the painter cannot begin on the printer
// or the output (a PDF file) could not be finished.
bool pintar(QPrinter* printer, const Documento& d);

}  // namespace informes

namespace informes {

// Prints the listing to a PDF file at `ruta`, which appears only once the file
// is complete (written beside it, then renamed over it). False, with the reason,
// when it was not written; nothing is left behind then.
bool imprimirPdf(QPrinter* printer, const QString& ruta, const std::function<bool(QPrinter*)>& pintar,
                 QString* error);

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
