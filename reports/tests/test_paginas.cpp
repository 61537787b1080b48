// The printed layout of the listings as strokes, on fixed font metrics: page
// breaks (inside an entry too), page numbers, wrapped details, and layouts that
// would reach past the page fitted to it.
#include "ejercicio.h"
#include "fijas.h"
#include "paginas.h"

using namespace ejercicio;
using namespace informes;

namespace {

TEST(Envolver, BreaksAfterBlanksAtLineBreaksAndCutsLongWords) {
    EXPECT_EQ(envolver("uno dos tres", 30), QStringList({"uno dos tres"}));
    EXPECT_EQ(envolver("aaaa bbbb cccc", 9), QStringList({"aaaa bbbb", "cccc"}));
    EXPECT_EQ(envolver("uno\ndos", 30), QStringList({"uno", "dos"}));
    EXPECT_EQ(envolver(QString(35, 'x'), 30), QStringList({QString(30, 'x'), QString(5, 'x')}));
    EXPECT_EQ(envolver("", 30), QStringList({""}));
}

AsientoLibro asientoDe(int numero, int lineas, const QString& detalle = "linea") {
    AsientoLibro a;
    a.numero = numero;
    a.fecha = QDate(2024, 3, 5);
    a.detalle = "Asiento";
    for (int i = 0; i < lineas; ++i) {
        const Centavos v(i % 2 ? -1000 : 1000);
        a.lineas << LineaLibro{i + 1, kCaja, "Caja", detalle, v};
        (v > Centavos() ? a.debe : a.haber) += v > Centavos() ? v : -v;
    }
    return a;
}

// The texts of a page whose stroke starts at x, by y.
QStringList columna(const Documento& d, int pagina, int x) {
    QStringList out;
    for (const Trazo& t : d.trazos)
        if (t.pagina == pagina && !t.esLinea && t.x == x) out << t.texto;
    return out;
}

TEST(LibroImpreso, APageBreaksInsideAnEntryAndEveryPageIsNumbered) {
    LibroDiario libro;
    libro.rango = "Desde el 01-01-24 al 31-12-24";
    libro.asientos << asientoDe(1, 80);
    const Documento d = paginarLibro(libro, "Cliente", kA4, Fijas());
    // 8 pt: cw 5, ls 12; lines from y0 + 8·ls = 136 while y ≤ 950: 68 lines a page.
    ASSERT_EQ(d.paginas, 2);
    EXPECT_DOUBLE_EQ(d.escala, 1);
    EXPECT_TRUE(d.textosDePagina(1).contains("Página 1"));
    EXPECT_TRUE(d.textosDePagina(2).contains("Página 2"));
    EXPECT_TRUE(d.textosDePagina(2).contains("Libro diario"));  // the heading again
    // Every line of the entry is drawn once: 80 account codes over the two pages.
    EXPECT_EQ(columna(d, 1, 15).count(kCaja) + columna(d, 2, 15).count(kCaja), 80);
    EXPECT_EQ(columna(d, 1, 15).count(kCaja), 68 - 1);
    // The totals follow the last line on page 2, without a test of their own.
    EXPECT_TRUE(d.textosDePagina(2).contains(importeEnCampo(Centavos(40000), 14)));
    for (const Trazo& t : d.trazos) {
        EXPECT_LE(t.derecha, kA4.ancho) << t.texto.toStdString();
        EXPECT_LE(t.y, kA4.alto) << t.texto.toStdString();
    }
}

TEST(LibroImpreso, WrappedDetailsAndTotalsNeverRunIntoTheBottomMargin) {
    // Each entry's last line wraps into four; its continuation and its totals
    // would fall past H − 50 on a page that breaks at the entry's end.
    LibroDiario libro;
    for (int n = 1; n <= 12; ++n) {
        AsientoLibro a = asientoDe(n, 4);
        a.lineas.last().detalle = QString("palabra ").repeated(16);
        libro.asientos << a;
    }
    const Documento d = paginarLibro(libro, "Cliente", kA4, Fijas());
    ASSERT_GT(d.paginas, 1);
    for (const Trazo& t : d.trazos) {
        if (t.texto.startsWith("Página")) continue;
        EXPECT_LE(t.y, kA4.alto - 50) << t.texto.toStdString() << " page " << t.pagina;
    }
    int totales = 0;
    for (const Trazo& t : d.trazos) totales += t.texto == importeEnCampo(Centavos(2000), 14) && t.x == 91 * 5;
    EXPECT_EQ(totales, 12);
}

TEST(LibroImpreso, ALongDetailTakesSeveralLinesAndAmountsGoToTheirColumns) {
    LibroDiario libro;
    AsientoLibro a = asientoDe(7, 2, "Un detalle bastante largo que ocupa tres renglones de treinta");
    a.lineas << LineaLibro{3, kCaja, "Caja", "cero", Centavos()};
    libro.asientos << a;
    const Documento d = paginarLibro(libro, "Cliente", kA4, Fijas());
    const QStringList detalle = columna(d, 1, 60 * 5);
    EXPECT_EQ(detalle.mid(detalle.indexOf("Un detalle bastante largo que"), 3),
              QStringList({"Un detalle bastante largo que", "ocupa tres renglones de", "treinta"}));
    EXPECT_EQ(columna(d, 1, 91 * 5).count(importeEnCampo(Centavos(0), 14)), 1);   // a zero is a debit
    EXPECT_EQ(columna(d, 1, 109 * 5).count(importeEnCampo(Centavos(1000), 14)), 2);  // the credit and the total
    // The entry's next line starts below the three of the wrapped detail.
    int yPrimera = 0, ySegunda = 0;
    for (const Trazo& t : d.trazos) {
        if (t.texto == "Un detalle bastante largo que" && !yPrimera) yPrimera = t.y;
        if (t.texto == "Un detalle bastante largo que" && t.y != yPrimera) ySegunda = t.y;
    }
    EXPECT_EQ(ySegunda - yPrimera, 3 * 12);
}

// A pass that only measures may walk the entries without their lines; the
// listing comes out as the lines measured would lay it out, and where a line
// could reach past the entries' own width the lines are measured after all.
TEST(LibroImpreso, MeasuringWithoutTheLinesGivesTheSameLayout) {
    struct Caso {
        const char* nombre;
        Hoja hoja;
        int largoDescripcion, largoNombre;  // of the entries and of the lines' names
        bool sinLineas;                      // whether the measuring walk leaves the lines out
    } casos[] = {
        {"fits as designed", kA4, 10, 4, true},
        {"the columns scaled to a narrow page", Hoja{560, 1000, 40}, 10, 4, true},
        {"a long description sets the width", kA4, 80, 4, true},
        {"an account's name could reach past", Hoja{560, 1000, 40}, 10, 120, false},
    };
    for (const Caso& c : casos) {
        QVector<AsientoLibro> asientos;
        for (int n = 1; n <= 30; ++n) {
            AsientoLibro a = asientoDe(n, 3);
            a.detalle = QString(c.largoDescripcion, 'd');
            for (LineaLibro& l : a.lineas) l.nombre = QString(c.largoNombre, 'n');
            asientos << a;
        }
        QVector<AsientoLibro> cabeceras = asientos;
        for (AsientoLibro& a : cabeceras) a.lineas.clear();
        int walks = 0;
        const Filas<AsientoLibro> todo = [&](const std::function<bool(const AsientoLibro&)>& cada) {
            ++walks;
            filasDe(asientos)(cada);
        };
        const auto lecturas = [&](const std::function<Documento()>& f) {
            walks = 0;
            const Documento d = f();
            return std::make_pair(d, walks);
        };
        const CabecerasLibro sinLineas{filasDe(cabeceras), 11, c.largoNombre};
        const auto dibujo = [](const Documento& d) {
            QStringList out{QString("%1 pages at %2").arg(d.paginas).arg(d.escala)};
            for (const Trazo& t : d.trazos)
                out << QString("%1 %2,%3 %4,%5 %6").arg(t.pagina).arg(t.x).arg(t.y).arg(t.x2).arg(t.y2).arg(t.texto);
            return out;
        };
        const auto medidas = lecturas([&] {
            return documentoDe([&](Salida& s) { return trazarLibro(todo, "Rango", "Cliente", c.hoja, Fijas(), s); });
        });
        const auto sinMedirLineas = lecturas([&] {
            return documentoDe(
                [&](Salida& s) { return trazarLibro(todo, "Rango", "Cliente", c.hoja, Fijas(), s, {}, &sinLineas); });
        });
        EXPECT_EQ(dibujo(sinMedirLineas.first), dibujo(medidas.first)) << c.nombre;
        EXPECT_EQ(sinMedirLineas.second, medidas.second - (c.sinLineas ? 1 : 0)) << c.nombre;
        for (const Trazo& t : sinMedirLineas.first.trazos) EXPECT_LE(t.derecha, c.hoja.ancho) << c.nombre;
    }
}

TEST(LibroImpreso, AnEmptyRangeDrawsTheHeadingWithoutPageNumber) {
    LibroDiario libro;
    libro.rango = "Desde el 01-11-24 al 30-11-24";
    const Documento d = paginarLibro(libro, "Cliente", kA4, Fijas());
    EXPECT_EQ(d.paginas, 1);
    EXPECT_TRUE(d.textosDePagina(1).contains("Desde el 01-11-24 al 30-11-24"));
    EXPECT_FALSE(d.textosDePagina(1).join("|").contains("Página"));
}

TEST(BalanceImpreso, MonthAndYearColumnsAreFittedToTheWidth) {
    Balance b;
    b.nombreMes = "Marzo";
    b.anioTexto = "2024";
    for (int i = 0; i < 3; ++i)
        b.cuentas << CuentaBalance{kCaja, "Caja", 5, 0, Centavos(100), Centavos(), Centavos(1000000), Centavos(5)};
    // At 7 pt (cw 4) the designed columns end at 85·cw + W/2: past any page
    // narrower than 170·cw.
    for (const Hoja& h : {Hoja{560, 800, 40}, Hoja{600, 780, 40}, Hoja{640, 1000, 40}}) {
        const Documento d = paginarBalance(b, true, "Cliente", h, Fijas());
        EXPECT_LE(d.derecha(), h.ancho);
        EXPECT_LT(d.escala, 1);
        const Documento anual = paginarBalance(b, false, "Cliente", h, Fijas());
        EXPECT_DOUBLE_EQ(anual.escala, 1);
        EXPECT_LE(anual.derecha(), h.ancho);
    }
}

TEST(BalanceImpreso, PagesAreNumberedOnlyWhenThereAreSeveral) {
    Balance b;
    b.cuentas << CuentaBalance{kCaja, "Caja", 5, 0, Centavos(), Centavos(), Centavos(100), Centavos()};
    const Documento una = paginarBalance(b, false, "Cliente", kA4, Fijas());
    EXPECT_FALSE(una.textosDePagina(1).join("|").contains("Página"));
    for (int i = 0; i < 150; ++i)
        b.cuentas << CuentaBalance{kCaja, "Caja", 5, 0, Centavos(), Centavos(), Centavos(100), Centavos()};
    b.debeAnio = Centavos(15100);
    const Documento tres = paginarBalance(b, false, "Cliente", kA4, Fijas());
    ASSERT_EQ(tres.paginas, 3);
    QVector<int> alturas;
    for (int p = 1; p <= 3; ++p) {
        for (const Trazo& t : tres.trazos)
            if (t.pagina == p && t.texto == QString("Página %1").arg(p)) alturas << t.y;
    }
    ASSERT_EQ(alturas.size(), 3);
    EXPECT_EQ(alturas[0], alturas[1]);
    EXPECT_EQ(alturas[1], alturas[2]);
    EXPECT_TRUE(tres.textosDePagina(3).contains("TOTALES:"));
    EXPECT_TRUE(tres.textosDePagina(3).contains("151.00"));
}

class MayorImpreso : public Anio {
protected:
    MayorImpreso() { asientos(); }
};

TEST_F(MayorImpreso, OpeningBalanceAndTotalsOnTheAccountLines) {
    const Mayor m = mayor(ej(), RangoMayor{kCaja, kCaja, 2403}, Orden::Impresion);
    const Documento d = paginarMayor(m, "Cliente", kA4, Fijas());
    const QStringList t = d.textosDePagina(1);
    EXPECT_TRUE(t.contains("Cuenta Nro.: 1.1.1.01.01"));
    EXPECT_TRUE(t.contains("Saldo inicial: 1000.00"));
    EXPECT_TRUE(t.contains("Movimientos listados"));
    EXPECT_TRUE(t.contains(importeEnCampo(Centavos(138000), 15)));
    EXPECT_FALSE(t.join("|").contains("Página"));
    // "Saldo inicial: " ends at column 117 whatever the number's length.
    for (const Trazo& s : d.trazos) {
        if (s.texto.startsWith("Saldo inicial")) {
            EXPECT_EQ(s.x + s.texto.size() * 5, 117 * 5);
        }
    }
}

TEST_F(MayorImpreso, ChartListingPagesAndIndentation) {
    const Documento d = paginarPlan(planDeCuentas(ej()), "Cliente", Hoja{720, 300, 40}, Fijas());
    EXPECT_GT(d.paginas, 1);
    for (int p = 1; p <= d.paginas; ++p) {
        EXPECT_TRUE(d.textosDePagina(p).contains(QString("Página %1").arg(p)));
        EXPECT_TRUE(d.textosDePagina(p).contains("Listado del plan de cuentas"));
    }
    QStringList todos;
    for (int p = 1; p <= d.paginas; ++p) todos << d.textosDePagina(p);
    EXPECT_TRUE(todos.contains("ACTIVO"));
    EXPECT_TRUE(todos.contains("  Activo corriente"));
}

}  // namespace
