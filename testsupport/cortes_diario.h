// The kill-point harness of the journal's operations: a child process runs one
// operation on a copy of a year and is killed at its first write, then its
// second, and so on until it runs to its end; after each kill the year's
// recovery must bring it to the state before or after the operation, with
// totals that match the lines, and the entry wholly there or wholly absent.
#pragma once

#include "anio.h"

#include <QTemporaryDir>
#include <functional>

namespace cortes {

// What a year looks like for the comparison: every entry with its lines, the
// year's flags and entry ids, the counters and the monthly totals.
inline QStringList estado(const QString& programa, int cliente, int year) {
    QStringList out;
    journal::Diario d(programa, cliente, year);
    const QString folder = d.carpeta();
    dbserver t(QDir(folder).filePath("asientos"));
    QList<qint64> ids;
    for (t.goTop(); !t.Eof(); t.skip(1))
        if (t.get("ID").toLongLong() > 0) ids << t.get("ID").toLongLong();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        const journal::AsientoGuardado e = d.leer(id);
        QString s = QString("%1 #%2 %3 %4 %5/%6")
                        .arg(id)
                        .arg(e.numero)
                        .arg(e.fecha.toString("yyyyMMdd"), e.detalle)
                        .arg(e.debe.impreso(), e.haber.impreso());
        for (const journal::LineaGuardada& l : e.lineas)
            s += QString(" [%1 %2 %3]").arg(l.item).arg(l.cuenta, l.importe.impreso());
        out << s;
    }
    const journal::DatosPeriodo p = d.datosPeriodo();
    out << QString("periodo %1 %2 %3 %4 %5 %6")
               .arg(p.cerrado)
               .arg(p.abierto)
               .arg(p.idCierreR)
               .arg(p.idCierreP)
               .arg(p.idApertura)
               .arg(p.idAjuste);
    dbserver cfg(QDir(folder).filePath("configen"));
    cfg.goTop();
    out << QString("contadores %1/%2").arg(cfg.get("ULTIDASI").toLongLong()).arg(cfg.get("ULTNUMASI").toLongLong());
    dbserver b(QDir(folder).filePath("balance"));
    QStringList filas;
    for (b.goTop(); !b.Eof(); b.skip(1))
        if (!b.get("CUENTA").toString().trimmed().isEmpty())
            filas << QString("%1 %2 %3 %4")
                         .arg(b.get("CUENTA").toString().trimmed())
                         .arg(b.get("MES").toLongLong())
                         .arg(b.get("DEBE").value<engine::Decimal>().toString(),
                              b.get("HABER").value<engine::Decimal>().toString());
    filas.sort();
    return out + filas;
}

// Runs the operation on copies of the program folder `base`: `correr(programa,
// corte)` runs it in a child killed at the write numbered `corte` (0: never) and
// says whether it ran to its end; `recuperar(programa)` is the next use after a
// kill; `luego(programa, completo)`, when given, checks that use further, told
// whether the year holds the operation whole. Returns the number of kills.
inline int cadaCorte(const QString& base, int cliente, int year,
                     const std::function<bool(const QString&, int)>& correr,
                     const std::function<void(const QString&)>& recuperar,
                     const std::function<void(const QString&, bool)>& luego = {}) {
    const QString carpeta = QString("%1/%2").arg(cliente).arg(year);
    const bool antesLimpio = journal::verificarEjercicio(QDir(base).filePath(carpeta)).isEmpty();
    const QStringList antes = estado(base, cliente, year);

    // The state after: the operation run to its end on a copy.
    QTemporaryDir fin;
    EXPECT_TRUE(testsupport::copyTree(base, fin.path()));
    EXPECT_TRUE(correr(fin.path(), 0));
    const QStringList despues = estado(fin.path(), cliente, year);
    EXPECT_NE(antes, despues);
    if (::testing::Test::HasFailure()) return 0;

    int cortes = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        EXPECT_TRUE(testsupport::copyTree(base, dir.path()));
        if (correr(dir.path(), n)) break;  // no write left to cut
        ++cortes;
        recuperar(dir.path());
        const QStringList ahora = estado(dir.path(), cliente, year);
        EXPECT_TRUE(ahora == antes || ahora == despues) << "cut at " << n << ":\n" << ahora.join('\n').toStdString();
        const QStringList v = journal::verificarEjercicio(QDir(dir.path()).filePath(carpeta));
        EXPECT_TRUE(v.isEmpty() || (ahora == antes && !antesLimpio))
            << "cut at " << n << ":\n" << v.join('\n').toStdString();
        if (luego) luego(dir.path(), ahora == despues);
        if (::testing::Test::HasFailure()) break;
    }
    return cortes;
}

}  // namespace cortes
