// The rebuild of the monthly totals from the lines equals what posting entry by
// entry gave, after any sequence of saves, modifications and deletions.
#include "anio.h"
#include "textos.h"

#include <QRandomGenerator>
#include <functional>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.02.01", "1.2.1.01.01", "2.1.1.01.01", "4.1.1.01.01"};

TEST(Recalculo, EqualsIncrementalPostingAfterRandomChanges) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    QRandomGenerator r(20240601);
    QVector<qint64> ids;
    for (int i = 0; i < 60; ++i) {
        const int k = int(r.bounded(10));
        if (k < 3 && !ids.isEmpty()) {
            ASSERT_TRUE(d.eliminarAsiento(ids.takeAt(int(r.bounded(ids.size())))).ok());
        } else {
            journal::Asiento a;
            a.numero = 1 + int(r.bounded(30));
            a.fecha = QDate(2024, 1 + int(r.bounded(12)), 1 + int(r.bounded(28)));
            const qint64 v = 1 + qint64(r.bounded(1000000));
            a.lineas = {debe(kHojas[r.bounded(5)], v), haber(kHojas[r.bounded(5)], v - 1),
                        haber(kHojas[r.bounded(5)], 1)};
            if (k < 6 && !ids.isEmpty()) a.id = ids[int(r.bounded(ids.size()))];
            const journal::Guardado g = d.guardar(a);
            ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
            if (a.id == 0) ids << g.id;
        }
        const QStringList v = cli.verificar(2024);
        ASSERT_TRUE(v.isEmpty()) << "after step " << i << ":\n" << v.join('\n').toStdString();
    }
    const QMap<QString, QString> incremental = cli.balance(2024);
    ASSERT_TRUE(d.recalcularBalance().ok());
    EXPECT_EQ(cli.balance(2024), incremental);
}

// Lines whose header is gone are blanked; totals that went astray are mended.
TEST(Recalculo, BlanksOrphanLinesAndMendsTotals) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Diario d = cli.diario(2024);
    const journal::Guardado a = d.guardar(asiento(QDate(2024, 2, 1), {debe(kHojas[0], 700), haber(kHojas[3], 700)}));
    const journal::Guardado b = d.guardar(asiento(QDate(2024, 2, 2), {debe(kHojas[1], 300), haber(kHojas[3], 300)}, 2));
    {
        dbserver cab(QDir(cli.year(2024)).filePath("asientos"), QDir(cli.year(2024)).filePath("asientos"));
        cab.setOrder("id");
        ASSERT_TRUE(cab.seek(qlonglong(b.id)));
        ASSERT_TRUE(cab.RLock());
        cab.delRec();
        dbserver bal(QDir(cli.year(2024)).filePath("balance"));
        bal.goTop();
        ASSERT_TRUE(bal.RLock());
        bal.set("HABER", QVariant::fromValue(engine::Decimal::fromCents(123)));
    }
    EXPECT_FALSE(cli.verificar(2024).isEmpty());
    ASSERT_TRUE(d.recalcularBalance().ok());
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
    EXPECT_TRUE(d.leer(b.id).lineas.isEmpty());
    EXPECT_EQ(cli.balance(2024).value("2.1.1.01.01 2402"), "0.00/7.00");
    EXPECT_EQ(d.leer(a.id).lineas.size(), 2);
}

// On a year large enough for the passes to tell how far they got from within
// their loops, the work told of comes out the same as the work told to nobody.
TEST(Recalculo, TellingHowFarItGotChangesNothing) {
    Cliente con(111220, {2024}, kHojas), sin(111220, {2024}, kHojas);
    const int n = 2100;  // more headers than a loop passes between two calls
    for (Cliente* c : {&con, &sin}) c->sinPostear(2024, n, kHojas[0], kHojas[3]);
    const auto numeros = [n](const Cliente& c) {
        QVector<int> out;
        const journal::Diario d = c.diario(2024);
        for (int id = 1; id <= n; ++id) out << d.leer(id).numero;
        return out;
    };
    struct Caso {
        const char* que;
        std::function<journal::Razon(journal::Diario&, const journal::Avance&)> op;
    };
    for (const Caso& caso : {Caso{"recalculo", [](journal::Diario& d, const journal::Avance& a) {
                                      return d.recalcularBalance(a);
                                  }},
                             Caso{"renumeracion", [](journal::Diario& d, const journal::Avance& a) {
                                      return d.renumerarAsientos(a);
                                  }}}) {
        SCOPED_TRACE(caso.que);
        Avances av;
        journal::Diario dc = con.diario(2024), ds = sin.diario(2024);
        ASSERT_TRUE(caso.op(dc, av.avance()).ok());
        ASSERT_TRUE(caso.op(ds, {}).ok());
        EXPECT_TRUE(av.enOrden());
        EXPECT_GT(av.dichos.size(), 2);  // from within the loop over the records too
        EXPECT_EQ(con.balance(2024), sin.balance(2024));
        EXPECT_EQ(numeros(con), numeros(sin));
        EXPECT_TRUE(con.verificar(2024).isEmpty()) << con.verificar(2024).join('\n').toStdString();
    }
    EXPECT_LT(numeros(con).first(), n / 2);  // renumbered: id 1, first written last, is dated in February
}

// A long operation tells how far it got from the first records it reads to its
// end: on a year whose every pass (the headers, the lines, the rows of the totals)
// spans several of the steps between two calls, no stretch of more than one step
// of the records it goes through is left untold, the first one included (a window
// would stay blank all through the first pass), never backwards, ending at its
// total.
TEST(Recalculo, TellsHowFarItGotFromTheFirstRecordsToTheEnd) {
    const int n = int(3 * journal::kCadaAvance);  // headers; two lines each
    Cliente cli(111220, {2024}, kHojas);
    cli.sinPostear(2024, n, kHojas[0], kHojas[3]);
    cli.filasBlancas(2024, n);  // rows of the totals
    const auto registros = [&cli](const QStringList& tablas) {
        qint64 out = 0;
        for (const QString& t : tablas) out += cli.registros(2024, t);
        return out;
    };
    struct Caso {
        const char* que;
        qint64 recorridos;  // the records the operation goes through
        std::function<journal::Razon(journal::Diario&, const journal::Avance&)> op;
    };
    for (const Caso& caso :
         {Caso{"recalculo", registros({"asientos", "asimovim", "balance"}),
               [](journal::Diario& d, const journal::Avance& a) { return d.recalcularBalance(a); }},
          Caso{"renumeracion", 2 * registros({"asientos"}),  // read, then numbered
               [](journal::Diario& d, const journal::Avance& a) { return d.renumerarAsientos(a); }}}) {
        SCOPED_TRACE(caso.que);
        Avances av;
        journal::Diario d = cli.diario(2024);
        ASSERT_TRUE(caso.op(d, av.avance()).ok());
        EXPECT_TRUE(av.enOrden());
        double antes = 0;  // records gone through, as told
        for (const auto& [hecho, total] : av.dichos) {
            const double ahora = double(hecho) / double(total) * double(caso.recorridos);
            EXPECT_LE(ahora - antes, double(journal::kCadaAvance) + 1)
                << "nothing told from " << qint64(antes) << " to " << qint64(ahora) << " of " << caso.recorridos;
            antes = ahora;
        }
    }
}

}  // namespace
