// The index picker and the range dialog offscreen on a program folder with the
// shipped chart and two indices: what each run answers, the proposals, the
// refusals that keep the dialog open, and the account picker behind the search
// actions.
#include "chart.h"
#include "dialogAjustarCuentas.h"
#include "listaindices.h"
#include "messages.h"
#include "programfolder.h"
#include "tablas.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `inside` once the dialog's modal loop is running.
template <class D>
int run(D& dialog, std::function<void()> inside) {
    // Queued at zero delay so that it fires only once exec() has started the dialog's modal loop.
    // It has to be queued before exec(), because exec() blocks until the dialog closes. The value
    // run() returns is the result code that the steps in `inside` left the dialog with.
    QTimer::singleShot(0, [inside] { inside(); });
    return dialog.exec();
}

// Matches column 0 exactly and takes the first hit, or nullptr when there is none; passing nullptr
// to setCurrentItem leaves the tree with no current row.
QTreeWidgetItem* fila(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

class Dialogos : public ::testing::Test {
protected:
    void SetUp() override {
        tablas::setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
        messages::MessageHook hook;
        // Each alert is kept as "title|text", so one comparison checks both, e.g. "Error|Debe
        // completar los dos campos".
        hook.alerta = [this](const QString& text, const QString& title) { alerts << title + "|" + text; };
        // Kept in a member so that the hook outlives SetUp and stays installed for the whole test.
        scoped = std::make_unique<messages::ScopedHook>(hook);
    }
    // Beside the shipped IPC (1), written out of id order: both windows list them by id.
    void indices() {
        dbserver t(QDir(folder.path()).filePath("indices"), QDir(folder.path()).filePath("indices"));
        for (int id : {10, 2}) {
            // A failed ASSERT here returns from indices() only, not from the test, so the test's
            // own checks then fail in its place.
            ASSERT_TRUE(t.Append());
            t.set("ID", qlonglong(id));
            t.set("NOMBRE", id == 2 ? "Construcción" : "Mayorista");
            t.set("MENSUAL", true);
        }
    }
    QString year() const { return folder.yearFolder(1, 2024); }
    // Reads the chart from the year folder on each call, so it sees what a dialog has written; 0
    // is what an account holds after "Ninguno".
    int indice(const QString& code) const { return accounts::Chart(year(), "111220").cuenta(code).indice; }

    testsupport::ProgramFolder folder;
    QStringList alerts;
    std::unique_ptr<messages::ScopedHook> scoped;
};

TEST_F(Dialogos, ThePickerAnswersTheIndexNingunoOrNothing) {
    indices();
    struct Caso {
        const char* nombre;
        std::function<void(ListaIndices&)> accion;
        int respuesta;
    } casos[] = {
        {"Seleccionar", [](ListaIndices& d) {
             d.treeIndices->setCurrentItem(fila(d.treeIndices, "10"));
             d.btn_seleccionar->click();
         }, 10},
        {"DobleClicNinguno", [](ListaIndices& d) {
             // The "-1" row is "Ninguno". visualItemRect is in viewport coordinates, so the clicks
             // go to the viewport at the row's centre.
             QTreeWidgetItem* ninguno = fila(d.treeIndices, "-1");
             const QRect r = d.treeIndices->visualItemRect(ninguno);
             QTest::mouseClick(d.treeIndices->viewport(), Qt::LeftButton, {}, r.center());
             QTest::mouseDClick(d.treeIndices->viewport(), Qt::LeftButton, {}, r.center());
         }, -1},
        {"Cancelar", [](ListaIndices& d) { d.btn_cancelar->click(); }, 0},
        {"Cerrar", [](ListaIndices& d) { d.widget()->close(); }, 0},
        {"SeleccionarSinFila", [](ListaIndices& d) {
             // With no current row, Seleccionar leaves the picker open, and only the fallback
             // below ends it, with 99.
             d.treeIndices->setCurrentItem(nullptr);
             d.btn_seleccionar->click();
         }, 99},
    };
    for (const Caso& c : casos) {
        // A fresh picker for each case, since each run ends the one before.
        ListaIndices d(folder.path());
        QStringList filas;
        for (int i = 0; i < d.treeIndices->topLevelItemCount(); ++i)
            filas << d.treeIndices->topLevelItem(i)->text(0) + " " + d.treeIndices->topLevelItem(i)->text(1);
        EXPECT_EQ(filas, QStringList({"-1 Ninguno", "1 IPC", "2 Construcción", "10 Mayorista"}));
        // 99: the picker was still open after the action.
        EXPECT_EQ(run(d, [&] {
                      c.accion(d);
                      // done(99) only when still visible, so a case whose action ended the picker
                      // keeps its own answer.
                      if (d.isVisible()) d.done(99);
                  }),
                  c.respuesta)
            << c.nombre;
    }
}

TEST_F(Dialogos, TheRangeDialogProposesRefusesAndApplies) {
    indices();
    DialogAjustarCuentas d(folder.path(), year());
    EXPECT_EQ(d.line_cta_desde->text(), "1.1.1.01.01");
    EXPECT_EQ(d.line_cta_hasta->text(), "5.6.1.01.01");
    QStringList opciones;
    for (int i = 0; i < d.combo_indices->count(); ++i)
        opciones << d.combo_indices->itemText(i) + "=" + d.combo_indices->itemData(i).toString();
    // The "Ninguno" entry carries no data, checked as invalid on the next line; each other entry
    // carries its index id.
    EXPECT_EQ(opciones, QStringList({"Ninguno=", "IPC=1", "Construcción=2", "Mayorista=10"}));
    EXPECT_FALSE(d.combo_indices->itemData(0).isValid());
    EXPECT_EQ(d.combo_indices->currentIndex(), 1);
    // ASSERT rather than EXPECT, because the next line dereferences actionDesde.
    ASSERT_TRUE(d.actionDesde && d.actionHasta);
    EXPECT_FALSE(d.actionDesde->icon().isNull());

    // Each refusal is told and leaves the dialog open for a correction.
    const struct {
        const char* desde;
        const char* hasta;
        const char* mensaje;
    } rechazos[] = {{"", "1.1.1.02.01", "Error|Debe completar los dos campos"},
                    {"1.1.1.02.01", "7", "Error|La cuenta 7 no existe"}};
    bool abierto = true;
    // One modal run holds both refusals and then a valid apply; `abierto` goes false if any
    // refusal closed the dialog.
    const int r = run(d, [&] {
        for (const auto& x : rechazos) {
            d.line_cta_desde->setText(x.desde);
            d.line_cta_hasta->setText(x.hasta);
            d.btn_aplicar_indice->click();
            abierto = abierto && d.isVisible();
        }
        // A reversed pair of codes: the accounts between them still get the index, while
        // 1.1.1.02.00, which lies between them in code order, stays at 0.
        d.line_cta_desde->setText("1.1.1.02.01");
        d.line_cta_hasta->setText("1.1.1.01.02");
        // Entry 3 is "Mayorista", id 10, as listed in `opciones`.
        d.combo_indices->setCurrentIndex(3);
        d.btn_aplicar_indice->click();
    });
    EXPECT_TRUE(abierto);
    EXPECT_EQ(alerts, QStringList({rechazos[0].mensaje, rechazos[1].mensaje}));
    // The successful apply ends the dialog with 1 and raises no alert of its own, so `alerts`
    // holds just the two refusals.
    EXPECT_EQ(r, 1);
    for (const char* code : {"1.1.1.01.02", "1.1.1.01.03", "1.1.1.02.01"}) EXPECT_EQ(indice(code), 10) << code;
    for (const char* code : {"1.1.1.01.01", "1.1.1.02.00", "1.1.1.02.02"}) EXPECT_EQ(indice(code), 0) << code;

    // "Ninguno" clears; closing the window writes nothing.
    DialogAjustarCuentas ninguno(folder.path(), year());
    EXPECT_EQ(run(ninguno, [&] {
                  ninguno.line_cta_desde->setText("1.1.1.01.03");
                  ninguno.line_cta_hasta->setText("1.1.1.02.01");
                  ninguno.combo_indices->setCurrentIndex(0);
                  ninguno.btn_aplicar_indice->click();
              }),
              1);
    // Left at 10 from the first run, since it lies outside this range.
    EXPECT_EQ(indice("1.1.1.01.02"), 10);
    EXPECT_EQ(indice("1.1.1.01.03"), 0);
    EXPECT_EQ(indice("1.1.1.02.01"), 0);
    // The chart's bytes before the run; after closing the window they must match exactly.
    const QByteArray antes = testsupport::readFile(year() + "/planctas.dbf");
    DialogAjustarCuentas cerrado(folder.path(), year());
    EXPECT_EQ(run(cerrado, [&] { cerrado.widget()->close(); }), 0);
    EXPECT_EQ(testsupport::readFile(year() + "/planctas.dbf"), antes);
}

TEST_F(Dialogos, WithoutIndicesOrPostableAccountsNothingIsProposed) {
    folder.addYear(1, 2025, false);
    {
        dbserver t(QDir(folder.path()).filePath("indices"), QDir(folder.path()).filePath("indices"), false);
        ASSERT_TRUE(t.isOpen());
        // Empties the index table, the shipped IPC included, so the combo keeps only "Ninguno",
        // and even that is not selected (current index -1).
        t.vaciar();
    }
    DialogAjustarCuentas d(folder.path(), folder.yearFolder(1, 2025));
    EXPECT_TRUE(d.line_cta_desde->text().isEmpty());
    EXPECT_TRUE(d.line_cta_hasta->text().isEmpty());
    EXPECT_EQ(d.combo_indices->count(), 1);
    EXPECT_EQ(d.combo_indices->currentIndex(), -1);
}

// The search action opens the postable accounts' picker; the account chosen
// there fills that field only, and a closed picker changes nothing.
TEST_F(Dialogos, TheSearchActionsFillTheirOwnField) {
    DialogAjustarCuentas d(folder.path(), year());
    auto elegir = [](const QString& code) {
        // Queued before trigger(), which opens the picker modally and blocks; the timer then fires
        // inside the picker's loop, where activeModalWidget is the picker.
        QTimer::singleShot(0, [code] {
            auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* tree = picker ? picker->findChild<QTreeWidget*>("tree_cuentas") : nullptr;
            if (!tree) return;
            if (code.isEmpty()) {
                picker->close();
                return;
            }
            tree->setCurrentItem(fila(tree, code));
            // Return on the tree takes its current row as the choice.
            QTest::keyClick(tree, Qt::Key_Return);
        });
    };
    QStringList campos;
    run(d, [&] {
        elegir("1.1.1.02.03");
        d.actionHasta->trigger();
        campos << d.line_cta_desde->text() + " " + d.line_cta_hasta->text();
        elegir("1.1.2.01.01");
        d.actionDesde->trigger();
        campos << d.line_cta_desde->text() + " " + d.line_cta_hasta->text();
        // An empty code closes the picker without a choice, and the third entry shows both fields
        // unchanged.
        elegir("");
        d.actionDesde->trigger();
        campos << d.line_cta_desde->text() + " " + d.line_cta_hasta->text();
        // Closes the range dialog so that run() returns; its result is not checked.
        d.widget()->close();
    });
    EXPECT_EQ(campos, QStringList({"1.1.1.01.01 1.1.1.02.03", "1.1.2.01.01 1.1.1.02.03", "1.1.2.01.01 1.1.1.02.03"}));
}

}  // namespace
