#include <gtest/gtest.h>

#include "centavos.h"
#include "engine/dbf.h"
#include "engine/field.h"
#include "testsupport.h"

namespace {

// The texts as the listings, the entry grid and the entry dialog's totals have
// always written them; the largest values are those of an N 18.2 field (15
// integer digits, 14 with the sign), which a double no longer holds to the cent.
TEST(Centavos, LosDosTextos) {
    const struct {
        qint64 c;
        const char* impreso;
        const char* pantalla;
    } casos[] = {
        {0, "0.00", "0,00"},
        {5, "0.05", "0,05"},
        {-5, "-0.05", "-0,05"},
        {100, "1.00", "1,00"},
        {-8000, "-80.00", "-80,00"},
        {123450, "1234.50", "1234,50"},
        {9999999999999, "99999999999.99", "99999999999,99"},
        {99999999999999999, "999999999999999.99", "999999999999999,99"},
        {-9999999999999999, "-99999999999999.99", "-99999999999999,99"},
        {std::numeric_limits<qint64>::min(), "-92233720368547758.08", "-92233720368547758,08"},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(Centavos(k.c).impreso(), QString::fromLatin1(k.impreso));
        EXPECT_EQ(Centavos(k.c).pantalla(), QString::fromLatin1(k.pantalla));
    }
}

TEST(Centavos, LeeElTextoDeUnCampoN) {
    const struct {
        const char* texto;
        bool ok;
        qint64 c;
    } casos[] = {
        {"  -12.50", true, -1250}, {"7", true, 700},     {"", true, 0},          {".5", true, 50},
        {"1.005", true, 101},      {"-1.005", true, -101}, {"1.004", true, 100}, {"12a", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.texto);
        Centavos c(-1);
        ASSERT_EQ(Centavos::leer(QByteArray(k.texto), &c), k.ok);
        if (k.ok) {
            EXPECT_EQ(c, Centavos(k.c));
        }
    }
}

TEST(Centavos, ValorDeUnCampo) {
    EXPECT_EQ(Centavos::deCampo(QVariant::fromValue(engine::Decimal{-1234, 2})), Centavos(-1234));
    EXPECT_EQ(Centavos::deCampo(QVariant::fromValue(engine::Decimal{15, 1})), Centavos(150));
    EXPECT_EQ(Centavos::deCampo(QVariant(qlonglong(3))), Centavos(300));
    EXPECT_EQ(Centavos::deCampo(QVariant()), Centavos(0));
}

// Written to an N 18.2 field's bytes and read back, the widest amounts the field
// holds come back to the cent, both signs.
TEST(Centavos, IdaYVueltaPorUnCampoN) {
    engine::FieldDesc f;
    f.name = QStringLiteral("IMPORTE");
    f.type = 'N';
    f.width = 18;
    f.decimals = 2;
    for (const qint64 c : {qint64(0), qint64(-1), qint64(99999999999999999), qint64(-9999999999999999)}) {
        SCOPED_TRACE(c);
        QByteArray bytes(f.width, ' ');
        engine::encodeField(f, Centavos(c).aCampo(), bytes.data());
        EXPECT_EQ(Centavos::deCampo(engine::decodeField(f, bytes.constData(), QString())), Centavos(c));
    }
}

TEST(Centavos, Aritmetica) {
    Centavos s(1050);
    s += Centavos(-50);
    s -= Centavos(200);
    EXPECT_EQ(s, Centavos(800));
    EXPECT_EQ(-s, Centavos(-800));
    EXPECT_EQ(s - Centavos(1000), Centavos(-200));
    EXPECT_TRUE(Centavos(-1) < Centavos(0));
    EXPECT_TRUE(Centavos(2) >= Centavos(2));
    EXPECT_EQ(Centavos(-800).abs(), Centavos(800));
    EXPECT_EQ(Centavos(800).abs(), Centavos(800));
}

}  // namespace
