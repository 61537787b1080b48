// The chart page's index column, its "Ajustar cuentas" button and the entries
// page's adjustment button, offscreen: the picker sets, clears or leaves the
// account's index; a parent account opens no picker; indices applied to a range
// show in the tree; a refused adjustment shows its message.
#include "ppal.h"

#include "chart.h"
#include "messages.h"
#include "programfolder.h"
#include "tablas.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class Pagina : public ::testing::Test {
protected:
    void SetUp() override {
        tablas::setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
        {
            dbserver t(QDir(folder.path()).filePath("indices"), QDir(folder.path()).filePath("indices"));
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
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        p = std::make_unique<ppal>(false);
        p->nCurCli = 1;
        p->nPeriodoActual = 2024;
        p->llenarPlan();
    }
    void TearDown() override {
        p.reset();
        QDir::setCurrent(previous);
    }
    QTreeWidgetItem* item(const QString& code) const {
        const auto found = p->treePlan->findItems(code, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Picks in the picker that the next edit opens: a row by its id text, or
    // closes it when `fila` is empty. `abierto` tells whether a picker opened.
    void elegir(const QString& fila) {
        abierto = false;
        QTimer::singleShot(0, [this, fila] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* tree = d ? d->findChild<QTreeWidget*>("treeIndices") : nullptr;
            if (!tree) return;
            abierto = true;
            const auto found = tree->findItems(fila, Qt::MatchExactly, 0);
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
    QApplication::processEvents();
    EXPECT_FALSE(abierto);
    EXPECT_EQ(indice("1.1.1.01.00"), 0);
}

// The chart page's "Ajustar cuentas": indices applied to a range show in the
// tree at once; a dialog closed without applying leaves the tree as it was.
TEST_F(Pagina, AdjustingARangeShowsTheNewIndicesAndClosingLeavesTheTree) {
    EXPECT_EQ(p->btn_ajustarcuentas->toolTip(), "Permite aplicar ajuste por inflación a varias cuentas");
    QTreeWidgetItem* antes = item("1.1.1.01.02");
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->close();
    });
    p->btn_ajustarcuentas->click();
    EXPECT_EQ(item("1.1.1.01.02"), antes) << "the tree was filled again";

    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        d->findChild<QLineEdit*>("line_cta_desde")->setText("1.1.1.01.02");
        d->findChild<QLineEdit*>("line_cta_hasta")->setText("1.1.1.02.01");
        auto* combo = d->findChild<QComboBox*>("combo_indices");
        combo->setCurrentIndex(combo->findText("Mayorista"));
        d->findChild<QPushButton*>("btn_aplicar_indice")->click();
        if (d->isVisible()) d->close();
    });
    p->btn_ajustarcuentas->click();
    QStringList indices;
    for (const char* code : {"1.1.1.01.01", "1.1.1.01.02", "1.1.1.01.03", "1.1.1.02.00", "1.1.1.02.01", "1.1.1.02.02"})
        indices << item(code)->text(3);
    EXPECT_EQ(indices, QStringList({"Ninguno", "Mayorista", "Mayorista", "Ninguno", "Mayorista", "Ninguno"}));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

TEST_F(Pagina, AnAdjustmentWithoutIndexValuesIsRefused) {
    p->preAsientoInflacion();
    EXPECT_EQ(alerts, QStringList{"Faltan cargar índices"});
}

}  // namespace
