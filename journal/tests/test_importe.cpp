// The amounts typed in the entry grid, as the grid reads them on Enter.
#include "centavos.h"
#include "importe.h"
#include "listaasientos.h"

#include <gtest/gtest.h>

using journal::Importe;
using journal::evaluarImporte;

namespace {

struct Caso {
    const char* texto;
    Importe::Estado estado;
    qint64 centavos;  // when the state is Valor
};

constexpr auto V = Importe::Estado::Valor;
constexpr auto I = Importe::Estado::Incompleto;
constexpr auto A = Importe::Estado::Ancho;

const Caso kCasos[] = {
    {"100+50*2", V, 20000},        // * before +
    {"1,5+2,5", V, 400},           // commas are decimal points
    {"10/0", V, 0},                // a division by zero is 0 in the cell
    {"5+10/0", V, 500},            // ... its quotient, not the whole amount
    {"10/0*3+2", V, 200},          // the 0 goes on through the term
    {"7-8/0.00", V, 700},
    {"1/0+99999999999.99", V, 9999999999999},
    {"12.5+", V, 1250},            // one trailing operator is dropped
    {"12.", V, 1200},              // a number may end with its point
    {"7,", V, 700},
    {"5* -2", V, -1000},           // a minus after a blank
    {"-3-2", V, -500},             // left to right
    {"8/2/2", V, 200},
    {"10-4/2*3", V, 400},
    {"2.675", V, 268},             // half away from zero, on the exact value
    {"1.005", V, 101},
    {"-1.005", V, -101},
    {"0.1+0.2-0.3", V, 0},         // exact, not binary fractions
    {"1/3*3", V, 100},
    {"2/3", V, 67},
    {"  42  ", V, 4200},
    {"", V, 0},                    // a blank cell is 0
    {"   ", V, 0},
    {"99999999999.99", V, 9999999999999},
    {"-9999999999.99", V, -999999999999},
    {"99999999999.995", A, 0},     // rounds to 12 integer digits
    {"100000000000", A, 0},
    {"-10000000000", A, 0},        // a negative value has one digit less
    {"99999999999*99999999999", A, 0},
    {"123456789012345678901234567890123456789012", A, 0},
    {"-", I, 0},                   // a lone minus is no expression
    {"5+ ", I, 0},                 // the dropped character is the last, not a blank
    {"5++", I, 0},
    {"5+-", I, 0},
    {"1..2", I, 0},
    {"1.2.3", I, 0},
    {".5", I, 0},
    {"1 2", I, 0},
    {"(1+2)", I, 0},               // no parentheses in the grammar
    {"2^3", I, 0},
    {"abc", I, 0},
    {"1e5", I, 0},
    {"10/0 x", I, 0},              // a division by zero does not excuse the rest
    {"0x10", I, 0},
};

TEST(Importe, GramaticaYRedondeo) {
    for (const Caso& c : kCasos) {
        const Importe r = evaluarImporte(QString::fromUtf8(c.texto));
        EXPECT_EQ(r.estado, c.estado) << '"' << c.texto << '"';
        if (c.estado == V) {
            EXPECT_EQ(r.centavos, Centavos(c.centavos)) << '"' << c.texto << '"';
        }
    }
}

TEST(Importe, Textos) {
    EXPECT_EQ(Centavos(20000).impreso(), "200.00");
    EXPECT_EQ(Centavos(-5).impreso(), "-0.05");
    EXPECT_EQ(journal::textoTotal(Centavos(20000)), "        200,00");
    EXPECT_EQ(journal::textoTotal(Centavos(9999999999999)), "99999999999,99");
    EXPECT_EQ(journal::textoSaldo(Centavos(20000), Centavos(0)), "200,00d");
    EXPECT_EQ(journal::textoSaldo(Centavos(10000), Centavos(10001)), "0,01h");
    EXPECT_EQ(journal::textoSaldo(Centavos(700), Centavos(700)), "0,00");
}

// The six texts of a row of the entries page: the number padded to the width of
// the highest, the date as yyyy-MM-dd (four-digit years), the amounts and their
// difference with a point.
TEST(Importe, TextosDeUnaFilaDeLaPagina) {
    struct Fila {
        int numero, ancho;
        QDate fecha;
        qint64 debe, haber;
        QStringList textos;
    } filas[] = {
        {7, 3, {2024, 3, 5}, 1007, 0, {"007", "Detalle ", "2024-03-05", "10.07", "0.00", "10.07"}},
        {123, 1, {}, 0, 5, {"123", "Detalle ", "", "0.00", "0.05", "-0.05"}},
        {1, 6, {999, 1, 9}, 100000000000, 1, {"000001", "Detalle ", "0999-01-09", "1000000000.00", "0.01",
                                               "999999999.99"}},
        {40, 2, {2049, 12, 31}, -250, 250, {"40", "Detalle ", "2049-12-31", "-2.50", "2.50", "-5.00"}},
    };
    for (const Fila& c : filas) {
        journal::FilaAsiento f;
        f.numero = c.numero;
        f.detalle = "Detalle ";
        f.fecha = c.fecha;
        f.debe = Centavos(c.debe);
        f.haber = Centavos(c.haber);
        EXPECT_EQ(journal::textosFila(f, c.ancho), c.textos) << c.numero;
    }
}

}  // namespace
