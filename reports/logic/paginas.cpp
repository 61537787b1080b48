/*
 * Lays out the printed chart of accounts, journal book, ledger and balance as strokes through
 * trazar, and collects them into a Documento. The chart, journal and ledger share Flujo's page
 * flow, while the balance keeps its own line counter. envolver wraps detail text into lines of a
 * given number of characters. Recoleccion lets trazar draw straight into the document after its
 * first try, clearing strokes from a try that still ran too wide. The paginar functions join these
 * pieces for listings already in memory.
 */
#include "paginas.h"

#include "centavos.h"
#include "lienzo.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace informes {

// Gives the texts of one page in the order they were drawn; rules are left out.
QStringList Documento::textosDePagina(int pagina) const {
    QStringList out;
    for (const Trazo& t : trazos)
        if (t.pagina == pagina && !t.esLinea) out << t.texto;
    return out;
}

// The widest reach of any stroke, or 0 for a document with none.
int Documento::derecha() const {
    int r = 0;
    for (const Trazo& t : trazos) r = std::max(r, t.derecha);
    return r;
}

namespace {

// Collects strokes into a Documento. A stroke carries its own page number, so nuevaPagina has
// nothing to record. Because rehacer clears the strokes, trazar can draw each later try straight
// into the document and keep only the last.
class Recoleccion : public Salida {
public:
    explicit Recoleccion(Documento& d) : d_(d) {}
    void trazo(const Trazo& t) override { d_.trazos << t; }
    void nuevaPagina() override {}
    bool rehacible() const override { return true; }
    void rehacer() override { d_.trazos.clear(); }

private:
    Documento& d_;
};

}  // namespace

// The document's page count and scale come from the final pass that trazar reports.
Documento documentoDe(const std::function<Trazado(Salida&)>& trazar) {
    Documento d;
    Recoleccion r(d);
    const Trazado t = trazar(r);
    d.paginas = t.paginas;
    d.escala = t.escala;
    return d;
}

namespace {

// The paragraphs of a text: split at "\r\n", "\n" and "\r".
QStringList parrafos(const QString& texto) {
    // "\r\n" counts as one break, so "a\r\nb\rc" gives "a", "b", "c". A trailing break gives an
    // empty last paragraph, so "a\n" gives "a" and "".
    QStringList out;
    int desde = 0;
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c != '\n' && c != '\r') continue;
        out << texto.mid(desde, i - desde);
        if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        desde = i + 1;
    }
    out << texto.mid(desde);
    return out;
}

}  // namespace

// A greedy wrap of each paragraph into lines of at most `ancho` characters, each trimmed. A word
// longer than a line is cut into pieces of exactly `ancho` characters.
QStringList envolver(const QString& texto, int ancho) {
    // Most details are one short line: it is the whole text, trimmed.
    if (texto.size() <= ancho && !texto.contains('\n') && !texto.contains('\r')) return {texto.trimmed()};
    QStringList out;
    for (const QString& p : parrafos(texto)) {
        QString linea;
        int i = 0;
        while (i < p.size()) {
            // the next word with the blanks after it
            int j = i;
            while (j < p.size() && p[j] != ' ') ++j;
            while (j < p.size() && p[j] == ' ') ++j;
            QString palabra = p.mid(i, j - i);
            i = j;
            // The line's size includes its trailing blank, so the blank before the word is
            // counted. With ancho 10, "uno dos tres cuatro" gives "uno dos" (8 + 4 > 10 before
            // "tres"), then "tres", then "cuatro".
            if (linea.size() + palabra.trimmed().size() > ancho && !linea.isEmpty()) {
                out << linea.trimmed();
                linea.clear();
            }
            // With ancho 5, "abcdefghijkl" gives the lines "abcde" and "fghij", and "kl" starts
            // the next line.
            while (palabra.trimmed().size() > ancho) {
                out << palabra.left(ancho);
                palabra = palabra.mid(ancho);
            }
            linea += palabra;
        }
        // A blank paragraph gives a line only when nothing has been written yet, so blank
        // paragraphs after the first line are dropped.
        if (!linea.trimmed().isEmpty() || out.isEmpty()) out << linea.trimmed();
    }
    while (out.size() > 1 && out.last().isEmpty()) out.removeLast();
    return out;
}

