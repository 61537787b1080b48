// The chart page of the main window, offscreen, on a program folder with one
// client of mask 111220 and the shipped chart: the tree as the chart holds it,
// adding with and without a selection, the in-place editors (Return stores,
// Escape discards, a refused code changes nothing), deleting, and the import
// button shown exactly when the chart is empty.
#include "ppal.h"

#include "chart.h"
#include "messages.h"
#include "dbfread.h"
#include "programfolder.h"
#include "tablas.h"

#include <QLineEdit>
#include <QTimer>
#include <QTest>

using testsupport::ProgramFolder;

namespace {

class ChartPage : public ::testing::Test {
protected:
    void SetUp() override {
        tablas::setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
        folder.addClient(2, "B2", "Beta SRL", 111220, {2024}, false);
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString&) { alerts << text; };
        scoped = std::make_unique<messages::ScopedHook>(hook);
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        p = std::make_unique<ppal>(false);
        show(1, 2024);
    }
    void TearDown() override {
        p.reset();
        QDir::setCurrent(previous);
    }
    void show(int client, int year) {
        p->nCurCli = client;
        p->nPeriodoActual = year;
        p->llenarPlan();
    }
    QTreeWidgetItem* item(const QString& code) const {
        const auto found = p->treePlan->findItems(code, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    accounts::Chart chart() const { return accounts::Chart(folder.yearFolder(1, 2024), "111220"); }
    QLineEdit* editor(QTreeWidgetItem* it, int col) const {
        return qobject_cast<QLineEdit*>(p->treePlan->itemWidget(it, col));
    }

    ProgramFolder folder;
    QStringList alerts;
    std::unique_ptr<messages::ScopedHook> scoped;
    QString previous;
    std::unique_ptr<ppal> p;
};

TEST_F(ChartPage, TheTreeShowsTheChartUnderItsParents) {
    EXPECT_EQ(p->treePlan->topLevelItemCount(), 5);
    EXPECT_TRUE(p->btnImportarPlan->isHidden());
    QTreeWidgetItem* caja = item("1.1.1.01.01");
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->parent(), item("1.1.1.01.00"));
    EXPECT_EQ(caja->text(1), "Caja en pesos");
    EXPECT_EQ(caja->text(2), "1");
    EXPECT_EQ(caja->text(3), "Ninguno");
    EXPECT_EQ(int(caja->flags()), 35);
    EXPECT_EQ(p->obtenerInputMask("1.1.1.01.01"), "\\1\\.\\1\\.\\1\\.\\0\\1\\.99");

    show(2, 2024);  // an empty chart
    EXPECT_EQ(p->treePlan->topLevelItemCount(), 0);
    EXPECT_FALSE(p->btnImportarPlan->isHidden());
    p->agregarCuenta();
    EXPECT_NE(item("1.0.0.00.00"), nullptr);
    EXPECT_TRUE(p->btnImportarPlan->isHidden());
    p->treePlan->setCurrentItem(item("1.0.0.00.00"));
    p->eliminarCuenta();
    EXPECT_EQ(p->treePlan->topLevelItemCount(), 0);
    EXPECT_FALSE(p->btnImportarPlan->isHidden());

    // A chart another workstation holds for itself is not shown as an empty one.
    {
        const QString plan = folder.yearFolder(1, 2024) + "/planctas";
        dbserver other(plan, plan, false);
        ASSERT_TRUE(other.isOpen());
        show(1, 2024);
    }
    EXPECT_TRUE(p->btnImportarPlan->isHidden());
    EXPECT_EQ(alerts.value(0), tablaOcupada());
    show(1, 2024);
    EXPECT_EQ(p->treePlan->topLevelItemCount(), 5);
}

TEST_F(ChartPage, AddingHandsTheAliasDownAndDeletingRemovesTheItem) {
    p->treePlan->setCurrentItem(nullptr);
    p->agregarCuenta();
    QTreeWidgetItem* seis = item("6.0.0.00.00");
    ASSERT_NE(seis, nullptr);
    ASSERT_TRUE(chart().cambiarAlias("6.0.0.00.00", 300));
    seis->setText(2, "300");
    p->treePlan->setCurrentItem(seis);
    p->agregarCuenta();
    EXPECT_EQ(seis->text(2), "0");
    ASSERT_EQ(seis->childCount(), 1);
    EXPECT_EQ(seis->child(0)->text(0), "6.1.0.00.00");
    EXPECT_EQ(seis->child(0)->text(2), "300");

    p->treePlan->setCurrentItem(seis);
    p->eliminarCuenta();  // has a sub-account
    EXPECT_EQ(alerts.value(0), "No se puede modificar la cuenta porque la misma contiene subcuentas");
    p->treePlan->setCurrentItem(seis->child(0));
    QTest::keyClick(p->treePlan, Qt::Key_Delete);
    EXPECT_EQ(seis->childCount(), 0);
    EXPECT_EQ(chart().cuenta("6.0.0.00.00").subcuentas, 0);

    p->treePlan->setCurrentItem(item("1.1.1.01.01"));  // the mask's deepest level
    p->agregarCuenta();
    EXPECT_EQ(alerts.value(1), "La cuenta seleccionada no puede tener subcuentas");
}

// The tree may still show sub-accounts another workstation deleted; deleting
// their parent then takes those items along, and with them a cell whose editor is
// still open (a code left half typed). The window must forget that editor and its
// item, or the next editor it opens reaches into freed ones.
TEST_F(ChartPage, DeletingAParentForgetsAnEditorOpenBelowIt) {
    p->treePlan->setCurrentItem(nullptr);
    p->agregarCuenta();
    QTreeWidgetItem* seis = item("6.0.0.00.00");
    ASSERT_NE(seis, nullptr);
    p->treePlan->setCurrentItem(seis);
    p->agregarCuenta();
    QTreeWidgetItem* hija = item("6.1.0.00.00");
    ASSERT_NE(hija, nullptr);
    p->editarCuenta(hija, 0);
    QLineEdit* ed = editor(hija, 0);
    ASSERT_NE(ed, nullptr);
    ed->end(false);
    QTest::keyClick(ed, Qt::Key_Backspace);
    ASSERT_FALSE(ed->hasAcceptableInput());

    ASSERT_TRUE(chart().eliminar("6.1.0.00.00"));  // another workstation
    p->treePlan->setCurrentItem(seis);
    p->eliminarCuenta();
    EXPECT_EQ(item("6.0.0.00.00"), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(p->oLineEditPlan, nullptr);
    EXPECT_EQ(p->oTreeWidgetItem, nullptr);

    QTreeWidgetItem* caja = item("1.1.1.01.01");
    p->treePlan->setCurrentItem(caja);
    p->editarCuenta(caja, 1);
    ASSERT_NE(editor(caja, 1), nullptr);
    editor(caja, 1)->setText("Caja");
    p->lineToTreeWidget();
    EXPECT_EQ(chart().cuenta("1.1.1.01.01").detalle, "Caja");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(";").toStdString();
}

// While the clients' table is held elsewhere the client's mask cannot be read:
// the launchers say so rather than answer as if the chart were full or the mask
// had no other client.
TEST_F(ChartPage, WithoutTheMaskNothingIsAddedOrImported) {
    const QByteArray before = [&] {
        QFile f(folder.yearFolder(1, 2024) + "/planctas.dbf");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    struct Case {
        const char* what;
        std::function<void()> launch;
    } cases[] = {
        {"a top-level account", [&] {
             p->treePlan->setCurrentItem(nullptr);
             p->agregarCuenta();
         }},
        {"a sub-account", [&] {
             p->treePlan->setCurrentItem(item("1.1.1.01.00"));
             p->agregarCuenta();
         }},
        {"the add-account dialog", [&] { p->agregarCuentaNueva(); }},
        {"the import", [&] { p->importarPlan(); }},
    };
    for (const Case& k : cases) {
        alerts.clear();
        bool dialogo = false;
        {
            dbserver other(folder.path() + "/usuario", folder.path() + "/usuario", false);
            ASSERT_TRUE(other.isOpen());
            // A dialog that opens all the same is closed, so the case ends.
            QTimer::singleShot(0, [&] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    dialogo = true;
                    w->close();
                }
            });
            k.launch();
        }
        QApplication::processEvents();
        EXPECT_FALSE(dialogo) << k.what;
        EXPECT_EQ(alerts, QStringList({tablaOcupada()})) << k.what;
    }
    QFile f(folder.yearFolder(1, 2024) + "/planctas.dbf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// The alias cell and its refusal show what the user typed, leading zeros kept.
TEST_F(ChartPage, TheAliasEditorShowsTheTypedText) {
    // The shipped chart: 5 is the savings account's alias; 50 is freed.
    const accounts::Cambio libre = chart().cambiarAlias("1.2.2.02.05", 0);
    ASSERT_TRUE(libre) << libre.error.toStdString();
    struct Caso {
        const char* escrito;
        const char* aviso;  // null: stored
        const char* celda;
        int alias;
    } casos[] = {
        {"005", "Ya existe una cuenta con el alias 005", "1", 1},
        {"5", "Ya existe una cuenta con el alias 5", "1", 1},
        {"050", nullptr, "050", 50},
        {"01", nullptr, "01", 1},  // its own alias again
    };
    for (const Caso& c : casos) {
        alerts.clear();
        QTreeWidgetItem* caja = item("1.1.1.01.01");
        ASSERT_NE(caja, nullptr);
        caja->setText(2, "1");
        ASSERT_TRUE(chart().cambiarAlias("1.1.1.01.01", 1));
        p->treePlan->setCurrentItem(caja);
        p->editarCuenta(caja, 2);
        QLineEdit* ed = editor(caja, 2);
        ASSERT_NE(ed, nullptr) << c.escrito;
        ed->setText(c.escrito);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(alerts, c.aviso ? QStringList({c.aviso}) : QStringList()) << c.escrito;
        EXPECT_EQ(caja->text(2), c.celda) << c.escrito;
        EXPECT_EQ(chart().cuenta("1.1.1.01.01").alias, c.alias) << c.escrito;
    }
}

TEST_F(ChartPage, InPlaceEditorsStoreOnReturnAndDiscardOnEscape) {
    p->resize(1000, 600);
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p->MainWindow));
    QTreeWidgetItem* caja = item("1.1.1.01.01");
    p->treePlan->setCurrentItem(caja);

    // Return on the tree opens the description editor; Return there stores it,
    // and is not taken as a new Return by the tree.
    QTest::keyClick(p->treePlan, Qt::Key_Return);
    QLineEdit* ed = editor(caja, 1);
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    QTest::keyClicks(ed, "Caja chica");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(caja->text(1), "Caja chica");
    EXPECT_EQ(chart().cuenta("1.1.1.01.01").detalle, "Caja chica");
    QApplication::processEvents();
    EXPECT_EQ(editor(caja, 1), nullptr);  // the Return that ended the edit opened nothing
    EXPECT_FALSE(p->lIgnorarTecla);

    // Escape discards, also through the focus loss of the removal.
    p->editarCuenta(caja, 1);
    ed = editor(caja, 1);
    ASSERT_NE(ed, nullptr);
    ed->setText("Otra cosa");
    QTest::keyClick(ed, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(chart().cuenta("1.1.1.01.01").detalle, "Caja chica");

    // The code editor types the account's own group only; a taken code is refused.
    p->editarCuenta(caja, 0);
    ed = editor(caja, 0);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->cursorPosition(), 9);
    QTest::keyClicks(ed, "02");
    EXPECT_EQ(ed->text(), "1.1.1.01.02");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(alerts.value(0), "Ya existe una cuenta con el código 1.1.1.01.02");
    EXPECT_EQ(caja->text(0), "1.1.1.01.01");
    p->editarCuenta(caja, 0);
    ed = editor(caja, 0);
    QTest::keyClicks(ed, "09");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(caja->text(0), "1.1.1.01.09");
    EXPECT_NE(chart().cuenta("1.1.1.01.09").recno, 0u);

    // Alias: refused on a summary account before any editor opens.
    p->editarCuenta(item("1.1.1.01.00"), 2);
    EXPECT_EQ(editor(item("1.1.1.01.00"), 2), nullptr);
    EXPECT_EQ(alerts.value(1), "La cuenta no puede tener alias ya que posee subcuentas");

    // A code left half typed ends no edit when the editor loses the focus; opening
    // another editor discards it rather than leave it in its cell, showing a code
    // the chart never got, and answering for the other editor's cell.
    QTreeWidgetItem* banco = item("1.1.1.01.02");
    p->editarCuenta(caja, 0);
    ed = editor(caja, 0);
    ASSERT_NE(ed, nullptr);
    ed->end(false);
    QTest::keyClick(ed, Qt::Key_Backspace);
    ASSERT_FALSE(ed->hasAcceptableInput());
    p->treePlan->setFocus();
    p->treePlan->setCurrentItem(banco);
    p->editarCuenta(banco, 1);
    QApplication::processEvents();
    EXPECT_EQ(editor(caja, 0), nullptr);
    ASSERT_NE(editor(banco, 1), nullptr);
    editor(banco, 1)->setText("Banco");
    QTest::keyClick(editor(banco, 1), Qt::Key_Return);
    EXPECT_EQ(banco->text(1), "Banco");
    EXPECT_EQ(caja->text(0), "1.1.1.01.09");
    EXPECT_EQ(chart().cuenta("1.1.1.01.09").detalle, "Caja chica");
}

}  // namespace
