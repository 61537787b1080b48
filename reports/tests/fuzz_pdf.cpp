// Fuzzes the listings' PDF writer: the input is read as a run of strokes (texts
// of any UTF-16 code units, unpaired surrogates too, in either face of the
// listings at any size, advance, width and place; lines; new pages; a layout
// begun again) on a page of any of a few papers and resolutions. Whatever the
// strokes, the writer must not crash or touch memory it does not own, and the
// file it finishes must read as a PDF: every object where the index says, every
// stream as long as it says, the contents' strings closed before their operator,
// the page count the strokes asked for, and each embedded face a font that loads.
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>
#include <QRawFont>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pdf.h"

using informes::EscritorPdf;

namespace {

[[noreturn]] void fallo(const char* que, const QByteArray& cerca = {}) {
    std::fprintf(stderr, "fuzz_pdf: %s [%s]\n", que, cerca.left(80).toHex(' ').constData());
    std::abort();
}

// The input as numbers and texts; past its end every number reads 0.
class Lector {
public:
    Lector(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool queda() const { return i_ < n_; }
    uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
    int16_t i16() { return int16_t(uint16_t(byte()) << 8 | byte()); }
    int32_t i32() { return int32_t(uint32_t(uint16_t(i16())) << 16 | uint16_t(i16())); }
    QString texto() {
        QString t;
        for (int largo = byte(); largo > 0 && queda(); --largo) t += QChar(ushort(uint16_t(i16())));
        return t;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t i_ = 0;
};

// The listings' two faces as the painter asks for them (pintar.cpp), at two sizes
// each: one face of the file whatever its size.
std::vector<QRawFont>& fuentes() {
    static std::vector<QRawFont> f;
    return f;
}

QPrinter*& impresora() {
    static QPrinter* p = nullptr;
    return p;
}

QByteArray inflado(const QByteArray& datos) {
    // qUncompress wants the expected length first; it grows its buffer past a short guess.
    QByteArray conLargo(4, '\0');
    qToBigEndian<quint32>(quint32(datos.size()) * 4 + 64, conLargo.data());
    return qUncompress(conLargo + datos);
}

// A content stream's tokens: every string closed (its escapes, its nested
// parentheses) and followed by the operator that shows it; texts between BT and
// ET, the state saved and restored in pairs.
void revisarContenido(const QByteArray& c) {
    int texto = 0, estado = 0;
    bool cadena = false;
    for (int i = 0; i < c.size();) {
        const char ch = c[i];
        if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
            ++i;
            continue;
        }
        if (ch == '(') {
            int nivel = 1, bytes = 0;
            for (++i; nivel > 0; ++i) {
                if (i >= c.size()) fallo("a string runs past its stream");
                // What a reader makes of the string's bytes (PDF 7.3.4.2): an escape
                // or an end of line is one byte, a backslash before an end of line none.
                if (c[i] == '\\') {
                    if (++i >= c.size()) fallo("an escape at the stream's end");
                    if (c[i] >= '0' && c[i] <= '7') {
                        for (int d = 1; d < 3 && i + 1 < c.size() && c[i + 1] >= '0' && c[i + 1] <= '7'; ++d) ++i;
                    } else if (c[i] == '\r' || c[i] == '\n') {
                        if (c[i] == '\r' && i + 1 < c.size() && c[i + 1] == '\n') ++i;
                        continue;
                    }
                } else if (c[i] == '\r' && i + 1 < c.size() && c[i + 1] == '\n') {
                    ++i;
                } else if (c[i] == '(') {
                    ++nivel;
                } else if (c[i] == ')' && --nivel == 0) {
                    break;
                }
                ++bytes;
            }
            ++i;
            if (bytes % 2 != 0) fallo("a string of an odd number of bytes", c.mid(i - 20, 40));
            cadena = true;
            continue;
        }
        int fin = i;
        while (fin < c.size() && !QByteArray(" \n\r\t()").contains(c[fin])) ++fin;
        const QByteArray token = c.mid(i, fin - i);
        i = fin;
        if (token == "Tj") {
            if (!cadena || texto != 1) fallo("Tj without a string in a text object");
        } else if (cadena) {
            fallo("a string not followed by Tj", token);
        }
        cadena = false;
        if (token == "BT" && ++texto != 1) fallo("BT inside a text object");
        if (token == "ET" && --texto != 0) fallo("ET outside a text object");
        if (token == "q") ++estado;
        if (token == "Q" && --estado < 0) fallo("Q without q");
    }
    if (cadena || texto != 0 || estado != 0) fallo("a content stream left open");
}

void revisar(const QByteArray& pdf, int paginas) {
    if (!pdf.startsWith("%PDF-1.4\n") || !pdf.endsWith("\n%%EOF\n")) fallo("no PDF header or end");
    const int sx = pdf.lastIndexOf("startxref\n");
    if (sx < 0) fallo("no startxref");
    const int xref = pdf.mid(sx + 10).split('\n').value(0).toInt();
    if (xref <= 0 || pdf.mid(xref, 5) != "xref\n") fallo("startxref does not point at the index");
    const QList<QByteArray> filas = pdf.mid(xref).split('\n');
    const int objetos = filas.value(1).split(' ').value(1).toInt();
    if (objetos < 2 || filas.size() < 3 + objetos) fallo("a short index");
    int paginasVistas = 0;
    for (int n = 1; n < objetos; ++n) {
        const QByteArray fila = filas[2 + n];
        if (fila.size() != 19 || !fila.endsWith(" 00000 n ")) fallo("an index row out of form", fila);
        const int at = fila.left(10).toInt();
        const QByteArray cabeza = QByteArray::number(n) + " 0 obj\n";
        if (pdf.mid(at, cabeza.size()) != cabeza) fallo("an object not where the index says", pdf.mid(at, 20));
        const int cuerpo = at + cabeza.size();
        const int finObjeto = pdf.indexOf("\nendobj\n", cuerpo);
        if (finObjeto < 0) fallo("an object without its end");
        const int abre = pdf.indexOf(">>\nstream\n", cuerpo);
        const QByteArray dicc = pdf.mid(cuerpo, (abre >= 0 ? abre : finObjeto) - cuerpo);
        if (dicc.contains("/Type /Page ")) ++paginasVistas;
        const int l = dicc.indexOf("/Length ");
        if (l < 0 || abre < 0 || abre > finObjeto) continue;
        const int largo = dicc.mid(l + 8).split(' ').value(0).toInt();
        const int datos = abre + 10;
        if (pdf.mid(datos + largo, 18) != "\nendstream\nendobj\n") fallo("a stream of another length than it says", dicc);
        if (!dicc.contains("/FlateDecode")) continue;
        const QByteArray plano = inflado(pdf.mid(datos, largo));
        if (plano.isEmpty()) fallo("a stream that does not inflate", dicc);
        const int l1 = dicc.indexOf("/Length1 ");
        if (l1 >= 0) {
            if (dicc.mid(l1 + 9).split(' ').value(0).toInt() != plano.size()) fallo("a font program's Length1 is wrong");
            if (!QRawFont(plano, 10).isValid()) fallo("an embedded face that does not load");
        } else if (plano.startsWith("q ")) {
            revisarContenido(plano);
        }
    }
    if (paginasVistas != paginas) fallo("another page count than the strokes asked for");
}

}  // namespace

// Fontconfig keeps its configuration and caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    // As the program maps the listings' face (ui/appresources.cpp).
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    for (bool negrita : {false, true})
        for (double puntos : {8.0, 11.5}) {
            QFont q(QStringLiteral("Courier New"));
            q.setPointSizeF(puntos);
            q.setBold(negrita);
            fuentes().push_back(QRawFont::fromFont(q));
            if (!EscritorPdf::embebible(fuentes().back())) fallo("the listings' face cannot be embedded here");
        }
    static QPrinter p;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QDir::temp().filePath(QString("fuzz_pdf_%1.pdf").arg(::getpid())));
    impresora() = &p;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Lector in(data, size);
    QPrinter* p = impresora();
    static const QPageSize::PageSizeId papeles[] = {QPageSize::A4, QPageSize::Letter, QPageSize::Legal,
                                                    QPageSize::A3, QPageSize::A6};
    const uint8_t hoja = in.byte();
    p->setPageSize(QPageSize(papeles[hoja % 5]));
    p->setPageOrientation(hoja & 8 ? QPageLayout::Landscape : QPageLayout::Portrait);
    p->setResolution(hoja & 16 ? 1200 : 96);
    auto pdf = std::make_unique<EscritorPdf>(p, p->outputFileName());
    if (!pdf->abierto()) fallo("the output file cannot be opened");
    // The faces as the painter meets them, in the order the input says.
    int caras[4];
    const uint8_t orden = in.byte();
    for (int k = 0; k < 4; ++k) caras[(k + orden) % 4] = pdf->cara(fuentes()[size_t((k + orden) % 4)]);
    int paginas = 1;
    while (in.queda()) {
        switch (in.byte() % 6) {
        case 0:
        case 1: {
            const uint8_t cual = in.byte();
            const int cara = cual < 240 ? caras[cual % 4] : int(cual) - 245;
            const double pixeles = in.i16();
            const double avance = in.i16() / 16.0;
            const int estiramiento = in.i16();
            const double x = in.i32(), y = in.i32();
            pdf->texto(cara, pixeles, avance, estiramiento, x, y, in.texto());
            break;
        }
        case 2: {
            const double x = in.i32(), y = in.i32(), x2 = in.i32(), y2 = in.i32();
            pdf->linea(x, y, x2, y2);
            break;
        }
        case 3:
        case 4:
            pdf->nuevaPagina();
            ++paginas;
            break;
        case 5:
            pdf->rehacer();
            paginas = 1;
            break;
        }
    }
    if (!pdf->terminar()) fallo("the file could not be finished");
    QFile f(p->outputFileName());
    if (!f.open(QIODevice::ReadOnly)) fallo("the finished file cannot be read");
    revisar(f.readAll(), paginas);
    return 0;
}
