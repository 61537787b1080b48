// The chart's dialogs offscreen on a program folder with the shipped chart: the
// pickers answer the record number of the row chosen and 0 when closed, and
// refuse a row another workstation deleted meanwhile, and as the other
// subsystems' dialogs are handed them they show what was asked; the add-account
// dialog saves and proposes the next code; the import dialog replaces an empty chart.
#include "NuevoListaCuentas.h"
#include "altacuenta.h"
#include "chart.h"
#include "importarCuenta.h"
#include "listacuentas.h"
#include "messages.h"
#include "pickers.h"
#include "selectores.h"
#include "dbfread.h"
#include "programfolder.h"
#include "tablas.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace accounts;
using namespace tablas;
using testsupport::ProgramFolder;

namespace {

// Runs `inside` once the dialog's modal loop is running.
template <class D>
int run(D& dialog, std::function<void()> inside) {
    QTimer::singleShot(0, [inside] { inside(); });
    return dialog.exec();
}

QTreeWidgetItem* itemOf(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString&) { alerts << text; };
        scoped = std::make_unique<messages::ScopedHook>(hook);
    }
    QString year() const { return folder.yearFolder(1, 2024); }
    QString plan() const { return year() + "/planctas"; }

    ProgramFolder folder;
    QStringList alerts;
    std::unique_ptr<messages::ScopedHook> scoped;
};

TEST_F(DialogTest, AccountPickerAnswersTheRecordOfTheChosenAccount) {
    Chart chart(year(), "111220");
    int postable = 0;
    for (const Cuenta& c : chart.cuentas()) postable += c.subcuentas == 0;

    NuevoListaCuentas picker(nullptr, plan());
    ASSERT_EQ(picker.tree_cuentas->topLevelItemCount(), postable);
    EXPECT_EQ(itemOf(picker.tree_cuentas, "1.1.1.01.00"), nullptr);  // a summary account
    const int answer = run(picker, [&] {
        picker.tree_cuentas->setCurrentItem(itemOf(picker.tree_cuentas, "1.1.1.01.02"));
        QTest::keyClick(picker.tree_cuentas, Qt::Key_Return);
    });
    EXPECT_EQ(quint32(answer), chart.cuenta("1.1.1.01.02").recno);

    NuevoListaCuentas closed(nullptr, plan());
    EXPECT_EQ(run(closed, [&] { closed.widget()->reject(); }), 0);
}

