#include "pintar.h"

#include "pdf.h"
#include "temporal.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

namespace informes {

QFont fuenteQt(const Fuente& f) {
    QFont q(QStringLiteral("Courier New"));
    q.setPointSizeF(f.puntos);
    q.setBold(f.negrita);
    if (f.estiramiento > 0) q.setStretch(f.estiramiento);
    return q;
}

const MetricasQt::Medidas& MetricasQt::de(const Fuente& f) const {
    for (const Medidas& m : medidas_)
        if (m.fuente == f) return m;
    const QFont q = fuenteQt(f);
    const QFontMetrics fm(q, printer_);
    Medidas m;
    m.fuente = f;
    m.medio = fm.averageCharWidth();
    m.interlineado = fm.lineSpacing();
    m.caracter = QFontMetricsF(q, printer_).horizontalAdvance(QLatin1Char('0'));
    medidas_.push_back(m);
    return medidas_.back();
}

int MetricasQt::anchoMedio(const Fuente& f) const { return de(f).medio; }
int MetricasQt::interlineado(const Fuente& f) const { return de(f).interlineado; }
int MetricasQt::anchoTexto(const Fuente& f, const QString& t) const { return qRound(t.size() * de(f).caracter); }
// Asked only for a page's headings, where a heading might touch another.
int MetricasQt::sobreLinea(const Fuente& f, const QString& t) const {
    return int(std::ceil(-QFontMetricsF(fuenteQt(f), printer_).tightBoundingRect(t).top()));
}
int MetricasQt::bajoLinea(const Fuente& f, const QString& t) const {
    return int(std::ceil(QFontMetricsF(fuenteQt(f), printer_).tightBoundingRect(t).bottom()));
}

// Asked for the texts a rule runs between, the same few for a whole listing.
std::pair<double, double> MetricasQt::contorno(const Fuente& f, const QString& t) const {
    for (const Contorno& c : contornos_)
        if (c.fuente == f && c.texto == t) return c.alcance;
    QRawFont raw = QRawFont::fromFont(fuenteQt(f));
    raw.setPixelSize(f.puntos * printer_->logicalDpiY() / 72.0);
    QPainterPath trazos;
    for (const quint32 g : raw.glyphIndexesForString(t)) trazos.addPath(raw.pathForGlyph(g));
    const QRectF caja = trazos.boundingRect();
    contornos_.push_back(Contorno{f, t, {-caja.top(), caja.bottom()}});
    return contornos_.back().alcance;
}

Hoja hojaDe(QPrinter* printer) {
    const QRectF pagina = printer->pageRect(QPrinter::DevicePixel);
    const QRectF papel = printer->paperRect(QPrinter::DevicePixel);
    return Hoja{int(pagina.width()), int(pagina.height()), int(papel.height() - pagina.height()),
                printer->resolution() / 72.0};
}

Pintor::Pintor(QPrinter* printer, const QString& archivoPdf) : printer_(printer) {
    if (!archivoPdf.isEmpty()) {
        // The listings' faces are embedded as they are; one that cannot be is
        // left to the painter.
        bool embebibles = true;
        for (bool negrita : {false, true}) {
            Fuente f;
            f.negrita = negrita;
            embebibles = embebibles && EscritorPdf::embebible(QRawFont::fromFont(fuenteQt(f)));
        }
        if (embebibles) {
            pdf_ = std::make_unique<EscritorPdf>(printer, archivoPdf);
            if (!pdf_->abierto()) pdf_.reset();
            return;
        }
        // The painter writes the file through the printer's own PDF engine.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(archivoPdf);
    }
    p_ = std::make_unique<QPainter>();
    if (!p_->begin(printer)) p_.reset();
}

Pintor::~Pintor() { terminar(true); }

bool Pintor::empezado() const { return p_ != nullptr || pdf_ != nullptr; }

const Pintor::Cara& Pintor::cara(const Fuente& f) {
    for (const Cara& c : caras_)
        if (c.fuente == f) return c;
    Cara c;
    c.fuente = f;
    const QFont q = fuenteQt(f);
    if (pdf_) {
        Fuente llana = f;
        llana.estiramiento = 0;
        c.archivo = pdf_->cara(QRawFont::fromFont(fuenteQt(llana)));
        c.avance = QFontMetricsF(q, printer_).horizontalAdvance(QLatin1Char('0'));
        // The pixel size the device gives the font: its points at the device's
        // resolution, in whole pixels.
        c.pixeles = qRound(std::floor(f.puntos * printer_->logicalDpiY() / 72.0 * 100 + 0.5) / 100);
    } else if (f.estiramiento == 0) {
        c.raw = QRawFont::fromFont(q);
        c.avance = QFontMetricsF(q, printer_).horizontalAdvance(QLatin1Char('0'));
        // The raw font is sized for the fonts' own resolution; a device of
        // another (a printer in high resolution) draws the font as a text.
        if (qRound(c.raw.pixelSize()) != qRound(f.puntos * printer_->logicalDpiY() / 72.0)) c.raw = QRawFont();
    }
    caras_.push_back(c);
    return caras_.back();
}

void Pintor::trazo(const Trazo& t) {
    if (pdf_) {
        if (t.esLinea) {
            pdf_->linea(t.x, t.y, t.x2, t.y2);
        } else {
            const Cara& c = cara(t.fuente);
            pdf_->texto(c.archivo, c.pixeles, c.avance, t.fuente.estiramiento, t.x, t.y, t.texto);
        }
        return;
    }
    if (!p_ || !ok_) return;
    if (t.esLinea) {
        p_->drawLine(QLineF(t.x, t.y, t.x2, t.y2));
        return;
    }
    const Cara& c = cara(t.fuente);
    if (c.raw.isValid()) {
        // A blank leaves no mark: only the other glyphs are drawn, each at its
        // place on the grid. The amounts' padding and the gaps between words are
        // a good part of a listing's characters, and the PDF engine writes every
        // glyph it is given.
        const QVector<quint32> todos = c.raw.glyphIndexesForString(t.texto);
        glifos_.clear();
        posiciones_.clear();
        // One glyph per character, a surrogate pair being one.
        for (int g = 0, i = 0; g < todos.size() && i < t.texto.size(); ++g, ++i) {
            const bool blanco = t.texto[i] == QLatin1Char(' ');
            if (t.texto[i].isHighSurrogate() && i + 1 < t.texto.size() && t.texto[i + 1].isLowSurrogate()) ++i;
            if (blanco) continue;
            glifos_.append(todos[g]);
            posiciones_.append(QPointF(g * c.avance, 0));
        }
        if (glifos_.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(c.raw);
        run.setGlyphIndexes(glifos_);
        run.setPositions(posiciones_);
        p_->drawGlyphRun(QPointF(t.x, t.y), run);
        return;
    }
    // One font per stroke kind: set when it changes, not per text.
    if (!conFuente_ || !(actual_ == t.fuente)) {
        p_->setFont(fuenteQt(t.fuente));
        actual_ = t.fuente;
        conFuente_ = true;
    }
    p_->drawText(QPointF(t.x, t.y), t.texto);
}

bool Pintor::rehacible() const { return pdf_ || (p_ && printer_->outputFormat() == QPrinter::PdfFormat); }

void Pintor::rehacer() {
    if (pdf_) {
        pdf_->rehacer();
        return;
    }
    // A new run on the printer writes its file from the start.
    p_->end();
    conFuente_ = false;
    ok_ = p_->begin(printer_);
}

void Pintor::nuevaPagina() {
    if (pdf_) pdf_->nuevaPagina();
    else if (p_ && ok_ && !printer_->newPage()) ok_ = false;
}

bool Pintor::terminar(bool detenido) {
    if (pdf_) {
        std::unique_ptr<EscritorPdf> pdf = std::move(pdf_);
        if (detenido) {
            pdf->descartar();
            return false;
        }
        return pdf->terminar();
    }
    if (!p_) return false;
    if (detenido) printer_->abort();
    const bool fin = p_->end();
    p_.reset();
    return ok_ && fin && !detenido;
}

bool pintar(QPrinter* printer, const Documento& d, const QString& archivoPdf) {
    Pintor p(printer, archivoPdf);
    if (!p.empezado()) return false;
    int pagina = 1;
    for (const Trazo& t : d.trazos) {
        for (; t.pagina > pagina; ++pagina) p.nuevaPagina();
        p.trazo(t);
    }
    for (; d.paginas > pagina; ++pagina) p.nuevaPagina();
    return p.terminar();
}

Impreso imprimir(QPrinter* printer, const std::function<Trazado(const Hoja&, const Metricas&, Salida&)>& trazar,
                 const QString& archivoPdf) {
    Pintor p(printer, archivoPdf);
    if (!p.empezado()) return Impreso::SinEmpezar;
    const MetricasQt metricas(printer);
    const Trazado t = trazar(hojaDe(printer), metricas, p);
    if (!t.completo) {
        p.terminar(true);
        return Impreso::Detenido;
    }
    return p.terminar() ? Impreso::Hecho : Impreso::Fallido;
}

}  // namespace informes

namespace informes {

bool imprimirPdf(QPrinter* printer, const QString& ruta,
                 const std::function<bool(QPrinter*, const QString& archivo)>& pintarEn, QString* error) {
    // Without a printer installed the printer stays a PDF one whatever it is
    // told; the name at least goes (and with it the PDF format where a printer
    // is installed), so neither a later preview nor the print dialog takes this
    // file for theirs.
    struct Olvido {
        QPrinter* printer;
        ~Olvido() { printer->setOutputFileName(QString()); }
    } olvido{printer};
    auto fallo = [&](const QString& motivo) {
        if (error) *error = motivo;
        return false;
    };
    Temporal t(ruta, QStringLiteral("pdf"));
    if (!t.abierto()) return fallo(t.error());
    // Laid out on the PDF's page and resolution, not an installed printer's.
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(t.ruta());
    if (!pintarEn(printer, t.ruta())) return fallo(QStringLiteral("No se pudo iniciar la impresión"));
    QString motivo;
    if (!t.reemplazar(&motivo)) return fallo(motivo);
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