namespace {

// The common page flow of the chart, the journal book and the ledgers: body line
// n of a page at `primera + n·ls`, a new page with its heading when the next line
// would pass H − 50, and the page number drawn with the first line of a page.
class Flujo {
public:
    // The constructor draws the first page's heading at once, so a pass builds its Flujo before
    // drawing any row.
    Flujo(Lienzo& l, double primera, int ls, std::function<void()> encabezado,
          std::function<void(int)> numero)
        : l_(l), primera_(primera), ls_(ls), encabezado_(std::move(encabezado)), numero_(std::move(numero)) {
        encabezado_();
    }
    // Line n counts from the top of the current page; a page break sets it back to 0.
    double y() const { return primera_ + n_ * ls_; }
    // The page-break test, then the page number of a fresh page.
    double prueba() {
        if (y() > l_.H() - 50) {
            l_.nuevaPagina();
            encabezado_();
            n_ = 0;
            nueva_ = true;
        }
        // Page numbers are Flujo's own count from 1. Each is drawn at the first prueba on its
        // page. A null numero_ (the ledger) draws none.
        if (nueva_ && numero_) {
            numero_(contador_++);
            nueva_ = false;
        }
        return y();
    }
    // Moves down without testing for a page break; the next prueba does that before anything is
    // drawn.
    void avanzar(int lineas = 1) { n_ += lineas; }

private:
    Lienzo& l_;
    double primera_;
    int ls_;
    std::function<void()> encabezado_;
    std::function<void(int)> numero_;
    int n_ = 0;
    int contador_ = 1;
    bool nueva_ = true;
};

QString pagina(int n) { return QStringLiteral("Página %1").arg(n); }

}  // namespace

// The bold, stretched 12-point font sets the column unit and line spacing for every column; the
// body text is regular 12-point. Columns sit 20 and 65 average widths right of x0, and the body
// starts at 50 + 5·ls.
Trazado trazarPlan(const Filas<FilaPlan>& filas, const QString& cliente, const Hoja& h, const Metricas& m,
                   Salida& salida, const Avance& avance) {
    return trazar(h, m, salida, avance, [&](Lienzo& l) {
        const Fuente met = l.f(12, true, 99), cuerpo = l.f(12), titulo = l.f(16);
        const int cw = l.cw(met), ls = l.ls(met);
        const double x0 = 50;
        Flujo flujo(
            l, 50 + 5 * ls, ls,
            [&] {
                const QString plan = QStringLiteral("Listado del plan de cuentas");
                const QString columnas = QStringLiteral("Código Detalle Alias");
                // The title goes down just clear of a client's name that reaches
                // below its line (g, j, p, q, y), and the column headings just
                // clear of the title; each keeps its place otherwise.
                const double yPlan = std::max(50 + ls, l.debajo(50, cliente, titulo, plan, titulo));
                const double yc = std::max(50 + 3 * ls, l.debajo(yPlan, plan, titulo, columnas, cuerpo));
                l.centrado(50, cliente, titulo);
                l.centrado(yPlan, plan, titulo);
                l.texto(x0, yc, QStringLiteral("Código"), cuerpo);
                l.texto(x0 + 20 * cw, yc, QStringLiteral("Detalle"), cuerpo);
                l.texto(x0 + 65 * cw, yc, QStringLiteral("Alias"), cuerpo);
                // apartar moves the rule off the title's ink, the column headings' ink and the
                // tallest ink the first body line can have.
                const double regla = l.apartar(5 * ls, {l.tinta(yPlan, plan, titulo), l.tinta(yc, columnas, cuerpo),
                                                        l.tinta(50 + 5 * ls, Lienzo::alta(), cuerpo)});
                l.linea(0, regla, l.W(), regla);
            },
            [&](int p) { l.texto(l.W() - 12 * cw, l.H() - ls, pagina(p), cuerpo); });
        filas([&](const FilaPlan& f) {
            const double y = flujo.prueba();
            l.texto(x0, y, f.codigo, cuerpo);
            // Two blanks of indent per level past the first: level 3 indents four, and levels 0
            // and 1 do not indent.
            l.texto(x0 + 20 * cw, y, QString(std::max(0, (f.nivel - 1) * 2), ' ') + f.detalle.trimmed(), cuerpo);
            l.texto(x0 + 65 * cw, y, QString::number(f.alias).rightJustified(3), cuerpo);
            flujo.avanzar();
            // The row's answer is l.fila(), which is false once the Avance has asked to stop.
            return l.fila();
        });
    });
}

