/*
 * Evaluates an amount cell's text exactly, as fractions of 128-bit integers, then rounds the
 * result to cents. evaluarImporte normalises the text, Lector parses it by recursive descent into
 * a Fraccion, and centavos rounds that fraction before the cell's bounds are checked. Each
 * arithmetic step goes through the overflow builtins and yields nullopt on overflow. Lector
 * records that as Desborde and evaluarImporte reports it as Ancho, while a parse that stops short
 * is reported as Incompleto.
 */
#include "importe.h"

#include <optional>

namespace journal {

namespace {

// GCC/Clang 128-bit integer; __extension__ keeps pedantic builds from warning about it.
__extension__ typedef __int128 Entero;

Entero absoluto(Entero a) { return a < 0 ? -a : a; }

// Euclid's algorithm on absolute values, so the result is never negative; mcd(0, b) is |b|, which
// turns 0/5 into 0/1.
Entero mcd(Entero a, Entero b) {
    a = absoluto(a);
    b = absoluto(b);
    while (b != 0) {
        const Entero r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// An exact fraction; den > 0. Every operation reports an overflow instead of
// wrapping, so no digit typed is silently lost.
struct Fraccion {
    Entero num = 0;
    Entero den = 1;
};

// A negative denominator moves its sign to the numerator (2/-4 becomes -2/4, then -1/2); the
// negation is checked because the lowest __int128 has no positive counterpart.
std::optional<Fraccion> reducida(Entero num, Entero den) {
    if (den < 0) {
        if (__builtin_mul_overflow(num, Entero(-1), &num) || __builtin_mul_overflow(den, Entero(-1), &den))
            return std::nullopt;
    }
    const Entero g = mcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    return Fraccion{num, den};
}

// Computes a/b ± c/d as (a·d ± c·b)/(b·d), then reduces it: 1/2 + 1/3 gives x=3, y=2, d=6 and 5/6.
std::optional<Fraccion> sumar(const Fraccion& a, const Fraccion& b, bool restar) {
    Entero x, y, d;
    if (__builtin_mul_overflow(a.num, b.den, &x) || __builtin_mul_overflow(b.num, a.den, &y) ||
        __builtin_mul_overflow(a.den, b.den, &d))
        return std::nullopt;
    Entero n;
    if (restar ? __builtin_sub_overflow(x, y, &n) : __builtin_add_overflow(x, y, &n)) return std::nullopt;
    return reducida(n, d);
}

std::optional<Fraccion> multiplicar(const Fraccion& a, const Fraccion& b) {
    Entero n, d;
    if (__builtin_mul_overflow(a.num, b.num, &n) || __builtin_mul_overflow(a.den, b.den, &d)) return std::nullopt;
    return reducida(n, d);
}

class Lector {
public:
    // t_ keeps a reference, so the text must outlive the Lector, as evaluarImporte's local copy
    // does.
    explicit Lector(const QString& t) : t_(t) {}

    enum class Fallo { Ninguno, Sintaxis, Desborde };

    // expresion := termino (('+' | '-') termino)*
    // termino   := factor (('*' | '/') factor)*
    // factor    := '-'? numero
    // numero    := digito+ ('.' digito*)?
    std::optional<Fraccion> leer() {
        auto v = expresion();
        blancos();
        // A valid expression followed by anything but blanks, as in "5 5", is a syntax failure.
        if (v && i_ != t_.size()) {
            fallo_ = Fallo::Sintaxis;
            return std::nullopt;
        }
        return v;
    }
    Fallo fallo() const { return fallo_; }

private:
    void blancos() {
        while (i_ < t_.size() && t_.at(i_) == QLatin1Char(' ')) ++i_;
    }
    bool ver(char c) {
        blancos();
        return i_ < t_.size() && t_.at(i_) == QLatin1Char(c);
    }
    std::optional<Fraccion> falla(Fallo f) {
        // Only the first failure is kept, so an overflow deep in a term is not relabelled by the
        // callers that unwind after it.
        if (fallo_ == Fallo::Ninguno) fallo_ = f;
        return std::nullopt;
    }

    std::optional<Fraccion> expresion() {
        auto a = termino();
        while (a && (ver('+') || ver('-'))) {
            const bool resta = t_.at(i_++) == QLatin1Char('-');
            auto b = termino();
            if (!b) return std::nullopt;
            a = sumar(*a, *b, resta);
            if (!a) return falla(Fallo::Desborde);
        }
        return a;
    }

    std::optional<Fraccion> termino() {
        auto a = factor();
        while (a && (ver('*') || ver('/'))) {
            const bool divide = t_.at(i_++) == QLatin1Char('/');
            auto b = factor();
            if (!b) return std::nullopt;
            if (divide) {
                if (b->num == 0) {
                    // The quotient is 0 and the rest of the text still counts:
                    // "5+10/0" is 5, and only a complete text is read.
                    a = Fraccion{};
                    continue;
                }
                a = multiplicar(*a, Fraccion{b->den, b->num});
            } else {
                a = multiplicar(*a, *b);
            }
            if (!a) return falla(Fallo::Desborde);
        }
        return a;
    }

    std::optional<Fraccion> factor() {
        // The minus binds to one number only: "-2*3" is (-2)*3, and "--5" fails because numero
        // finds no digit.
        const bool negativo = ver('-');
        if (negativo) ++i_;
        auto n = numero();
        if (n && negativo) n->num = -n->num;
        return n;
    }

    std::optional<Fraccion> numero() {
        blancos();
        Entero num = 0, den = 1;
        int digitos = 0;
        bool punto = false;
        for (; i_ < t_.size(); ++i_) {
            const QChar c = t_.at(i_);
            // A point counts only after a digit and only once: ".5" fails and "1.2.3" stops at the
            // second point. Each digit after it multiplies den by ten, so "1.50" is 150/100,
            // reduced to 3/2.
            if (c == QLatin1Char('.') && !punto && digitos > 0) {
                punto = true;
                continue;
            }
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
            if (__builtin_mul_overflow(num, Entero(10), &num) ||
                __builtin_add_overflow(num, Entero(c.unicode() - '0'), &num) ||
                (punto && __builtin_mul_overflow(den, Entero(10), &den)))
                return falla(Fallo::Desborde);
            ++digitos;
        }
        if (digitos == 0) return falla(Fallo::Sintaxis);
        return reducida(num, den);
    }

    const QString& t_;
    int i_ = 0;
    Fallo fallo_ = Fallo::Ninguno;
};

// Cents, half away from zero; nullopt when they overflow.
std::optional<Entero> centavos(const Fraccion& f) {
    // Rounds |num|·100/den half away from zero and restores the sign: 2/3 gives 200/3 = 66
    // remainder 2, and 4 ≥ 3 makes it 67; -1/200 gives 0 remainder 100, and 200 ≥ 200 makes it -1.
    Entero cien;
    if (__builtin_mul_overflow(absoluto(f.num), Entero(100), &cien)) return std::nullopt;
    Entero c = cien / f.den;
    if ((cien % f.den) * 2 >= f.den) ++c;
    return f.num < 0 ? -c : c;
}

constexpr qint64 kTope = 100000000000LL * 100;          // 11 integer digits
constexpr qint64 kTopeNegativo = 10000000000LL * 100;   // 10 integer digits and the sign

}  // namespace

Importe evaluarImporte(const QString& texto) {
    QString t = texto;
    // Only one trailing character is chopped, and a blank is not among those chopped, so "5+ "
    // stays incomplete.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // A blank text returns the default Importe, state Valor.
    if (t.trimmed().isEmpty()) return {};
    const QChar ultimo = t.at(t.size() - 1);
    if (QStringLiteral("+-*/.").contains(ultimo)) t.chop(1);

    Lector lector(t);
    const auto valor = lector.leer();
    Importe r;
    if (!valor) {
        r.estado = lector.fallo() == Lector::Fallo::Desborde ? Importe::Estado::Ancho : Importe::Estado::Incompleto;
        return r;
    }
    const auto c = centavos(*valor);
    // Both bounds are exclusive (10^13 and -10^12 cents): 99999999999.99 is the largest positive
    // value accepted.
    if (!c || *c >= kTope || *c <= -kTopeNegativo) {
        r.estado = Importe::Estado::Ancho;
        return r;
    }
    r.centavos = Centavos(static_cast<qint64>(*c));
    return r;
}

QString textoTotal(Centavos importe) { return importe.pantalla().rightJustified(14); }

QString textoSaldo(Centavos debe, Centavos haber) {
    if (debe == haber) return QStringLiteral("0,00");
    const Centavos saldo = debe - haber;
    // A positive difference (debit above credit) gets "d", otherwise "h".
    return saldo.abs().pantalla() + (saldo > Centavos() ? QStringLiteral("d") : QStringLiteral("h"));
}

}  // namespace journal
