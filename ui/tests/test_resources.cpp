// The compiled-in images and the bundled fonts.
#include "appresources.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QResource>
#include <gtest/gtest.h>

namespace {

// Every image the forms and dialogs name, at the size their layouts expect.
const struct {
    const char* path;
    int width, height;
} Images[] = {
    {":/logo/img/favicon-32x32.png", 32, 32},
    {":/logo/img/logo-numerova.png", 106, 36},
    {":/logo/img/icon-flechita.png", 13, 8},
    {":/logo/img/icon-flechita4.png", 8, 13},
    {":/logo/img/icon-mas-blanco-copy-3.png", 9, 9},
    {":/logo/img/icon-plan-de-cuentas.png", 21, 21},
    {":/logo/img/icon-asientos.png", 21, 21},
    {":/logo/img/icon-exportar-listado.png", 21, 21},
    {":/logo/img/icon-configuracion.png", 21, 21},
    {":/logo/img/icon-mas.png", 10, 10},
    {":/logo/img/icon-tachito.png", 11, 11},
    {":/logo/img/icon-editar.png", 9, 10},
    {":/logo/img/refresh.png", 192, 192},
    {":/logo/img/download.png", 2000, 2000},
    {":/logo/img/arrow_back.png", 18, 18},
    {":/logo/search.png", 18, 18},
};

TEST(CompiledImages, EveryImageResolvesAtItsSizeStoredUncompressed) {
    for (const auto& image : Images) {
        SCOPED_TRACE(image.path);
        const QImage loaded(QString::fromLatin1(image.path));
        ASSERT_FALSE(loaded.isNull());
        EXPECT_EQ(loaded.size(), QSize(image.width, image.height));
        EXPECT_TRUE(loaded.hasAlphaChannel());
        EXPECT_EQ(QResource(QString::fromLatin1(image.path)).compressionAlgorithm(),
                  QResource::NoCompression);
    }
}

TEST(CompiledImages, UnregisteredCollectionNoLongerResolves) {
    const QString favicon = QStringLiteral(":/logo/img/favicon-32x32.png");
    shell::unregisterImages();
    EXPECT_FALSE(QFile::exists(favicon));
    EXPECT_TRUE(QImage(favicon).isNull());
    shell::registerImages();
    EXPECT_EQ(QImage(favicon).size(), QSize(32, 32));
    shell::registerImages();  // twice is harmless, and one unregistration still undoes it
    shell::unregisterImages();
    EXPECT_FALSE(QFile::exists(favicon));
    shell::registerImages();
}

TEST(Fonts, MontserratIsRegisteredWithItsWeights) {
    EXPECT_TRUE(QFontDatabase().families().contains("Montserrat"));
    const QStringList styles = QFontDatabase().styles("Montserrat");
    for (const char* style : {"Regular", "Bold", "Italic", "Light"}) EXPECT_TRUE(styles.contains(style)) << style;

    QFont bold("Montserrat", 12);
    bold.setBold(true);
    EXPECT_EQ(QFontInfo(bold).family(), "Montserrat");
    EXPECT_TRUE(QFontInfo(bold).bold());
    // The program's default font is Montserrat at the size the forms were laid out for.
    EXPECT_EQ(QFontInfo(QFont()).family(), "Montserrat");
    EXPECT_EQ(QFont().pointSize(), shell::FormDefaultPointSize);
}

TEST(Fonts, RegisteringAgainLoadsEveryFace) {
    EXPECT_TRUE(shell::registerFonts().isEmpty());
}

TEST(Fonts, CourierNewListingsGetAFaceWithItsMetrics) {
    // The printed listings lay text out on a character grid of a "Courier New"
    // font; Liberation Mono has the same advance widths.
    const QFont courier("Courier New", 10);
    EXPECT_TRUE(QFont::substitutes("Courier New").contains("Liberation Mono", Qt::CaseInsensitive));
    EXPECT_EQ(QFontInfo(courier).family(), "Liberation Mono");
    EXPECT_TRUE(QFontInfo(courier).fixedPitch());
    const QFontMetrics metrics(courier);
    EXPECT_EQ(metrics.horizontalAdvance("W"), metrics.horizontalAdvance("i"));
}

}  // namespace