// Everything hangs from the paper's margin y0. The heading lines step by the 16-point spacing, and
// the body starts at y0 + 8·ls.
Trazado trazarLibro(const Filas<AsientoLibro>& asientos, const QString& rango, const QString& cliente, const Hoja& h,
                    const Metricas& m, Salida& salida, const Avance& avance, const CabecerasLibro* cabeceras) {
    return trazar(h, m, salida, avance, [&](Lienzo& l) {
        const Fuente met = l.f(8, true, 99), cuerpo = l.f(8), negrita = l.f(8, true), t16 = l.f(16), t12 = l.f(12);
        const int cw = l.cw(met), ls = l.ls(met), ls16 = l.ls(t16);
        const double y0 = h.margenPapel;
        Flujo flujo(
            l, y0 + 8 * ls, ls,
            [&] {
                l.centrado(y0 + ls16, cliente, t16);
                l.centrado(y0 + 2 * ls16, QStringLiteral("Libro diario"), t16);
                const QStringList columnas = {"Cuenta", "Nombre", "Detalle", "Debe", "Haber"};
                const QString todas = columnas.join(' ');
                // One line's spacing separates the column headings from the first
                // body line: the rule between them keeps clear of that line's
                // tallest ink, and the headings rise just clear of the rule where
                // the spacing cannot hold both; the range line in turn rises
                // just clear of the headings. Each keeps its place otherwise.
                const int c = l.claro();
                const double cuerpoArriba =
                    y0 + 8 * ls - std::max(l.sobre(cuerpo, Lienzo::alta()), l.sobre(negrita, Lienzo::alta()));
                // With y0 0, ls 12, a tallest body ink of 10 and claro 3: the body's top is at 96
                // − 10 = 86, the rule at min(88, 83) = 83, and the headings at min(84, 83 − 3 −
                // their depth).
                const double regla = std::floor(std::min(y0 + 7 * ls + ls / 3.0, cuerpoArriba - c));
                const double yc = std::min(y0 + 7 * ls, regla - c - l.bajo(cuerpo, todas));
                const double yRango = std::min(y0 + 3 * ls16, yc - l.sobre(cuerpo, todas) - l.bajo(t12, rango) - c);
                l.centrado(yRango, rango, t12);
                // Column starts in units of the stretched bold font's average width.
                const int x[] = {3, 22, 60, 103, 118};
                for (int i = 0; i < columnas.size(); ++i) l.texto(x[i] * cw, yc, columnas[i], cuerpo);
                l.linea(0, regla, l.W(), regla);
            },
            [&](int p) { l.texto(l.W() - 12 * cw, l.H() - ls, pagina(p), cuerpo); });
        // A line writes its code, its account's name, up to 30 characters of its
        // detail and a 14-character amount, each at its column; when none of them
        // can reach past the rule under the amounts, which every entry draws, a
        // pass that only measures need not read the lines.
        const auto lineasDentro = [&] {
            // 125 widths is the right end of the rule under each entry's amounts. An unknown
            // account length (0 or less) falls back to reading the lines.
            const int regla = int(125 * cw);
            return cabeceras->largoCuenta > 0 && int(3 * cw) + l.ancho(cuerpo, cabeceras->largoCuenta) <= regla &&
                   int(22 * cw) + l.ancho(cuerpo, cabeceras->largoNombre) <= regla &&
                   int(60 * cw) + l.ancho(cuerpo, 30) <= regla && int(91 * cw) + l.ancho(cuerpo, 14) <= regla &&
                   int(109 * cw) + l.ancho(cuerpo, 14) <= regla;
        };
        // Only a pass that only measures may skip the lines, and only when cabeceras is given with
        // its own entry source. cabeceras is tested before lineasDentro reads through it.
        const bool sinLineas = l.mide() && cabeceras && cabeceras->asientos && lineasDentro();
        (sinLineas ? cabeceras->asientos : asientos)([&](const AsientoLibro& a) {
            double y = flujo.prueba();
            l.texto(1 * cw, y, QStringLiteral("Asiento Nro.: %1").arg(a.numero), negrita);
            l.texto(40 * cw, y, QStringLiteral("Fecha: ") + fechaCorta(a.fecha), negrita);
            l.texto(70 * cw, y, QStringLiteral("Descripción: ") + a.detalle, negrita);
            // The baseline of the entry's last drawn line; it starts at the entry's heading, so an
            // entry with no lines puts its rule under that heading.
            double ultima = y;
            flujo.avanzar();
            for (const LineaLibro& ln : a.lineas) {
                y = flujo.prueba();
                l.texto(3 * cw, y, ln.cuenta, cuerpo);
                l.texto(22 * cw, y, ln.nombre, cuerpo);
                const QStringList det = envolver(ln.detalle, 30);
                l.texto(60 * cw, y, det.value(0), cuerpo);
                // A zero amount prints in the debe column.
                if (ln.importe >= Centavos()) l.texto(91 * cw, y, importeEnCampo(ln.importe, 14), cuerpo);
                else l.texto(109 * cw, y, importeEnCampo(-ln.importe, 14), cuerpo);
                // Continuation lines and the totals are tested too: nothing runs
                // into the bottom margin.
                for (int i = 1; i < det.size(); ++i) {
                    flujo.avanzar();
                    l.texto(60 * cw, flujo.prueba(), det[i], cuerpo);
                }
                ultima = flujo.y();
                flujo.avanzar();
            }
            // The page before the totals' break test, so a break between the last line and the
            // totals can be seen.
            const int paginaUltima = l.pagina();
            y = flujo.prueba();
            // The rule under the amounts, midway between them and the totals
            // (or where the amounts would be, when the totals start a page).
            const double arriba = l.pagina() == paginaUltima ? ultima : y - ls;
            l.regla(91 * cw, l.entre(arriba, Lienzo::cifras(), cuerpo, y, Lienzo::cifras(), cuerpo), 125 * cw);
            l.texto(91 * cw, y, importeEnCampo(a.debe, 14), cuerpo);
            l.texto(109 * cw, y, importeEnCampo(a.haber, 14), cuerpo);
            // Two lines down: one blank line separates entries.
            flujo.avanzar(2);
            return l.fila();
        });
    });
}

