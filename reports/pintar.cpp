#include "pintar.h"

#include <QFontMetrics>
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
