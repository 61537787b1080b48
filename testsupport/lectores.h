// Readers of what the listings write, by programs we did not write: a workbook
// through openpyxl (leer_xlsx.py, one line per fact) and a PDF through pdftotext.
#pragma once

#include <QMarginsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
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

}  // namespace lectores
