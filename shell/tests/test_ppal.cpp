// The main window controller on the offscreen platform: the state it starts in
// without clients, its wiring, page switching with the sidebar's button looks,
// the sliding sidebar, the snackbar, and Enter as Tab in the client wizard.
#include "ppal.h"

#include <dbserver.h>
#include <engine/error.h>
#include <messages.h>
#include <testsupport.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

const QString Activo = QString::fromLatin1(shell::EstiloBotonActivo);
const QString Inactivo = QString::fromLatin1(shell::EstiloBotonInactivo);

// The shipped program folder that the build writes.
const QString Shipped = testsupport::shippedProgramFolder();

// Rows of `usuario` with these IDs (0: a removed client, blanked). The folder
// has no index files yet; the controller builds them from these rows.
void addClients(const QString& folder, std::initializer_list<int> ids) {
    dbserver t(folder + "/usuario");
    ASSERT_TRUE(t.isOpen());
    for (int id : ids) {
        ASSERT_TRUE(t.Append());
        t.fieldPut("ID", id);
        if (id) t.fieldPut("NOMBRE", QString("Cliente %1").arg(id));
        t.unlock();
    }
}

// A fresh program folder, as shipped, as the current directory, and the
// controller built in it.
class Ppal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(testsupport::copyTree(Shipped, folder.path())) << "build the programa target first";
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        p = std::make_unique<ppal>(false);
    }
    void TearDown() override {
        p.reset();
        QDir::setCurrent(previous);
    }

    void showWindow() {
        p->resize(1000, 600);
        p->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p->MainWindow));
    }

    QFrame* visiblePage() const {
        QFrame* shown = nullptr;
        for (QFrame* f : pages())
            if (f->isVisibleTo(p->MainWindow)) {
                EXPECT_EQ(shown, nullptr) << "two pages shown";
                shown = f;
            }
        return shown;
    }

    std::vector<QFrame*> pages() const {
        return {p->frame_plandecuentas, p->frame_asientos,     p->frame_listados,
                p->frame_config,        p->frame_altacliente1, p->frame_altacliente2,
                p->frame_altacliente3,  p->frame_migrar};
    }

    std::vector<QPushButton*> navButtons() const {
        return {p->btnPlan, p->btnAsientos, p->btnListado, p->btnConfig, p->btnMigrar};
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<ppal> p;
};

TEST_F(Ppal, WithoutClientsItOpensOnTheWizardWithNavigationDisabled) {
    EXPECT_EQ(p->cDefaultPath, QDir(folder.path()).canonicalPath());
    EXPECT_EQ(visiblePage(), p->frame_altacliente1);
    const std::vector<QPushButton*> nav = {p->btnPlan,   p->btnAsientos,  p->btnListado,
                                           p->btnConfig, p->btnMigrar,    p->btnPeriodo,
                                           p->side_btnSelecCliente, p->altaCliente1_btnVolver};
    for (QPushButton* b : nav) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : navButtons()) EXPECT_EQ(b->styleSheet(), Inactivo);
    EXPECT_TRUE(p->frame_periodos->isHidden());
    EXPECT_TRUE(p->frame_clientes->isHidden());
    EXPECT_TRUE(p->framemigrar_notfound->isHidden());

    p->habilitarSistema();
    for (QPushButton* b : nav) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(Ppal, MissingProgramIndexesAreCreatedAtStart) {
    EXPECT_TRUE(QFile::exists(folder.filePath("usuario.cdx")));
    EXPECT_TRUE(QFile::exists(folder.filePath("config.cdx")));
    EXPECT_FALSE(QFile::exists(folder.filePath("datos.cdx"))) << "datos has no index";
}

