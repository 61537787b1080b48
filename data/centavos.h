// An amount of money in cents, exact in 64 bits. It stays a type of its own so
// that an amount is never added to an id or a record number by mistake, and so
// that every amount is written by the same two texts.
#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

class Centavos {
public:
    constexpr Centavos() = default;
    constexpr explicit Centavos(qint64 c) : c_(c) {}

    constexpr qint64 valor() const { return c_; }

    // The value of an amount field as the tables give it: an N field with
    // decimals, exact; a whole number; nothing (a blank or absent field) is 0.
    static Centavos deCampo(const QVariant& campo);
    // The text of an N field ("  -12.50", "7", "", ".5"), rounded half away from
    // zero to cents; false for text that is not a number or does not fit.
    static bool leer(const QByteArray& texto, Centavos* out);
    // The value an amount field is written with: the cents at two decimals.
    QVariant aCampo() const;

    // "-1234.50": the printed text, also the entry grid's cells and the listings'
    // amounts (point, no thousands separator).
    QString impreso() const;
    // "-1234,50": the screen's totals, with a decimal comma.
    QString pantalla() const;

    constexpr Centavos operator-() const { return Centavos(-c_); }
    constexpr Centavos abs() const { return c_ < 0 ? Centavos(-c_) : *this; }
    constexpr Centavos operator+(Centavos o) const { return Centavos(c_ + o.c_); }
    constexpr Centavos operator-(Centavos o) const { return Centavos(c_ - o.c_); }
    Centavos& operator+=(Centavos o) {
        c_ += o.c_;
        return *this;
    }
    Centavos& operator-=(Centavos o) {
        c_ -= o.c_;
        return *this;
    }
    constexpr bool operator==(Centavos o) const { return c_ == o.c_; }
    constexpr bool operator!=(Centavos o) const { return c_ != o.c_; }
    constexpr bool operator<(Centavos o) const { return c_ < o.c_; }
    constexpr bool operator<=(Centavos o) const { return c_ <= o.c_; }
    constexpr bool operator>(Centavos o) const { return c_ > o.c_; }
    constexpr bool operator>=(Centavos o) const { return c_ >= o.c_; }

private:
    qint64 c_ = 0;
};