TEST_F(DialogTest, APickerRefusesARowDeletedMeanwhile) {
    Chart chart(year(), "111220");
    const quint32 fondo = chart.cuenta("1.1.1.01.03").recno;
    NuevoListaCuentas picker(nullptr, plan());
    bool stayedOpen = false;
    const int answer = run(picker, [&] {
        ASSERT_TRUE(chart.eliminar("1.1.1.01.03"));  // another workstation
        ASSERT_TRUE(chart.agregarSubcuenta("1.1.1.02.00"));  // takes the blank row
        ASSERT_EQ(chart.cuenta("1.1.1.02.05").recno, fondo);
        picker.listo(itemOf(picker.tree_cuentas, "1.1.1.01.03"));
        stayedOpen = picker.widget()->isVisible();
        EXPECT_EQ(itemOf(picker.tree_cuentas, "1.1.1.01.03"), nullptr);
        picker.listo(itemOf(picker.tree_cuentas, "1.1.1.02.05"));
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(quint32(answer), fondo);  // the same record, chosen again under its new code
}

TEST_F(DialogTest, RecordPickerOverAccountsAndTemplates) {
    auto postable = [](const dbserver& t) {
        return numero(t.get("SUBCUENTAS")) == 0 && !texto(t.get("CODIGO")).isEmpty();
    };
    listacuentas cuentas(nullptr, plan(), {"codigo", "detalle", "alias"}, {"Código", "Detalle", "Alias"}, QVariant(),
                         1, "codigo", postable, true, "111220");
    QTreeWidgetItem* caja = itemOf(cuentas.treeWidget, "1.1.1.01.01");
    ASSERT_NE(caja, nullptr);
    EXPECT_EQ(caja->text(2), "1");
    bool openAfterEmptyChoice = false;
    const int answer = run(cuentas, [&] {
        cuentas.listo();  // no current item: nothing happens
        openAfterEmptyChoice = cuentas.widget()->isVisible();
        cuentas.treeWidget->setCurrentItem(caja);
        cuentas.btnselec->click();
    });
    EXPECT_TRUE(openAfterEmptyChoice);
    EXPECT_EQ(quint32(answer), Chart(year(), "111220").cuenta("1.1.1.01.01").recno);

    // Template entries: a row without number is free and never listed.
    {
        dbserver asitipo(year() + "/asitipo", year() + "/asitipo");
        for (qlonglong n : {2, 0, 1}) {
            ASSERT_TRUE(asitipo.Append());
            asitipo.set("NUMERO", n);
            asitipo.set("DETALLE", QString("Plantilla %1").arg(n));
        }
    }
    listacuentas plantillas(nullptr, year() + "/asitipo", {"numero", "detalle"}, {"Número", "Detalle"}, 2, 1,
                            "numero", {}, false, "111220");
    ASSERT_EQ(plantillas.treeWidget->topLevelItemCount(), 2);
    EXPECT_EQ(plantillas.treeWidget->topLevelItem(0)->text(0), "1");
    EXPECT_FALSE(plantillas.btnedita->isEnabled());
    EXPECT_EQ(run(plantillas, [&] { plantillas.widget()->reject(); }), 0);
    const int second = run(plantillas, [&] {
        plantillas.treeWidget->setCurrentItem(plantillas.treeWidget->topLevelItem(1));
        plantillas.listo();
    });
    EXPECT_EQ(second, 1);  // "Plantilla 2" was appended first
}

// The pickers the other subsystems' dialogs are handed: each shows the rows, the
// title and the add button asked for, over the dialog that asked, and answers
// the record of the row chosen.
TEST_F(DialogTest, ThePickersHandedOverShowWhatWasAsked) {
    entregarSelectores();
    {
        dbserver asitipo(year() + "/asitipo", year() + "/asitipo");
        for (qlonglong n : {2, 0, 1}) {
            ASSERT_TRUE(asitipo.Append());
            asitipo.set("NUMERO", n);
        }
    }
    QWidget owner;
    // What the picker shown looked like: its title, whether it is over `owner`, its
    // rows, the add button ("" hidden, "on", "off"); then the row of `choose` is chosen.
    struct Seen {
        QString title;
        bool overOwner = false;
        int rows = -1;
        QString add;
    };
    auto look = [&owner](Seen* seen, const QString& choose) {
        QTimer::singleShot(0, [&owner, seen, choose] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* tree = d ? d->findChild<QTreeWidget*>() : nullptr;
            if (!tree) {
                if (d) d->reject();
                return;
            }
            seen->title = d->windowTitle();
            seen->overOwner = d->parentWidget() == &owner;
            seen->rows = tree->topLevelItemCount();
            if (auto* add = d->findChild<QPushButton*>("btnedita"))
                seen->add = add->isHidden() ? "" : add->isEnabled() ? "on" : "off";
            tree->setCurrentItem(itemOf(tree, choose));
            if (auto* select = d->findChild<QPushButton*>("btnselec")) select->click();
            else QTest::keyClick(tree, Qt::Key_Return);
        });
    };
    using Agregar = selectores::Registros::Agregar;
    struct Case {
        Agregar agregar;
        QString titulo;
        QString title;  // shown
        QString add;
    } cases[] = {
        {Agregar::Activo, "", "Plan de cuentas", "on"},
        {Agregar::Inactivo, "", "Plan de cuentas", "off"},
        {Agregar::Oculto, "Asientos tipo", "Asientos tipo", ""},
    };
    for (const Case& c : cases) {
        selectores::Registros r;
        r.tabla = year() + "/asitipo";
        r.campos = QStringList{"numero", "detalle"};
        r.titulos = QStringList{"Número", "Detalle"};
        r.cliente = 1;
        r.orden = "numero";
        r.filtro = [](const dbserver& t) { return numero(t.get("NUMERO")) > 0; };
        r.agregar = c.agregar;
        r.mascara = "111220";
        r.titulo = c.titulo;
        Seen seen;
        look(&seen, "2");
        EXPECT_EQ(selectores::elegirRegistro(&owner, r), 1u) << c.add.toStdString();  // appended first
        EXPECT_EQ(seen.title, c.title);
        EXPECT_TRUE(seen.overOwner);
        EXPECT_EQ(seen.rows, 2);  // the blank row is not listed
        EXPECT_EQ(seen.add, c.add);
    }

    Seen seen;
    look(&seen, "1.1.1.01.02");
    EXPECT_EQ(selectores::elegirCuenta(&owner, plan()), Chart(year(), "111220").cuenta("1.1.1.01.02").recno);
    EXPECT_TRUE(seen.overOwner);
}

// A table another workstation holds for itself is not shown as an empty list:
// the user is told, and can close the picker and try again.
TEST_F(DialogTest, APickerOverABusyTableSaysSo) {
    struct Case {
        const char* table;
        std::function<int()> rowsShown;
    } cases[] = {
        {"planctas",
         [&] {
             NuevoListaCuentas d(nullptr, plan());
             return d.tree_cuentas->topLevelItemCount();
         }},
        {"asitipo",
         [&] {
             listacuentas d(nullptr, year() + "/asitipo", {"numero", "detalle"}, {"Número", "Detalle"}, 2, 1,
                            "numero", {}, false, "111220");
             return d.treeWidget->topLevelItemCount();
         }},
    };
    for (const Case& k : cases) {
        alerts.clear();
        const QString table = year() + "/" + k.table;
        dbserver other(table, table, false);
        ASSERT_TRUE(other.isOpen());
        EXPECT_EQ(k.rowsShown(), 0) << k.table;
        EXPECT_EQ(alerts, QStringList({tablaOcupada()})) << k.table;
    }

    // Held only once the list is shown, the table cannot confirm the choice; that
    // says nothing about the row, which nobody changed.
    NuevoListaCuentas cuentas(nullptr, plan());
    listacuentas plantillas(nullptr, year() + "/asitipo", {"numero", "detalle"}, {"Número", "Detalle"}, 2, 1,
                            "numero", {}, false, "111220");
    {
        dbserver asitipo(year() + "/asitipo", year() + "/asitipo");
        ASSERT_TRUE(asitipo.Append());
        asitipo.set("NUMERO", qlonglong(1));
    }
    plantillas.vaciar();
    plantillas.cargar(plantillas.oTitulos);
    ASSERT_EQ(plantillas.treeWidget->topLevelItemCount(), 1);
    struct Choice {
        const char* table;
        std::function<void()> choose;
    } choices[] = {
        {"planctas", [&] { cuentas.listo(itemOf(cuentas.tree_cuentas, "1.1.1.01.01")); }},
        {"asitipo",
         [&] {
             plantillas.treeWidget->setCurrentItem(plantillas.treeWidget->topLevelItem(0));
             plantillas.listo();
         }},
    };
    for (const Choice& k : choices) {
        alerts.clear();
        const QString table = year() + "/" + k.table;
        dbserver other(table, table, false);
        ASSERT_TRUE(other.isOpen());
        k.choose();
        EXPECT_EQ(alerts, QStringList({tablaOcupada()})) << k.table;
    }
}

TEST_F(DialogTest, AddAccountSavesAndProposesTheNextCode) {
    altacuenta alta(nullptr, "111220", QString(), year());
    EXPECT_EQ(alta.validator("111220"), "\\d\\.\\d\\.\\d\\.\\d\\d\\.\\d\\d");
    EXPECT_EQ(alta.alias->text(), "000");
    const int answer = run(alta, [&] {
        alta.codigo->setText("6");
        alta.descripcion->setText("Cuentas de orden");
        alta.btnseguir->click();
        EXPECT_EQ(alta.codigo->text(), "6.1.0.00.00");
        EXPECT_TRUE(alta.descripcion->text().isEmpty());
        alta.checkBox->setChecked(true);
        alta.descripcion->setText("Deudoras");
        alta.btnseguir->click();
        EXPECT_EQ(alta.codigo->text(), "6.2.0.00.00");
        alta.codigo->setText("6.1");  // taken: refused, the dialog stays
        alta.btnguardar->click();
        EXPECT_EQ(alerts.value(0), "La cuenta ya existe");
        alta.codigo->setText("6.2");
        alta.descripcion->setText("Acreedoras");
        alta.btnguardar->click();
    });
    EXPECT_EQ(answer, 1);
    Chart chart(year(), "111220");
    EXPECT_EQ(chart.cuenta("6.0.0.00.00").subcuentas, 2);
    EXPECT_EQ(chart.cuenta("6.2.0.00.00").detalle, "Acreedoras");

    altacuenta cancelled(nullptr, "111220", QString(), year());
    EXPECT_EQ(run(cancelled, [&] { cancelled.btncancelar->click(); }), 0);
}

TEST_F(DialogTest, ImportDialogReplacesTheEmptyChart) {
    folder.addClient(2, "B2", "Beta SRL", 111220, {2024}, false);
    folder.addClient(3, "C3", "Gama SRL", 112300, {2024});
    importarCuenta dialog(111220, 2, folder.path(), 2024);
    ASSERT_EQ(dialog.treeImportar->topLevelItemCount(), 1);
    QTreeWidgetItem* client = dialog.treeImportar->topLevelItem(0);
    EXPECT_EQ(client->text(0), "A1 - Alfa SA");
    ASSERT_EQ(client->childCount(), 1);
    run(dialog, [&] {
        dialog.treeImportar->setCurrentItem(client);
        EXPECT_FALSE(dialog.importar(folder.path()));  // a client item: nothing
        dialog.treeImportar->setCurrentItem(client->child(0));
        dialog.btnImportar->click();
    });
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(";").toStdString();
    EXPECT_EQ(Chart(folder.yearFolder(2, 2024), "111220").cuentas().size(),
              Chart(year(), "111220").cuentas().size());
}

}  // namespace