// Which page the window opens on depends on the clients that usuario holds;
// removed clients (blanked rows) do not count.
TEST(PpalStart, TheFirstPageDependsOnTheClients) {
    struct Case {
        std::initializer_list<int> ids;
        bool wizard;
    };
    const Case cases[] = {{{}, true}, {{0, 0}, true}, {{0, 3}, false}, {{1, 2}, false}};
    // These clients have no folders, so selecting one is refused with a message;
    // it is answered here (the page does not depend on it).
    QStringList alerts;
    messages::ScopedHook hook(
        {[&](const QString& text, const QString&) { alerts << text; }, {}, {}});
    for (const Case& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(testsupport::copyTree(Shipped, folder.path()));
        addClients(folder.path(), c.ids);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        {
            ppal p(false);
            SCOPED_TRACE(c.ids.size());
            EXPECT_EQ(p.frame_altacliente1->isVisibleTo(p.MainWindow), c.wizard);
            EXPECT_EQ(p.frame_plandecuentas->isVisibleTo(p.MainWindow), !c.wizard);
            EXPECT_EQ(p.btnPlan->isEnabled(), !c.wizard);
            EXPECT_EQ(p.btnPlan->styleSheet(), c.wizard ? Inactivo : Activo);
            EXPECT_EQ(alerts.isEmpty(), c.wizard);
            alerts.clear();
        }
        QDir::setCurrent(previous);
    }
}

// usuario held by another workstation at start (its index rebuild, a layout
// conversion) is a table that cannot be read, not a program without clients:
// the error goes to the handler, and once it is free the clients are there.
TEST(PpalStart, ClientTableHeldElsewhereIsAskedAboutNotTakenForNoClients) {
    QStringList alerts;
    messages::ScopedHook hook(
        {[&](const QString& text, const QString&) { alerts << text; }, {}, {}});
    QTemporaryDir folder;
    ASSERT_TRUE(testsupport::copyTree(Shipped, folder.path()));
    addClients(folder.path(), {1, 2});
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    { ppal first(false); }  // builds the index files while usuario is free

    auto holder = std::make_unique<dbserver>(folder.path() + "/usuario", QVariant(), false);
    ASSERT_TRUE(holder->isOpen());
    int asked = 0;
    engine::ErrorHandler before = engine::setErrorHandler([&](const engine::AppError& e) {
        if (e.kind == engine::KindOpen) return engine::silentRules(e);
        ++asked;
        EXPECT_TRUE(e.canRetry);
        holder.reset();  // the other workstation is done
        return engine::ErrorAction::Retry;
    });
    {
        ppal p(false);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(p.frame_plandecuentas->isVisibleTo(p.MainWindow));
        EXPECT_FALSE(p.frame_altacliente1->isVisibleTo(p.MainWindow));
        EXPECT_TRUE(p.btnPlan->isEnabled());
    }
    engine::setErrorHandler(before);
    QDir::setCurrent(previous);
}

TEST_F(Ppal, FixedListsHeadersAndTheMaskValidator) {
    auto headers = [](QTreeWidget* t) {
        QStringList h;
        for (int i = 0; i < t->columnCount(); ++i) h << t->headerItem()->text(i);
        return h;
    };
    EXPECT_EQ(headers(p->treePlan), QStringList({"CÓDIGO", "DESCRIPCIÓN", "ALIAS", "ÍNDICE DE AJUSTE"}));
    EXPECT_EQ(headers(p->treeAsientos), QStringList({"Nº", "DETALLE", "FECHA", "DEBE", "HABER", "SALDO"}));
    EXPECT_EQ(p->comboListados->count(), 5);
    EXPECT_EQ(p->comboConfigListado->itemText(3), "XLSX");
    EXPECT_EQ(p->altaCliente_combocondiva->itemText(0), "Responsable inscripto");
    EXPECT_EQ(p->treePlan->editTriggers(), QAbstractItemView::NoEditTriggers);

    struct Case {
        const char* text;
        QValidator::State state;
    };
    const Case cases[] = {
        {"1.1.2.2.0.0", QValidator::Acceptable},
        {"1.1.2", QValidator::Intermediate},  // Return then does not confirm
        {"1.1.2.2.0.0.0", QValidator::Invalid},
        {"a", QValidator::Invalid},
    };
    for (const Case& c : cases) {
        QString t = c.text;
        int pos = 0;
        EXPECT_EQ(p->altaCliente_linemascara->validator()->validate(t, pos), c.state) << c.text;
    }
    EXPECT_EQ(p->altaCliente_linemascara->maxLength(), 15);
}

