// The entry dialog's fixture offscreen: a year with a few leaf accounts, two of
// them with aliases, the dialog opened on it, and keys typed into its cells.
#pragma once

#include "dialogasientos.h"
#include "ventanas.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace anio {

inline const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "1.2.0.00.00", "2.1.1.01.01"};

class Dialogo : public ConMensajes {
protected:
    void SetUp() override {
        ConMensajes::SetUp();
        // Aliases: 5 and 12 name 1.1.1.01.02 and 2.1.1.01.01; "12" is also the code 1.2.0.00.00.
        dbserver plan(QDir(cli.year(2024)).filePath("planctas"), QDir(cli.year(2024)).filePath("planctas"));
        plan.setOrder("codigo");
        for (auto [code, alias] : {std::pair{"1.1.1.01.02", 5}, std::pair{"2.1.1.01.01", 12}}) {
            ASSERT_TRUE(tablas::buscarCodigo(plan, code));
            ASSERT_TRUE(plan.RLock());
            plan.set("ALIAS", qlonglong(alias));
            plan.set("DETALLE", QString("Cuenta ") + code);
        }
    }

    std::unique_ptr<dialogasientos> abrir(bool modifica = false, int anio = 2024) {
        auto d = std::make_unique<dialogasientos>(nullptr, cli.path(), cli.id(), &lista, modifica, anio);
        d->widget()->show();
        QApplication::setActiveWindow(d->widget());
        EXPECT_TRUE(QTest::qWaitForWindowActive(d->widget()));
        return d;
    }
    static void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
    static void escribir(QWidget* w, const QString& t) {
        QTest::keyClicks(w, t);
        enter(w);
    }
    // One row typed with keys: account, detail, an amount on one side.
    static void fila(dialogasientos& d, int r, const QString& cuenta, const QString& debe, const QString& haber) {
        escribir(d.aTextEdit[r].cuenta, cuenta);
        enter(d.aTextEdit[r].detalle);
        if (!debe.isEmpty()) {
            escribir(d.aTextEdit[r].debe, debe);
        } else {
            enter(d.aTextEdit[r].debe);
            escribir(d.aTextEdit[r].haber, haber);
        }
    }

    Cliente cli{111220, {2024, 2025}, kHojas, 3};
    QTreeWidget lista;
};

}  // namespace anio
