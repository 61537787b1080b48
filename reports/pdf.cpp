/*
 * Writes a PDF file straight to disk as a layout sends its strokes: empezar writes the header and
 * reserves the catalog, page tree and resources numbers, texto and linea add to the current page's
 * content in contenido_, and cerrarPagina writes that content compressed together with its page
 * object. Every object gets its number from reservar and its byte offset in desplazamientos_ from
 * posicion_ when written, which terminar lists in the cross-reference table at the end. Faces are
 * registered with cara before texto uses their index; the glyphs texto records are embedded by
 * terminar as subset TrueType programs with a ToUnicode map. rehacer empties the file and starts
 * again, keeping the faces.
 */
#include "pdf.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPrinter>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace informes {

namespace {

// A number as the PDF writes it: at most three decimals, no trailing zeros.
void numero(QByteArray& out, double v) {
    // Rounded to thousandths first and written right to left from the buffer's end: 12.5 gives
    // 12500, a fraction of 500, trimmed to "5", so "12.5"; -0.0004 rounds to 0 and is written "0"
    // with no sign.
    char buf[48];
    char* p = buf + sizeof buf;
    qint64 milesimas = qRound64(v * 1000);
    const bool negativo = milesimas < 0;
    if (negativo) milesimas = -milesimas;
    int fraccion = int(milesimas % 1000);
    if (fraccion != 0) {
        int cifras = 3;
        while (fraccion % 10 == 0) {
            fraccion /= 10;
            --cifras;
        }
        for (; cifras > 0; --cifras, fraccion /= 10) *--p = char('0' + fraccion % 10);
        *--p = '.';
    }
    qint64 entero = milesimas / 1000;
    do {
        *--p = char('0' + entero % 10);
        entero /= 10;
    } while (entero > 0);
    if (negativo) *--p = '-';
    out.append(p, int(buf + sizeof buf - p));
}

const char kHex[] = "0123456789ABCDEF";

// The low 16 bits as four capital hexadecimal digits: 0x41 gives "0041".
void hex4(QByteArray& out, quint32 v) {
    out += kHex[(v >> 12) & 15];
    out += kHex[(v >> 8) & 15];
    out += kHex[(v >> 4) & 15];
    out += kHex[v & 15];
}

// A read past the end gives 0, so a missing or short table reads as zeros.
quint16 u16(const QByteArray& b, int at) {
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}
quint32 u32(const QByteArray& b, int at) {
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

// The tables of a TrueType face that a PDF reader may use, in the order of
// their tags.
const char* const kTablas[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                               "hmtx", "loca", "maxp", "name", "post", "prep"};

// The TrueType table checksum: the sum of the table's big-endian 32-bit words, the last one padded
// with zero bytes, wrapping modulo 2^32.
quint32 sumaDe(const QByteArray& t) {
    quint32 s = 0;
    for (int i = 0; i < t.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | quint8(i + k < t.size() ? t[i + k] : 0);
        s += v;
    }
    return s;
}

// The face as a font file holding only the glyphs in `usados` (with the
// glyphs they are made of); the others keep their numbers with no outline.
QByteArray subconjunto(const QRawFont& raw, const std::vector<bool>& usados) {
    const QByteArray head = raw.fontTable("head"), loca = raw.fontTable("loca"), glyf = raw.fontTable("glyf");
    // The number of glyphs, from the maxp table.
    const int cantidad = u16(raw.fontTable("maxp"), 4);
    const bool largo = u16(head, 50) != 0;  // indexToLocFormat
    // A glyph's byte offset in glyf: the long format stores offsets as 32-bit bytes, the short one
    // as 16-bit halves, hence the doubling.
    auto desde = [&](int g) { return largo ? int(u32(loca, 4 * g)) : 2 * int(u16(loca, 2 * g)); };
    std::vector<bool> guardar(size_t(cantidad), false);
    std::vector<int> pendientes;
    // Glyph 0 is always kept, with every glyph marked in `usados` that the face has.
    for (int g = 0; g < cantidad; ++g)
        if (g == 0 || (size_t(g) < usados.size() && usados[size_t(g)])) pendientes.push_back(g);
    while (!pendientes.empty()) {
        const int g = pendientes.back();
        pendientes.pop_back();
        // guardar also marks glyphs already visited, so a part shared by several composites, or a
        // composite naming itself, is taken once; part numbers out of range are skipped.
        if (g < 0 || g >= cantidad || guardar[size_t(g)]) continue;
        guardar[size_t(g)] = true;
        const int a = desde(g), b = desde(g + 1);
        // Under 10 bytes there is no glyph header; a non-negative contour count marks a simple
        // glyph, a negative one a composite.
        if (b - a < 10 || qint16(u16(glyf, a)) >= 0) continue;
        // A composite glyph: its parts go along.
        for (int p = a + 10; p + 4 <= b;) {
            const quint16 banderas = u16(glyf, p);
            pendientes.push_back(u16(glyf, p + 2));
            p += 4 + ((banderas & 0x1) ? 4 : 2);
            if (banderas & 0x8) p += 2;
            else if (banderas & 0x40) p += 4;
            else if (banderas & 0x80) p += 8;
            if (!(banderas & 0x20)) break;
        }
    }
    QByteArray nuevoGlyf, nuevaLoca;
    // Offsets are written in the face's own format; padding each glyph to 4 or 2 bytes keeps the
    // short format's halved offsets exact.
    auto anotar = [&](int v) {
        char b[4];
        if (largo) {
            qToBigEndian<quint32>(quint32(v), b);
            nuevaLoca.append(b, 4);
        } else {
            qToBigEndian<quint16>(quint16(v / 2), b);
            nuevaLoca.append(b, 2);
        }
    };
    // Every glyph keeps a location entry, a dropped one with zero length, so glyph numbers stay
    // those of the face.
    for (int g = 0; g < cantidad; ++g) {
        anotar(nuevoGlyf.size());
        if (guardar[size_t(g)]) nuevoGlyf += glyf.mid(desde(g), desde(g + 1) - desde(g));
        while (nuevoGlyf.size() % (largo ? 4 : 2)) nuevoGlyf += '\0';
    }
    // The closing entry marks where the last glyph ends: loca holds one entry more than there are
    // glyphs.
    anotar(nuevoGlyf.size());

    QVector<QPair<QByteArray, QByteArray>> tablas;
    for (const char* t : kTablas) {
        QByteArray datos = t == QByteArray("glyf") ? nuevoGlyf : t == QByteArray("loca") ? nuevaLoca : raw.fontTable(t);
        if (datos.isEmpty()) continue;
        // The checksum adjustment in head, bytes 8 to 11, is set to zero.
        if (t == QByteArray("head") && datos.size() >= 12) std::fill(datos.begin() + 8, datos.begin() + 12, '\0');
        tablas.append({QByteArray(t), datos});
    }
    // The directory's search fields from the largest power of two not above the table count: 12
    // tables give 8, exponent 3, search range 128 and range shift 64.
    const int n = tablas.size();
    int potencia = 1, exponente = 0;
    while (potencia * 2 <= n) {
        potencia *= 2;
        ++exponente;
    }
    QByteArray out;
    auto u16a = [&](quint16 v) {
        char b[2];
        qToBigEndian<quint16>(v, b);
        out.append(b, 2);
    };
    auto u32a = [&](quint32 v) {
        char b[4];
        qToBigEndian<quint32>(v, b);
        out.append(b, 4);
    };
    u32a(0x00010000);
    u16a(quint16(n));
    u16a(quint16(potencia * 16));
    u16a(quint16(exponente));
    u16a(quint16(n * 16 - potencia * 16));
    // Table data starts after the 12-byte header and a 16-byte record per table; each offset
    // advances by the table's length rounded up to 4, matching the padding written below.
    int lugar = 12 + 16 * n;
    for (const auto& t : tablas) {
        out += t.first;
        u32a(sumaDe(t.second));
        u32a(quint32(lugar));
        u32a(quint32(t.second.size()));
        lugar += (t.second.size() + 3) / 4 * 4;
    }
    for (const auto& t : tablas) {
        out += t.second;
        while (out.size() % 4) out += '\0';
    }
    return out;
}

// qCompress puts a 4-byte length first; what remains is the zlib stream that FlateDecode reads.
QByteArray comprimido(const QByteArray& datos) {
    // qCompress puts the length before the zlib stream the PDF reads.
    return qCompress(datos, 1).mid(4);
}

}  // namespace

EscritorPdf::EscritorPdf(QPrinter* printer, const QString& archivo) : archivo_(archivo) {
    const QPageLayout diseno = printer->pageLayout();
    const int resolucion = printer->resolution();
    const QRectF papel = diseno.fullRectPoints();
    anchoPapel_ = papel.width();
    altoPapel_ = papel.height();
    // As the printer lays its page: the printable area's corner at its margins,
    // whole device pixels from the paper's.
    const QRect area = diseno.paintRectPixels(resolucion);
    // Device pixels become points: scaled by 72 over the resolution, y flipped and moved by the
    // paper's height, then shifted by the printable area's corner. At 600 dpi a pixel is 0.12
    // points.
    const double s = 72.0 / resolucion;
    pagina_ = QTransform(s, 0, 0, -s, 0, altoPapel_).translate(area.left(), area.top());
    // When the file cannot be opened nothing is begun, and terminar then returns false.
    if (!archivo_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    empezar();
}

// A face is usable only with the outline tables and glyph count that subconjunto reads.
bool EscritorPdf::embebible(const QRawFont& raw) {
    return raw.isValid() && !raw.fontTable("glyf").isEmpty() && !raw.fontTable("loca").isEmpty() &&
           !raw.fontTable("head").isEmpty() && u16(raw.fontTable("maxp"), 4) > 0;
}

void EscritorPdf::empezar() {
    posicion_ = 0;
    // Object 0 is the free entry; from here an object's number is its index in desplazamientos_.
    desplazamientos_.assign(1, 0);
    paginas_.clear();
    escribir(QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // Catalog, page tree and resources are numbered first, so pages can refer to them before they
    // are written.
    raiz_ = reservar();
    arbol_ = reservar();
    recursos_ = reservar();
    // A file begun again keeps its faces' numbers; their glyphs are counted anew.
    for (Cara& c : caras_) {
        c.objeto = reservar();
        c.usados.clear();
    }
    contenido_.clear();
    contenido_.reserve(1 << 16);  // a page's worth, kept from page to page
    abrirPagina();
}

void EscritorPdf::abrirPagina() {
    // Each page opens with a saved state, the device-to-paper transform and the graphics state;
    // actual_ at -1 means no text object is open.
    contenido_.resize(0);
    actual_ = -1;
    const QTransform& m = pagina_;
    contenido_ += "q ";
    for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()}) {
        numero(contenido_, v);
        contenido_ += ' ';
    }
    contenido_ += "cm /GSa gs\n";
}

// A number is handed out before its object is written; its offset stays 0 until objeto or flujo
// records it.
int EscritorPdf::reservar() {
    desplazamientos_.push_back(0);
    return int(desplazamientos_.size()) - 1;
}

// After a short write ok_ stays false and nothing more reaches the file, while posicion_ keeps
// counting.
void EscritorPdf::escribir(const QByteArray& b) {
    if (!ok_) return;
    if (archivo_.write(b) != b.size()) ok_ = false;
    posicion_ += b.size();
}

void EscritorPdf::objeto(int n, const QByteArray& cuerpo) {
    desplazamientos_[size_t(n)] = posicion_;
    escribir(QByteArray::number(n) + " 0 obj\n" + cuerpo + "\nendobj\n");
}

void EscritorPdf::flujo(int n, const QByteArray& diccionario, const QByteArray& datos, bool comprimir) {
    const QByteArray cuerpo = comprimir ? comprimido(datos) : datos;
    desplazamientos_[size_t(n)] = posicion_;
    escribir(QByteArray::number(n) + " 0 obj\n<< " + diccionario + (comprimir ? " /Filter /FlateDecode" : "") +
             " /Length " + QByteArray::number(cuerpo.size()) + " >>\nstream\n");
    escribir(cuerpo);
    escribir("\nendstream\nendobj\n");
}

int EscritorPdf::cara(const QRawFont& raw) {
    // Faces with the same family, style and weight share one entry; the index returned is the
    // number in the font's resource name /F<index>.
    const QString clave = raw.familyName() + '/' + raw.styleName() + '/' + QString::number(raw.weight());
    for (size_t i = 0; i < caras_.size(); ++i)
        if (caras_[i].clave == clave) return int(i);
    Cara c;
    c.raw = raw;
    c.clave = clave;
    c.objeto = reservar();
    caras_.push_back(c);
    return int(caras_.size()) - 1;
}

void EscritorPdf::texto(int i, double pixeles, double avance, int estiramiento, double x, double y,
                        const QString& t) {
    // Empty text, an unknown face or a text with no glyphs adds nothing.
    if (t.isEmpty() || i < 0 || size_t(i) >= caras_.size()) return;
    Cara& c = caras_[size_t(i)];
    const QVector<quint32> glifos = c.raw.glyphIndexesForString(t);
    if (glifos.isEmpty()) return;
    // The glyphs' width in the font's thousandths, as the file declares it; the
    // character spacing makes up the rest of the grid's advance.
    const double unidades = 600;
    const double escala = estiramiento > 0 ? estiramiento / 100.0 : 1.0;
    // Every glyph is declared 600 thousandths wide and horizontal scaling also scales the spacing,
    // so the spacing is the grid advance unscaled minus the glyph width. At 10 pixels and an
    // advance of 7: 7 minus 6 gives 1; at 50% stretch, 14 minus 6 gives 8, and (6 + 8) x 0.5 is 7
    // again.
    const double espaciado = avance / escala - unidades / 1000.0 * pixeles;
    if (actual_ < 0) contenido_ += "BT\n";
    // Font, spacing and scaling are written only when they change, or when a new text object
    // begins.
    if (actual_ != i || tamano_ != pixeles) {
        contenido_ += "/F";
        contenido_ += QByteArray::number(i);
        contenido_ += ' ';
        numero(contenido_, pixeles);
        contenido_ += " Tf\n";
    }
    if (actual_ < 0 || espaciado_ != espaciado) {
        numero(contenido_, espaciado);
        contenido_ += " Tc\n";
    }
    const int tz = qRound(escala * 100);
    if (actual_ < 0 || escala_ != tz) {
        contenido_ += QByteArray::number(tz);
        contenido_ += " Tz\n";
    }
    actual_ = i;
    tamano_ = pixeles;
    espaciado_ = espaciado;
    escala_ = tz;
    // The text matrix flips y back against the page's flipped transform, so glyphs stand upright
    // with their baseline at (x, y).
    contenido_ += "1 0 0 -1 ";
    numero(contenido_, x);
    contenido_ += ' ';
    numero(contenido_, y);
    contenido_ += " Tm (";
    // Two bytes a glyph, in a literal string: the bytes that would end or
    // escape it, or a reader would take for a line break, escaped.
    const int antes = contenido_.size();
    // Room for the worst case, both bytes of every glyph escaped; trimmed to what was used after.
    contenido_.resize(antes + 4 * glifos.size());
    char* p = contenido_.data() + antes;
    for (quint32 g : glifos) {
        for (const char b : {char(g >> 8), char(g & 0xFF)}) {
            if (b == '(' || b == ')' || b == '\\') {
                *p++ = '\\';
                *p++ = b;
            } else if (b == '\r') {
                *p++ = '\\';
                *p++ = 'r';
            } else {
                *p++ = b;
            }
        }
    }
    contenido_.resize(int(p - contenido_.constData()));
    // One glyph per character, a surrogate pair being one.
    int k = 0;
    for (quint32 g : glifos) {
        const int largo = k + 1 < t.size() && t[k].isHighSurrogate() && t[k + 1].isLowSurrogate() ? 2 : 1;
        if (size_t(g) >= c.usados.size()) c.usados.resize(size_t(g) + 1);
        QString& de = c.usados[size_t(g)];
        if (de.isNull() && k < t.size()) de = t.mid(k, largo);
        k += largo;
    }
    contenido_ += ") Tj\n";
}

void EscritorPdf::linea(double x, double y, double x2, double y2) {
    // A rule ends any open text object, so the next text writes its font, spacing and scaling
    // again.
    if (actual_ >= 0) contenido_ += "ET\n";
    actual_ = -1;
    // A hairline as the painter's default pen outlines it on a printer: a
    // tenth of a pixel wide, filled, its ends squared off past both points.
    const double largo = std::hypot(x2 - x, y2 - y);
    // d runs 0.05 along the line (across it for a zero-length one) and n as far across it; the
    // nine points close a rectangle 0.1 wide reaching 0.05 past both ends.
    const double dx = largo > 0 ? (x2 - x) / largo * 0.05 : 0.05, dy = largo > 0 ? (y2 - y) / largo * 0.05 : 0;
    const double nx = dy, ny = -dx;  // across the line
    const double puntos[9][2] = {{x + nx, y + ny},           {x2 + nx, y2 + ny},           {x2 + dx + nx, y2 + dy + ny},
                                 {x2 + dx - nx, y2 + dy - ny}, {x2 - nx, y2 - ny},           {x - nx, y - ny},
                                 {x - dx - nx, y - dy - ny},   {x - dx + nx, y - dy + ny},   {x + nx, y + ny}};
    for (int i = 0; i < 9; ++i) {
        numero(contenido_, puntos[i][0]);
        contenido_ += ' ';
        numero(contenido_, puntos[i][1]);
        contenido_ += i == 0 ? " m " : " l ";
    }
    contenido_ += "h f\n";
}

void EscritorPdf::cerrarPagina() {
    if (actual_ >= 0) contenido_ += "ET\n";
    contenido_ += "Q\n";
    const int datos = reservar();
    // The content is compressed; every page points to the one shared resources object and has the
    // paper's size in points as its media box.
    flujo(datos, QByteArray(), contenido_, true);
    const int pagina = reservar();
    QByteArray d = "<< /Type /Page /Parent " + QByteArray::number(arbol_) + " 0 R /MediaBox [0 0 ";
    numero(d, anchoPapel_);
    d += ' ';
    numero(d, altoPapel_);
    d += "] /Resources " + QByteArray::number(recursos_) + " 0 R /Contents " + QByteArray::number(datos) + " 0 R >>";
    objeto(pagina, d);
    paginas_.append(pagina);
}

void EscritorPdf::nuevaPagina() {
    cerrarPagina();
    abrirPagina();
}

void EscritorPdf::rehacer() {
    if (!archivo_.isOpen()) return;
    // A failed seek or truncation leaves ok_ false, so nothing more is written to the file.
    ok_ = archivo_.seek(0) && archivo_.resize(0);
    empezar();
}

void EscritorPdf::escribirCara(const Cara& c) {
    // A face's four objects are numbered as it is written, after every page.
    const int descendiente = reservar(), descriptor = reservar(), programa = reservar(), unicode = reservar();
    // A name of letters and digits, whatever the family calls itself.
    QByteArray nombre;
    for (QChar ch : c.raw.familyName())
        if (ch.unicode() < 128 && ch.isLetterOrNumber()) nombre += char(ch.unicode());
    if (c.raw.weight() >= QFont::Bold) nombre += "-Bold";
    // A subset's name begins with six capitals of its own.
    QByteArray etiqueta = "NUMERA";
    // The last two letters come from the face's object number: object 30 gives 'B' then 'E', so
    // faces numbered differently get different tags.
    etiqueta[5] = char('A' + (c.objeto % 26));
    etiqueta[4] = char('A' + (c.objeto / 26 % 26));
    nombre = etiqueta + '+' + nombre;

    std::vector<bool> usados(c.usados.size(), false);
    QByteArray anchos = "[";
    QVector<QPair<quint32, QString>> mapa;
    // Only glyphs texto recorded are kept in the subset, each declared 600 wide and mapped back to
    // its text.
    for (size_t g = 0; g < c.usados.size(); ++g) {
        if (c.usados[g].isNull()) continue;
        usados[g] = true;
        anchos += QByteArray::number(quint64(g)) + " [600] ";
        mapa.append({quint32(g), c.usados[g]});
    }
    anchos += "]";
    objeto(c.objeto, "<< /Type /Font /Subtype /Type0 /BaseFont /" + nombre +
                         " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(descendiente) +
                         " 0 R] /ToUnicode " + QByteArray::number(unicode) + " 0 R >>");
    objeto(descendiente, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + nombre +
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                             " /FontDescriptor " +
                             QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /DW 600 /W " + anchos +
                             " >>");
    const QByteArray head = c.raw.fontTable("head");
    // Units per em and the bounding box from head, signed and scaled to thousandths: with 2048
    // units, an xMin of -1024 becomes -500.
    const double porEm = std::max(1, int(u16(head, 18)));
    auto mil = [&](int v) { return QByteArray::number(qRound(v * 1000.0 / porEm)); };
    const QByteArray caja = mil(qint16(u16(head, 36))) + ' ' + mil(qint16(u16(head, 38))) + ' ' +
                            mil(qint16(u16(head, 40))) + ' ' + mil(qint16(u16(head, 42)));
    // Ascent, descent and cap height are in pixels at the face's size; dividing by that size gives
    // thousandths of the em.
    const double px = std::max(1.0, c.raw.pixelSize());
    objeto(descriptor, "<< /Type /FontDescriptor /FontName /" + nombre + " /Flags 5 /FontBBox [" + caja +
                           "] /ItalicAngle 0 /Ascent " + QByteArray::number(qRound(c.raw.ascent() / px * 1000)) +
                           " /Descent " + QByteArray::number(-qRound(c.raw.descent() / px * 1000)) +
                           " /CapHeight " + QByteArray::number(qRound(c.raw.capHeight() / px * 1000)) +
                           " /StemV 80 /FontFile2 " + QByteArray::number(programa) + " 0 R >>");
    const QByteArray archivo = subconjunto(c.raw, usados);
    // Length1 carries the uncompressed length of the font program.
    flujo(programa, "/Length1 " + QByteArray::number(archivo.size()), archivo, true);

    QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // The mappings go in blocks of at most 100 entries: 250 glyphs give blocks of 100, 100 and 50.
    for (int i = 0; i < mapa.size(); i += 100) {
        const int n = std::min(100, int(mapa.size()) - i);
        cmap += QByteArray::number(n) + " beginbfchar\n";
        for (int k = i; k < i + n; ++k) {
            cmap += '<';
            hex4(cmap, mapa[k].first);
            cmap += "> <";
            // The text is written as UTF-16 units, so a surrogate pair gives eight hexadecimal
            // digits.
            for (QChar ch : mapa[k].second) hex4(cmap, ch.unicode());
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    flujo(unicode, QByteArray(), cmap, true);
}

bool EscritorPdf::terminar() {
    if (!archivo_.isOpen()) return false;
    // The page begun last is always closed, so the file has at least one page.
    cerrarPagina();
    QByteArray fuentes;
    for (size_t i = 0; i < caras_.size(); ++i) {
        escribirCara(caras_[i]);
        fuentes += "/F" + QByteArray::number(quint64(i)) + ' ' + QByteArray::number(caras_[i].objeto) + " 0 R ";
    }
    // Stroke adjustment on, as the painter's own PDFs ask of a viewer: the
    // hairlines keep a viewer's thinnest line at any zoom.
    const int estado = reservar();
    objeto(estado, "<< /Type /ExtGState /SA true /SM 0.02 /ca 1.0 /CA 1.0 /AIS false /SMask /None >>");
    objeto(recursos_, "<< /Font << " + fuentes + ">> /ExtGState << /GSa " + QByteArray::number(estado) + " 0 R >> >>");
    QByteArray hijos;
    for (int p : paginas_) hijos += QByteArray::number(p) + " 0 R ";
    // The page tree lists the pages in the order they were closed.
    objeto(arbol_, "<< /Type /Pages /Kids [" + hijos + "] /Count " + QByteArray::number(paginas_.size()) + " >>");
    objeto(raiz_, "<< /Type /Catalog /Pages " + QByteArray::number(arbol_) + " 0 R >>");
    const int info = reservar();
    objeto(info, "<< /CreationDate (D:" +
                     QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z) >>");
    const qint64 indice = posicion_;
    // The table starts with the free entry 0; each later offset is padded to ten digits, and
    // startxref points at this table's own offset.
    QByteArray x = "xref\n0 " + QByteArray::number(quint64(desplazamientos_.size())) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < desplazamientos_.size(); ++n) {
        x += QByteArray::number(desplazamientos_[n]).rightJustified(10, '0');
        x += " 00000 n \n";
    }
    x += "trailer\n<< /Size " + QByteArray::number(quint64(desplazamientos_.size())) + " /Root " +
         QByteArray::number(raiz_) + " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(indice) + "\n%%EOF\n";
    escribir(x);
    const bool escrito = ok_ && archivo_.flush();
    archivo_.close();
    // False if any write, the flush or the close failed.
    return escrito && archivo_.error() == QFileDevice::NoError;
}

void EscritorPdf::descartar() {
    // The file is closed as far as it was written, without its fonts, page tree or cross-reference
    // table.
    if (archivo_.isOpen()) archivo_.close();
}

}  // namespace informes