// No page numbers are drawn (numero is null). Body lines use the same 8-point fonts and column
// unit as the journal.
Trazado trazarMayor(const Filas<CuentaMayor>& cuentas, bool porMes, const QString& cliente, const Hoja& h,
                    const Metricas& m, Salida& salida, const Avance& avance) {
    return trazar(h, m, salida, avance, [&](Lienzo& l) {
        const Fuente met = l.f(8, true, 99), cuerpo = l.f(8), negrita = l.f(8, true), t16 = l.f(16);
        const int cw = l.cw(met), ls = l.ls(met);
        Flujo flujo(
            l, 50 + 5 * ls, ls,
            [&] {
                const QString titulo = QStringLiteral("Mayor");
                // The title goes down just clear of a client's name that reaches
                // below its line (g, j, p, q, y); the rule under the title goes
                // just below it where it would come near its glyphs, and the
                // column headings go down just clear of the title and of a rule
                // above them; each keeps its place otherwise.
                const int c = l.claro();
                const int yTitulo = std::max(50 + ls + 5, l.debajo(50, cliente, t16, titulo, t16));
                l.centrado(50, cliente, t16);
                l.centrado(yTitulo, titulo, t16);
                const auto tinta = l.tinta(yTitulo, titulo, t16);
                double regla = 5 * ls + ls / 2.0;
                // The rule moves just below the title's ink only when it falls within claro() of
                // that ink.
                if (regla > tinta.first - c && regla < tinta.second + c) regla = std::ceil(tinta.second + c);
                const QString columnas = QStringLiteral("Fecha Asiento Detalle Debe Haber Saldo");
                double yc = std::max(50 + 3 * ls, l.debajo(yTitulo, titulo, t16, columnas, cuerpo));
                // The headings drop below the rule only when the rule lies above them.
                if (regla < yc) yc = std::max(yc, regla + c + l.sobre(cuerpo, columnas));
                l.texto(3 * cw, yc, QStringLiteral("Fecha"), cuerpo);
                l.texto(15 * cw, yc, QStringLiteral("Asiento"), cuerpo);
                l.texto(35 * cw, yc, QStringLiteral("Detalle"), cuerpo);
                l.texto(80 * cw, yc, QStringLiteral("Debe"), cuerpo);
                l.texto(97 * cw, yc, QStringLiteral("Haber"), cuerpo);
                l.texto(115 * cw, yc, QStringLiteral("Saldo"), cuerpo);
                l.linea(0, regla, l.W(), regla);
            },
            nullptr);
        cuentas([&](const CuentaMayor& c) {
            double y = flujo.prueba();
            l.texto(1 * cw, y, QStringLiteral("Cuenta Nro.: ") + c.codigo, negrita);
            l.texto(40 * cw, y, QStringLiteral("Nombre: ") + c.detalle.trimmed(), negrita);
            if (porMes) {
                const QString n = c.saldoInicial.impreso();
                // The label "Saldo inicial: " has 15 characters, so the figure always ends at
                // column 117. For "1500.00" the label starts at 95 and the figure spans 110 to
                // 117.
                l.texto((102 - n.size()) * cw, y, QStringLiteral("Saldo inicial: ") + n, negrita);
            }
            flujo.avanzar();
            for (const LineaMayor& ln : c.lineas) {
                y = flujo.prueba();
                l.texto(3 * cw, y, fechaCorta(ln.fecha), cuerpo);
                l.texto(15 * cw, y, QString::number(ln.numero), cuerpo);
                // Only the first 40-character line of the detail is printed.
                l.texto(22 * cw, y, envolver(ln.detalle, 40).value(0), cuerpo);
                // A zero amount goes to the haber column.
                if (ln.importe > Centavos()) l.texto(68 * cw, y, importeEnCampo(ln.importe, 15), cuerpo);
                else l.texto(86 * cw, y, importeEnCampo(-ln.importe, 15), cuerpo);
                l.texto(104 * cw, y, importeEnCampo(ln.saldo, 15), cuerpo);
                flujo.avanzar();
            }
            // One blank line, then the account's totals, then three lines down to the next
            // account.
            flujo.avanzar();
            y = flujo.y();
            l.texto(3 * cw, y, QStringLiteral("Movimientos listados"), cuerpo);
            l.texto(68 * cw, y, importeEnCampo(c.debe, 15), cuerpo);
            l.texto(86 * cw, y, importeEnCampo(c.haber, 15), cuerpo);
            flujo.avanzar(3);
            return l.fila();
        });
    });
}

