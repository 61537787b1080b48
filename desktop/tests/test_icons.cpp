// The desktop's icons are the window's icon: every PNG size and the SVG show the
// compiled-in favicon's design.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kIcons = QStringLiteral(NUMEROVA_SOURCE_DIR "/desktop/icons/");

// The mean difference of two images of one size, per channel, in 0..255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

QImage scaled(const QImage& image, int size) {
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST(Icons, EverySizeAndTheSvgDrawTheWindowsIcon) {
    const QImage favicon(QStringLiteral(":/logo/img/favicon-32x32.png"));
    ASSERT_EQ(favicon.size(), QSize(32, 32));
    QSvgRenderer svg(kIcons + "numerova.svg");
    ASSERT_TRUE(svg.isValid());

    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage png(kIcons + QStringLiteral("numerova-%1.png").arg(size));
        ASSERT_EQ(png.size(), QSize(size, size));

        QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        // Both anti-aliased by different means: only the edges may differ a little.
        EXPECT_LT(meanDifference(png, drawn), 3.5);
        // The same design as the window's, seen at the smaller of the two sizes.
        if (size < 32)
            EXPECT_LT(meanDifference(png, scaled(favicon, size)), 6.0);
        else
            EXPECT_LT(meanDifference(scaled(png, 32), favicon), 6.0);
    }
}

}  // namespace