// Every row of the main window's wiring took: a signature that does not match
// its object's signal would attach nothing.
TEST_F(Ppal, EveryConnectionOfTheMainWindowTook) {
    std::map<QString, int> expected = {
        {"treePlan", 4},  // double click, current item, selection, key press
        {"treeAsientos", 2},
        {"MainWindow", 1},
    };
    const char* const single[] = {
        "btnPlan", "btnAsientos", "btnListado", "side_btnSelecCliente", "side_btnAgregarCliente",
        "altaCliente1_btnVolver", "altaCliente1_btnSiguiente", "altaCliente2_btnSiguiente",
        "altaCliente3_btnSiguiente", "altaCliente2_btnVolver", "altaCliente3_btnVolver",
        "btnAgregar", "btnEliminar", "btnAgregarAsiento", "btnEditarAsiento", "btnEliminarAsiento",
        "btnAsientosCierre", "btnAsientoApertura", "btnPeriodo", "side_btnAgregarPeriodo",
        "btnListar", "btnControlSidebar", "btnConfig", "btnGuardarConfig", "btnAgregarCuentaNueva",
        "btnRenumerar", "btnImportarPlan", "btnReorganizar", "btnMigrar", "migrar_btnmigrar",
        "migrar_comboClientes", "migrar_comboUbicaciones", "btnRefreshAsientos",
        "altaCliente_comboProvi", "migrar_checkOtro", "migrar_lineOtro", "migrar_btnExplorar",
        "btnAsientosTipo", "btnRecalcularBalance", "btnMayor", "btnCopiaDeSeguridad",
        "btn_indicesInflacion", "btn_asiento_ajuste", "btn_ajustarcuentas",
        "altaCliente_linecodigo", "altaCliente_linenombre", "altaCliente_linedireccion",
        "altaCliente_linecodigopostal", "altaCliente_linetelefono", "altaCliente_linefax",
        "altaCliente_combocondiva", "altaCliente_linecuit", "altaCliente_linefechaact",
        "altaCliente_linefechafin", "altaCliente_lineemail", "altaCliente_lineingbrutos",
        "altaCliente_linemascara"};
    for (const char* n : single) expected[n] = 1;
    expected["altaCliente_linefechaini"] = 2;  // editing finished, and Enter as Tab

    for (const auto& [name, count] : expected)
        EXPECT_EQ(p->oWiring.handlerCount(p->Q_(name)), count) << name.toStdString();
    EXPECT_EQ(p->oWiring.handlerCount(p->oClock.get()), 1);
    EXPECT_EQ(p->oWiring.handlerCount(p->oClock2.get()), 1);
}

