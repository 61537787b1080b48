#include "pintar.h"

#include "temporal.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <cmath>
#include <QPainter>
#include <QPrinter>

namespace informes {

QFont fuenteQt(const Fuente& f) {
    QFont q(QStringLiteral("Courier New"));
    q.setPointSizeF(f.puntos);
    q.setBold(f.negrita);
    if (f.estiramiento > 0) q.setStretch(f.estiramiento);
    return q;
}

int MetricasQt::anchoMedio(const Fuente& f) const { return QFontMetrics(fuenteQt(f), printer_).averageCharWidth(); }
int MetricasQt::interlineado(const Fuente& f) const { return QFontMetrics(fuenteQt(f), printer_).lineSpacing(); }
int MetricasQt::anchoTexto(const Fuente& f, const QString& t) const {
    return QFontMetrics(fuenteQt(f), printer_).horizontalAdvance(t);
}

int MetricasQt::sobreLinea(const Fuente& f, const QString& t) const {
    return int(std::ceil(-QFontMetricsF(fuenteQt(f), printer_).tightBoundingRect(t).top()));
}
int MetricasQt::bajoLinea(const Fuente& f, const QString& t) const {
    return int(std::ceil(QFontMetricsF(fuenteQt(f), printer_).tightBoundingRect(t).bottom()));
}

Hoja hojaDe(QPrinter* printer) {
    const QRectF pagina = printer->pageRect(QPrinter::DevicePixel);
    const QRectF papel = printer->paperRect(QPrinter::DevicePixel);
    return Hoja{int(pagina.width()), int(pagina.height()), int(papel.height() - pagina.height())};
}

bool pintar(QPrinter* printer, const Documento& d) {
    QPainter p;
    if (!p.begin(printer)) return false;
    int pagina = 1;
    for (const Trazo& t : d.trazos) {
        while (t.pagina > pagina) {
            if (!printer->newPage()) return false;
            ++pagina;
        }
        if (t.esLinea) {
            p.drawLine(t.x, t.y, t.x2, t.y2);
        } else {
            p.setFont(fuenteQt(t.fuente));
            p.drawText(t.x, t.y, t.texto);
        }
    }
    while (d.paginas > pagina) {
        if (!printer->newPage()) return false;
        ++pagina;
    }
    return p.end();
}

}  // namespace informes

namespace informes {

bool imprimirPdf(QPrinter* printer, const QString& ruta, const std::function<bool(QPrinter*)>& pintarEn,
                 QString* error) {
    auto fallo = [&](const QString& motivo) {
        if (error) *error = motivo;
        printer->setOutputFileName(QString());
        return false;
    };
    Temporal t(ruta, QStringLiteral("pdf"));
    if (!t.abierto()) return fallo(t.error());
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(t.ruta());
    if (!pintarEn(printer)) return fallo(QStringLiteral("No se pudo iniciar la impresión"));
    QString motivo;
    if (!t.reemplazar(&motivo)) return fallo(motivo);
    printer->setOutputFileName(ruta);
    return true;
}

}  // namespace informes

#include <QFileDialog>
#include <QFileInfo>

namespace informes {

namespace {
PreguntaArchivo& pregunta() {
    static PreguntaArchivo f;
    return f;
}
}  // namespace

QString preguntarArchivo(QWidget* parent, const QString& titulo, const QString& propuesta, const QString& filtro) {
    if (pregunta()) return pregunta()(parent, titulo, propuesta, filtro);
    // The format's suffix for a name typed without one, as a native dialog
    // takes it from its filter ("*.pdf" gives ".pdf").
    QFileDialog dialogo(parent, titulo, propuesta, filtro);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setDefaultSuffix(QFileInfo(filtro).suffix());
    if (dialogo.exec() != QDialog::Accepted) return QString();
    return dialogo.selectedFiles().value(0);
}

PreguntaArchivo setPreguntaArchivo(PreguntaArchivo f) {
    PreguntaArchivo antes = pregunta();
    pregunta() = std::move(f);
    return antes;
}

}  // namespace informes