// The balance keeps its own page loop rather than a Flujo. It uses 7-point text with the month's
// columns and 9-point without, and column positions spread the paper left over beyond 100 average
// widths.
Trazado trazarBalance(const Balance& b, bool conMes, const QString& cliente, const Hoja& h, const Metricas& m,
                      Salida& salida, const Avance& avance) {
    return trazar(h, m, salida, avance, [&](Lienzo& l) {
        const double pts = conMes ? 7 : 9;
        const Fuente regular = l.f(pts, false, 99), negrita = l.f(pts, true, 99), titulo = l.f(12, false, 99);
        const int cw = l.cw(regular), ls = l.ls(regular);
        const double W = l.W();
        double c1, c2, c3, c4, c5, c6 = 0, c7 = 0, c8 = 0;
        if (conMes) {
            // With W 1100 and cw 5: g is 60, c1 10, c2 75, c3 225, c4 360, and so on in steps of
            // 135. Then c2 moves to 95.
            const double g = (W - 100 * cw) / 10;
            c1 = 2 * cw;
            c2 = c1 + 13 * cw;
            c3 = c2 + 30 * cw;
            c4 = c3 + 15 * cw + g;
            c5 = c4 + 15 * cw + g;
            c6 = c5 + 15 * cw + g;
            c7 = c6 + 15 * cw + g;
            c8 = c7 + 15 * cw + g;
            // c2 moves right only after c3 is computed from it, so the name column shifts without
            // moving the amounts.
            c2 += 4 * cw;
        } else {
            const double g = (W - 100 * cw) / 7;
            c1 = g;
            c2 = c1 + 15 * cw + g;
            c3 = c2 + 40 * cw + 2 * g;
            c4 = c3 + 15 * cw + g;
            c5 = c4 + 15 * cw + g;
            c2 += 8 * cw;
        }
        // Row n of a page has its baseline at 50 + n·ls, with rows 0 to 6 taken by the heading.
        auto yLinea = [&](int n) { return 50.0 + n * ls; };
        auto encabezado = [&] {
            l.centrado(yLinea(0), QStringLiteral("Balance de sumas y saldos"), titulo);
            l.centrado(yLinea(2), cliente, titulo);
            const QString mes = QStringLiteral("TOTALES DEL MES (%1 %2)").arg(b.nombreMes, b.anioTexto),
                          anio = QStringLiteral("TOTALES DEL EJERCICIO");
            const QString totales = conMes ? mes + ' ' + anio : anio;
            const QString columnas = QStringLiteral("Cuenta Denominación Debe Haber Saldo");
            // The totals' line rises just clear of the column headings where
            // their glyphs would come closer, and keeps its place otherwise.
            const double yc = yLinea(5);
            const double yt = std::min(yLinea(4), yc - l.sobre(negrita, columnas) - l.claro() -
                                                      l.bajo(negrita, totales));
            const double arriba =
                l.apartar(yLinea(3), {l.tinta(yLinea(2), cliente, titulo), l.tinta(yt, totales, negrita)});
            l.linea(0, arriba, W, arriba);
            if (conMes) {
                l.texto(c3 + 23 * cw, yt, mes, negrita);
                l.texto(c6 + 27 * cw, yt, anio, negrita);
            } else {
                l.texto(c3 + 20 * cw, yt, anio, negrita);
            }
            l.texto(c1, yc, QStringLiteral("Cuenta"), negrita);
            l.texto(c2, yc, QStringLiteral("Denominación"), negrita);
            l.texto(c3 + 11 * cw, yc, QStringLiteral("Debe"), negrita);
            l.texto(c4 + 10 * cw, yc, QStringLiteral("Haber"), negrita);
            l.texto(c5 + 10 * cw, yc, QStringLiteral("Saldo"), negrita);
            if (conMes) {
                l.texto(c6 + 11 * cw, yc, QStringLiteral("Debe"), negrita);
                l.texto(c7 + 10 * cw, yc, QStringLiteral("Haber"), negrita);
                l.texto(c8 + 10 * cw, yc, QStringLiteral("Saldo"), negrita);
            }
            const double abajo = l.apartar(yLinea(6), {l.tinta(yc, columnas, negrita),
                                                       l.tinta(yLinea(7), Lienzo::alta(), negrita)});
            l.linea(0, abajo, W, abajo);
        };
        auto derecha = [&](double c, double y, Centavos v, const Fuente& f) {
            const QString t = v.impreso();
            // Amounts are right-aligned in a 15-character field: "1500.00" starts 8 widths into
            // its column.
            l.texto(c + (15 - t.size()) * cw, y, t, f);
        };
        auto columnas = [&](double y, Centavos dm, Centavos hm, Centavos da, Centavos ha, const Fuente& f) {
            if (conMes) {
                derecha(c3, y, dm, f);
                derecha(c4, y, hm, f);
                derecha(c5, y, dm - hm, f);
                derecha(c6, y, da, f);
                derecha(c7, y, ha, f);
                derecha(c8, y, da - ha, f);
            } else {
                derecha(c3, y, da, f);
                derecha(c4, y, ha, f);
                derecha(c5, y, da - ha, f);
            }
        };
        encabezado();
        int n = 7, contador = 1;
        Fuente ultima = regular;
        for (const CuentaBalance& c : b.cuentas) {
            // On a break, the page being left gets its number only when it is page 1; each later
            // page gets its number as it opens. A balance that fits one page shows no number.
            if (yLinea(n) > l.H() - 50) {
                if (contador == 1) l.texto(W - 9 * cw, yLinea(n + 1), pagina(1), regular);
                ++contador;
                l.nuevaPagina();
                l.texto(W - 9 * cw, yLinea(n + 1), pagina(contador), regular);
                encabezado();
                n = 7;
            }
            // Accounts with subaccounts print bold. The last row's font is also used for the
            // totals line.
            ultima = c.subcuentas > 0 ? negrita : regular;
            const double y = yLinea(n);
            l.texto(c1, y, c.codigo, ultima);
            // A name ends where one blank remains before the first amount's
            // column, however deep its account; the workbook keeps it whole.
            const double x = c2 + std::max(0, c.nivel - 1) * cw;
            // With c2 95, c3 225, cw 5 and level 3: x is 105, and the name keeps floor((225 − 5 −
            // 105)/5) = 23 characters. The 1e-6 keeps an exact quotient from flooring one short.
            const int cabe = std::max(0, int(std::floor((c3 - cw - x) / cw + 1e-6)));
            l.texto(x, y, c.nombre.left(cabe), ultima);
            columnas(y, c.debeMes, c.haberMes, c.debeAnio, c.haberAnio, ultima);
            ++n;
            // A stop leaves the totals undrawn, and trazar sees the pass as parado.
            if (!l.fila()) return;
        }
        // One blank row before the totals.
        ++n;
        l.texto(c1, yLinea(n), QStringLiteral("TOTALES:"), ultima);
        columnas(yLinea(n), b.debeMes, b.haberMes, b.debeAnio, b.haberAnio, ultima);
    });
}

// Each of these lays out a whole listing held in memory into a Documento, passing no Avance.
Documento paginarPlan(const QVector<FilaPlan>& filas, const QString& cliente, const Hoja& h, const Metricas& m) {
    return documentoDe([&](Salida& s) { return trazarPlan(filasDe(filas), cliente, h, m, s); });
}

Documento paginarLibro(const LibroDiario& libro, const QString& cliente, const Hoja& h, const Metricas& m) {
    // No cabeceras are given, so every pass of the journal reads its lines.
    return documentoDe([&](Salida& s) { return trazarLibro(filasDe(libro.asientos), libro.rango, cliente, h, m, s); });
}

Documento paginarMayor(const Mayor& may, const QString& cliente, const Hoja& h, const Metricas& m) {
    return documentoDe([&](Salida& s) { return trazarMayor(filasDe(may.cuentas), may.porMes, cliente, h, m, s); });
}

Documento paginarBalance(const Balance& b, bool conMes, const QString& cliente, const Hoja& h, const Metricas& m) {
    return documentoDe([&](Salida& s) { return trazarBalance(b, conMes, cliente, h, m, s); });
}

}  // namespace informes