TEST_F(Ppal, ShowFramePagesAndButtonLooks) {
    struct Case {
        const char* page;
        QFrame* ppal::*frame;
        QPushButton* ppal::*active;  // none: all five inactive
        std::vector<QPushButton* ppal::*> disabled;
    };
    const std::vector<Case> cases = {
        {"planCuentas", &ppal::frame_plandecuentas, &ppal::btnPlan, {&ppal::btnEliminar}},
        {"asientos", &ppal::frame_asientos, &ppal::btnAsientos,
         {&ppal::btnEditarAsiento, &ppal::btnEliminarAsiento}},
        {"listados", &ppal::frame_listados, &ppal::btnListado, {}},
        {"config", &ppal::frame_config, &ppal::btnConfig, {}},
        {"migrar", &ppal::frame_migrar, &ppal::btnMigrar, {}},
        {"altaCliente1", &ppal::frame_altacliente1, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // A selection made earlier enabled the page's buttons.
        for (auto b : c.disabled) (p.get()->*b)->setEnabled(true);
        p->showFrame(c.page);
        EXPECT_EQ(visiblePage(), p.get()->*c.frame);
        for (QPushButton* b : navButtons()) {
            const bool active = c.active && b == p.get()->*c.active;
            EXPECT_EQ(b->styleSheet(), active ? Activo : Inactivo) << b->objectName().toStdString();
        }
        for (auto b : c.disabled) EXPECT_FALSE((p.get()->*b)->isEnabled());
    }

    // An unknown name changes nothing.
    p->showFrame("config");
    p->showFrame("contabilidad");
    EXPECT_EQ(visiblePage(), p->frame_config);
    EXPECT_EQ(p->btnConfig->styleSheet(), Activo);
}

TEST_F(Ppal, TheWizardPagesSwapOnlyTheirOwnFrames) {
    p->showFrame("listados");
    p->showFrame("altaCliente2");
    // Only frames 1 and 2 are touched: the report page stays as it was.
    EXPECT_TRUE(p->frame_listados->isVisibleTo(p->MainWindow));
    EXPECT_TRUE(p->frame_altacliente2->isVisibleTo(p->MainWindow));
    EXPECT_EQ(p->btnListado->styleSheet(), Activo);

    p->showFrame("altaCliente1");
    p->showFrame("altaCliente2");
    EXPECT_EQ(visiblePage(), p->frame_altacliente2);
    p->showFrame("altaCliente3");
    EXPECT_EQ(visiblePage(), p->frame_altacliente3);

    p->altaCliente3_btnVolver->click();
    EXPECT_EQ(visiblePage(), p->frame_altacliente2);
    p->altaCliente2_btnVolver->click();
    EXPECT_EQ(visiblePage(), p->frame_altacliente1);
}

TEST_F(Ppal, TheWizardTitleTellsAddingFromModifyingAndUnlocksItsFields) {
    for (const bool modify : {true, false}) {
        p->altaCliente_linecodigo->setEnabled(false);
        p->altaCliente_linecuit->setEnabled(false);
        p->altaCliente_linemascara->setReadOnly(true);
        p->showFrame("migrar");
        p->showFrame("altaCliente1", modify);
        const QString title = modify ? "Modificar cliente" : "Agregar cliente";
        EXPECT_EQ(p->lblAltaCliente_1->text(), title);
        EXPECT_EQ(p->lblAltaCliente_2->text(), title);
        EXPECT_EQ(p->lblAltaCliente_3->text(), title);
        EXPECT_TRUE(p->altaCliente_linecodigo->isEnabled());
        EXPECT_TRUE(p->altaCliente_linecuit->isEnabled());
        EXPECT_FALSE(p->altaCliente_linemascara->isReadOnly());
        for (QPushButton* b : navButtons()) EXPECT_EQ(b->styleSheet(), Inactivo);
    }
}

TEST_F(Ppal, NavigationButtonsAndRecargarFrame) {
    p->habilitarSistema();
    const std::pair<QPushButton*, QFrame*> clicks[] = {
        {p->btnAsientos, p->frame_asientos}, {p->btnListado, p->frame_listados},
        {p->btnConfig, p->frame_config},     {p->btnPlan, p->frame_plandecuentas},
        {p->side_btnAgregarCliente, p->frame_altacliente1},
    };
    for (const auto& [button, frame] : clicks) {
        button->click();
        EXPECT_EQ(visiblePage(), frame) << button->objectName().toStdString();
    }

    p->btnPlan->click();
    p->btnEliminar->setEnabled(true);
    p->recargarFrame();  // shows the chart again, with nothing selected
    EXPECT_EQ(visiblePage(), p->frame_plandecuentas);
    EXPECT_FALSE(p->btnEliminar->isEnabled());

    for (QPushButton* b : {p->btnConfig, p->btnListado}) {
        b->click();
        QFrame* before = visiblePage();
        p->recargarFrame();
        EXPECT_EQ(visiblePage(), before);
        EXPECT_EQ(b->styleSheet(), Activo);
    }
}

TEST_F(Ppal, TheSidebarSlidesInStepsOfFifty) {
    showWindow();
    ASSERT_EQ(p->sidebar->width(), 250);

    // Ticks are run by hand: the timer only fires when the loop turns.
    p->btnControlSidebar->click();
    EXPECT_TRUE(p->oClock2->isActive());
    std::vector<int> widths;
    while (p->oClock2->isActive() && widths.size() < 10) {
        p->animarSidebar();
        widths.push_back(p->sidebar->width());
    }
    EXPECT_EQ(widths, std::vector<int>({200, 150, 100, 50, 0}));
    EXPECT_TRUE(p->sidebar->isHidden());

    p->btnControlSidebar->click();
    widths.clear();
    while (p->oClock2->isActive() && widths.size() < 10) {
        p->animarSidebar();
        widths.push_back(p->sidebar->width());
    }
    EXPECT_EQ(widths, std::vector<int>({50, 100, 150, 200, 250}));
    EXPECT_FALSE(p->sidebar->isHidden());
}

TEST_F(Ppal, AClickDuringTheSlideTurnsItBack) {
    showWindow();
    p->btnControlSidebar->click();
    p->animarSidebar();
    p->animarSidebar();
    ASSERT_EQ(p->sidebar->width(), 150);
    p->btnControlSidebar->click();
    p->animarSidebar();
    EXPECT_EQ(p->sidebar->width(), 200) << "turned back at the width it had";

    // Two quick clicks on an open sidebar, with the real timer: it ends open.
    QTRY_VERIFY_WITH_TIMEOUT(!p->oClock2->isActive(), 5000);
    ASSERT_EQ(p->sidebar->width(), 250);
    p->btnControlSidebar->click();
    p->btnControlSidebar->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p->oClock2->isActive(), 5000);
    EXPECT_EQ(p->sidebar->width(), 250);
    EXPECT_FALSE(p->sidebar->isHidden());
}

