// The chart page's index column and the entries page's adjustment button,
// offscreen: the picker sets, clears or leaves the account's index; a parent
// account opens no picker; a refused adjustment shows its message.
#include "ppal.h"

#include "chart.h"
#include "messages.h"
#include "programfolder.h"
#include "tablas.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class Pagina : public ::testing::Test {
protected:
    void SetUp() override {
        // Set to 0 before the fixture opens any table, as in the other dialog tests.
        tablas::setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
        {
            dbserver t(QDir(folder.path()).filePath("indices"), QDir(folder.path()).filePath("indices"));
            // The index table gets rows 1 "IPC" and 10 "Mayorista", the ids the picker rows are
            // chosen by.
            for (int id : {1, 10}) {
                ASSERT_TRUE(t.Append());
                t.set("ID", qlonglong(id));
                t.set("NOMBRE", id == 1 ? "IPC" : "Mayorista");
                t.set("MENSUAL", true);
            }
        }
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString&) { alerts << text; };
        scoped = std::make_unique<messages::ScopedHook>(hook);
        previous = QDir::currentPath();
        // The directory is set before ppal is built. TearDown destroys the window first and only
        // then restores the directory, so the next test starts where this one began.
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        p = std::make_unique<ppal>(false);
        p->nCurCli = 1;
        p->nPeriodoActual = 2024;
        // Client and year are set first, because llenarPlan fills treePlan from that year's chart.
        p->llenarPlan();
    }
    void TearDown() override {
        p.reset();
        QDir::setCurrent(previous);
    }
    QTreeWidgetItem* item(const QString& code) const {
        // Recursive, since the chart tree nests accounts under their parents.
        const auto found = p->treePlan->findItems(code, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Picks in the picker that the next edit opens: a row by its id text, or
    // closes it when `fila` is empty. `abierto` tells whether a picker opened.
    void elegir(const QString& fila) {
        // Reset on each call, so a true left by an earlier pick is never read as this edit's
        // picker.
        abierto = false;
        QTimer::singleShot(0, [this, fila] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* tree = d ? d->findChild<QTreeWidget*>("treeIndices") : nullptr;
            if (!tree) return;
            abierto = true;
            const auto found = tree->findItems(fila, Qt::MatchExactly, 0);
            // An empty `fila`, or an id with no row, closes the picker without a choice.
            if (fila.isEmpty() || found.isEmpty()) {
                d->close();
                return;
            }
            tree->setCurrentItem(found.first());
            d->findChild<QPushButton*>("btn_seleccionar")->click();
        });
    }
    int indice(const QString& code) const {
        return accounts::Chart(folder.yearFolder(1, 2024), "111220").cuenta(code).indice;
    }

    testsupport::ProgramFolder folder;
    QStringList alerts;
    std::unique_ptr<messages::ScopedHook> scoped;
    QString previous;
    std::unique_ptr<ppal> p;
    bool abierto = false;
};

TEST_F(Pagina, TheIndexColumnSetsClearsOrLeavesTheIndex) {
    QTreeWidgetItem* caja = item("1.1.1.01.01");
    ASSERT_NE(caja, nullptr);
    p->treePlan->setCurrentItem(caja);
    struct Paso {
        QString fila;
        int indice;
        QString texto;
    } pasos[] = {{"10", 10, "Mayorista"}, {"", 10, "Mayorista"}, {"-1", 0, "Ninguno"}, {"1", 1, "IPC"}};
    for (const Paso& s : pasos) {
        elegir(s.fila);
        // Column 3 is the index column. The call returns once the queued pick has ended the
        // picker.
        p->editarCuenta(caja, 3);
        EXPECT_TRUE(abierto) << s.fila.toStdString();
        EXPECT_EQ(indice("1.1.1.01.01"), s.indice) << s.fila.toStdString();
        EXPECT_EQ(caja->text(3), s.texto) << s.fila.toStdString();
    }
    // A parent carries no index: no picker opens.
    QTreeWidgetItem* madre = item("1.1.1.01.00");
    p->treePlan->setCurrentItem(madre);
    elegir("1");
    p->editarCuenta(madre, 3);
    // No modal loop ran, so this lets the queued pick fire now; `abierto` false then shows that no
    // picker opened, rather than a timer that has not yet fired.
    QApplication::processEvents();
    EXPECT_FALSE(abierto);
    EXPECT_EQ(indice("1.1.1.01.00"), 0);
}

TEST_F(Pagina, AnAdjustmentWithoutIndexValuesIsRefused) {
    // Only the index rows exist and they have no values, so the adjustment stops at the message.
    p->preAsientoInflacion();
    EXPECT_EQ(alerts, QStringList{"Faltan cargar índices"});
}

}  // namespace
