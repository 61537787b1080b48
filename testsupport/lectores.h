// Readers of what the listings write, by programs we did not write: a workbook
// through openpyxl (leer_xlsx.py, one line per fact), a PDF's texts through
// pdftotext and its pages as the paper shows them through pdftoppm.
#pragma once

#include <QMarginsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <gtest/gtest.h>

namespace lectores {

inline QStringList leer(const QString& ruta) {
    QProcess p;
    p.start("/usr/bin/python3", {LEER_XLSX, ruta});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

inline QStringList fila(const QStringList& hoja, int row) {
    QStringList out;
    const QRegularExpression re(QString("^[A-Z]+%1 ").arg(row));
    for (const QString& l : hoja)
        if (re.match(l).hasMatch()) out << l;
    return out;
}

inline QString pdftotext(const QStringList& args) {
    QProcess p;
    p.start("pdftotext", args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Words drawn outside the printable area of their page (the paper less the
// printer's margins, in points as pdftotext gives them), as "word x0..x1 y0..y1".
inline QStringList fuera(const QString& pdf, const QMarginsF& margen) {
    const QString xml = pdftotext({"-bbox", pdf, "-"});
    QStringList out;
    QRegularExpression pagina("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">(.*?)</page>",
                              QRegularExpression::DotMatchesEverythingOption);
    QRegularExpression palabra(
        "<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>");
    int palabras = 0;
    for (auto p = pagina.globalMatch(xml); p.hasNext();) {
        const auto mp = p.next();
        const double W = mp.captured(1).toDouble(), H = mp.captured(2).toDouble();
        for (auto w = palabra.globalMatch(mp.captured(3)); w.hasNext();) {
            const auto m = w.next();
            ++palabras;
            const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
            const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
            const double tol = 0.5;
            if (x0 < margen.left() - tol || y0 < margen.top() - tol || x1 > W - margen.right() + tol ||
                y1 > H - margen.bottom() + tol)
                out << QString("%1 %2..%3 %4..%5").arg(m.captured(5), m.captured(1), m.captured(3), m.captured(2),
                                                        m.captured(4));
        }
    }
    EXPECT_GT(palabras, 10) << pdf.toStdString();
    return out;
}

// A page of a PDF rendered in gray by pdftoppm at `dpi`: its rows from the top,
// one byte a pixel from the left, 0 black and 255 white.
inline QVector<QByteArray> pdftoppm(const QString& pdf, int pagina, int dpi) {
    QProcess p;
    const QString n = QString::number(pagina);
    p.start("pdftoppm", {"-gray", "-r", QString::number(dpi), "-f", n, "-l", n, pdf});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // A binary graymap: "P5", width, height and largest value, each after
    // blanks, one blank, then the pixels.
    const QByteArray pgm = p.readAllStandardOutput();
    QList<QByteArray> cabecera;
    int i = 0;
    while (cabecera.size() < 4 && i < pgm.size()) {
        while (i < pgm.size() && QChar(pgm[i]).isSpace()) ++i;
        const int desde = i;
        while (i < pgm.size() && !QChar(pgm[i]).isSpace()) ++i;
        cabecera << pgm.mid(desde, i - desde);
    }
    ++i;
    QVector<QByteArray> filas;
    if (cabecera.value(0) != "P5" || cabecera.value(3) != "255") {
        ADD_FAILURE() << "pdftoppm gave no graymap of page " << pagina << " of " << pdf.toStdString();
        return filas;
    }
    const int ancho = cabecera[1].toInt(), alto = cabecera[2].toInt();
    EXPECT_EQ(pgm.size() - i, qint64(ancho) * alto);
    for (int y = 0; y < alto && i + ancho <= pgm.size(); ++y, i += ancho) filas << pgm.mid(i, ancho);
    return filas;
}

}  // namespace lectores