// Where a notice of width w stands once it has slid up.
QRect shownAt(ppal& p, int w, int above) {
    const int x = p.sidebar->width() + p.mainFrame->width() / 2 - w / 2;
    return {x, p.mainFrame->height() - above, w, 40};
}

TEST_F(Ppal, ANoticeSlidesUpAndGoesAwayOnItsOwn) {
    showWindow();
    p->desplegarSnackbar("Copia finalizada", 139);
    EXPECT_FALSE(p->oSnackFrame->isHidden());
    EXPECT_EQ(p->oSnackLbl->text(), "Copia finalizada");
    QTRY_COMPARE_WITH_TIMEOUT(p->oSnackFrame->geometry(), shownAt(*p, 139, 60), 1500);

    // Up, it stays for its 2200 ms, then goes.
    EXPECT_TRUE(p->oClock->isActive());
    EXPECT_EQ(p->oClock->interval(), 2200);
    EXPECT_FALSE(p->oSnackFrame->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(p->oSnackFrame->isHidden(), 5000);
    EXPECT_EQ(p->oSnackFrame->geometry(), shownAt(*p, 139, 0)) << "slid back below the main frame";
    EXPECT_FALSE(p->oClock->isActive());
}

TEST_F(Ppal, ANewNoticeRestartsTheTimer) {
    showWindow();
    p->desplegarSnackbar("Copia finalizada", 139);
    QTRY_VERIFY_WITH_TIMEOUT(p->oClock->remainingTime() < 1500, 5000);
    p->desplegarSnackbar("Recálculo realizado con éxito", 231);
    // The second notice has its whole time again, not what the first had left.
    EXPECT_GT(p->oClock->remainingTime(), 1500);
    // Past the end the first notice had: still up.
    QTRY_VERIFY_WITH_TIMEOUT(p->oClock->remainingTime() < 500, 5000);
    EXPECT_FALSE(p->oSnackFrame->isHidden());
    EXPECT_EQ(p->oSnackLbl->text(), "Recálculo realizado con éxito");
    EXPECT_EQ(p->oSnackFrame->width(), 231);
    QTRY_VERIFY_WITH_TIMEOUT(p->oSnackFrame->isHidden(), 5000);
}

TEST_F(Ppal, APageSwitchHidesTheNoticeAtOnce) {
    showWindow();
    p->desplegarSnackbar("Se han guardado las modificaciones", 282);
    p->showFrame("listados");
    EXPECT_TRUE(p->oSnackFrame->isHidden());
    // Its timer still fires later and slides the hidden frame; it stays hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!p->oClock->isActive(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(p->oAnimation.isNull(), 5000);  // the slide down is over
    EXPECT_TRUE(p->oSnackFrame->isHidden());
}

TEST_F(Ppal, AResizedWindowMovesTheNoticeEightyPixelsAboveTheBottom) {
    showWindow();
    p->desplegarSnackbar("Renumerado realizado correctamente", 295);
    QTRY_COMPARE_WITH_TIMEOUT(p->oSnackFrame->geometry(), shownAt(*p, 295, 60), 1500);
    p->resize(1200, 700);
    QTRY_COMPARE_WITH_TIMEOUT(p->mainFrame->height(), 700, 2000);
    EXPECT_EQ(p->oSnackFrame->geometry(), shownAt(*p, 295, 80));

    // A hidden notice stays where it was.
    QTRY_VERIFY_WITH_TIMEOUT(p->oSnackFrame->isHidden(), 5000);
    const QRect hidden = p->oSnackFrame->geometry();
    p->resize(1000, 600);
    QTRY_COMPARE_WITH_TIMEOUT(p->mainFrame->height(), 600, 2000);
    EXPECT_EQ(p->oSnackFrame->geometry(), hidden);
}

// The page of the client wizard a field lies on.
QFrame* wizardPage(ppal& p, QWidget* field) {
    for (QWidget* w = field; w; w = w->parentWidget())
        for (QFrame* f : {p.frame_altacliente1, p.frame_altacliente2, p.frame_altacliente3})
            if (w == f) return f;
    return nullptr;
}

TEST_F(Ppal, EnterInAWizardFieldMovesOnAsTab) {
    showWindow();
    QApplication::setActiveWindow(p->MainWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(p->MainWindow));
    const std::vector<QWidget*> fields = {
        p->altaCliente_linecodigo, p->altaCliente_linenombre, p->altaCliente_linedireccion,
        p->altaCliente_linecodigopostal, p->altaCliente_linetelefono, p->altaCliente_linefax,
        p->altaCliente_combocondiva, p->altaCliente_linecuit, p->altaCliente_linefechaact,
        p->altaCliente_linefechaini, p->altaCliente_linefechafin};
    for (QWidget* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        QFrame* page = wizardPage(*p, field);
        ASSERT_NE(page, nullptr);
        for (QFrame* f : pages()) f->setVisible(f == page);
        // Where Tab itself takes the focus from this field. A date field keeps
        // it and moves to its next section first.
        auto* date = qobject_cast<QDateTimeEdit*>(field);
        auto start = [&] {
            field->setFocus();
            if (date) date->setCurrentSectionIndex(0);
        };
        start();
        QTest::keyClick(field, Qt::Key_Tab);
        QWidget* afterTab = QApplication::focusWidget();
        const int sectionAfterTab = date ? date->currentSectionIndex() : -1;
        ASSERT_TRUE(afterTab != field || sectionAfterTab == 1);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            start();
            ASSERT_TRUE(field->hasFocus());
            int returns = 0;
            QMetaObject::Connection spy;
            if (auto* line = qobject_cast<QLineEdit*>(field))
                spy = QObject::connect(line, &QLineEdit::returnPressed, [&] { ++returns; });
            QTest::keyClick(field, key);
            EXPECT_EQ(QApplication::focusWidget(), afterTab);
            if (date) {
                EXPECT_EQ(date->currentSectionIndex(), sectionAfterTab);
            }
            EXPECT_EQ(returns, 0) << "the key itself is consumed";
            QObject::disconnect(spy);
        }
    }

    // Other keys reach the field.
    p->showFrame("altaCliente1");
    p->altaCliente_linecodigo->setFocus();
    QTest::keyClicks(p->altaCliente_linecodigo, "12");
    EXPECT_EQ(p->altaCliente_linecodigo->text(), "12");
}

}  // namespace
