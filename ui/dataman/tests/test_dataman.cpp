// Dataman's boxes, the collection of a form's widgets and the hook that answers
// boxes in place of the user.
#include "dataman.h"
#include "progreso.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Answers the next modal message box with `act` once it is on screen, and keeps
// what the box showed.
struct BoxAnswer {
    // Copied from the box just before act runs, so the test can read them after the box has
    // closed.
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QWidget* parent = nullptr;

    // Must be built before the call that opens the box. That call's exec blocks the test, and only
    // this timer, firing inside the modal loop, can reach the box.
    explicit BoxAnswer(std::function<void(QMessageBox*)> act) {
        // Polls every 5 ms because the box is not open yet when the constructor returns.
        auto* timer = new QTimer;
        timer->setInterval(5);
        // Captures this, so the struct must outlive the box it answers; each test keeps it alive
        // across the call that shows the box.
        QObject::connect(timer, &QTimer::timeout, [this, timer, act] {
            // While no message box is the active modal widget, the tick does nothing and waits for
            // the next one.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            // Stopped first, so each BoxAnswer answers one box only.
            timer->stop();
            timer->deleteLater();
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            parent = box->parentWidget();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            act(box);
        });
        timer->start();
    }
};

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

// A widget that is also a Dataman, like a window controller, with a main window each test can set.
class Host : public QWidget, public Dataman {
public:
    QWidget* mainWindow = nullptr;

protected:
    QWidget* ventanaPrincipal() const override { return mainWindow; }
};

// A form laid out as the generated set-up builds one: widgets created in the
// form's order, nested containers, a spin box (with its internal line edit) and a
// button box (whose buttons are not members of the form).
void buildForm(QWidget* top) {
    // Each widget is created under its container, in form order. init's walk therefore meets
    // lineCodigo, then the group's lineDetalle, btnBuscar and spinNivel, then lineAlias and
    // btnGrabar.
    auto* layout = new QVBoxLayout(top);
    auto make = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    layout->addWidget(make(new QLineEdit(top), "lineCodigo"));
    auto* group = make(new QGroupBox(top), "groupDatos");
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(make(new QLineEdit(group), "lineDetalle"));
    inner->addWidget(make(new QPushButton(group), "btnBuscar"));
    // Named, but neither a line edit nor a push button, so it is left out. The walk still enters
    // it and skips its inner edit.
    inner->addWidget(make(new QSpinBox(group), "spinNivel"));
    layout->addWidget(group);
    layout->addWidget(make(new QLineEdit(top), "lineAlias"));
    layout->addWidget(make(new QPushButton(top), "btnGrabar"));
    // Its Ok and Cancel buttons must not be collected, and they stay enabled after
    // enableButtons(false).
    auto* box = make(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, top),
                     "buttonBox");
    layout->addWidget(box);
}

// The progress window of long work: without Cancel it has no button and never
// says cancelled; with it, a click on Cancel (or closing the window) stops the
// task at its next step, and the window stays out of the way of the rest.
TEST(Progreso, CancelStopsTheTaskOnlyInTheWindowThatHasIt) {
    QWidget principal;
    principal.show();
    {
        // Scoped, so this dialog is destroyed before the cancellable one is looked up with
        // findChild.
        Progreso sin(&principal, "Copia", "Copiando...");
        auto* dialogo = principal.findChild<QProgressDialog*>();
        ASSERT_NE(dialogo, nullptr);
        EXPECT_TRUE(dialogo->isModal());
        EXPECT_EQ(dialogo->windowModality(), Qt::ApplicationModal);
        // No Cancel button exists at all, not merely a hidden one.
        EXPECT_TRUE(dialogo->findChildren<QPushButton*>().isEmpty());
        EXPECT_TRUE(sin.avanzar(1, 10));
        EXPECT_FALSE(sin.cancelado());
    }
    // Cancels once with the button and once by closing the window; both must count as cancelling.
    for (bool porCierre : {false, true}) {
        Progreso con(&principal, "Exportar", "Exportando...", Progreso::Cancelable);
        auto* dialogo = principal.findChild<QProgressDialog*>();
        ASSERT_NE(dialogo, nullptr);
        EXPECT_EQ(dialogo->windowModality(), Qt::ApplicationModal);
        // A total of 0 puts the bar in its moving state, and nothing has cancelled yet.
        EXPECT_TRUE(con.avanzar(1, 0));
        if (porCierre) {
            // With Cancel no close filter is installed, and the dialog counts the close as a
            // cancel.
            dialogo->close();
        } else {
            QPushButton* cancelar = dialogo->findChild<QPushButton*>();
            ASSERT_NE(cancelar, nullptr);
            EXPECT_EQ(cancelar->text(), "Cancelar");
            QTest::mouseClick(cancelar, Qt::LeftButton);
        }
        EXPECT_TRUE(con.cancelado()) << porCierre;
        // After a cancel, avanzar returns false before it touches the bar, so the task stops at
        // its next step.
        EXPECT_FALSE(con.avanzar(2, 10)) << porCierre;
    }
}

}  // namespace

TEST(Dataman, InitCollectsTheFormsEditsAndButtonsInFormOrder) {
    Host host;
    buildForm(&host);
    // The host is its own form, like a controller whose widget holds the form.
    host.init(&host);

    // lineDetalle sits between the top-level edits because the walk enters the group where it was
    // created. The spin box's inner edit is absent.
    EXPECT_EQ(host.acDatos, (QStringList{"lineCodigo", "lineDetalle", "lineAlias"}));
    ASSERT_EQ(host.aLineEdit.size(), 3);
    for (int i = 0; i < host.aLineEdit.size(); ++i)
        EXPECT_EQ(host.aLineEdit[i]->objectName(), host.acDatos[i]);
    QStringList buttons;
    for (QPushButton* b : host.aButtons) buttons << b->objectName();
    EXPECT_EQ(buttons, (QStringList{"btnBuscar", "btnGrabar"}));

    host.enableButtons(false);
    for (QPushButton* b : host.aButtons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // The button box's buttons were never collected, so they stay enabled.
    for (QPushButton* b : host.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
        EXPECT_TRUE(b->isEnabled());
    host.enableButtons(true);
    for (QPushButton* b : host.aButtons) EXPECT_TRUE(b->isEnabled());
}

TEST(Dataman, WithoutInitTheListsStayEmpty) {
    Host host;
    buildForm(&host);
    EXPECT_TRUE(host.aLineEdit.isEmpty());
    EXPECT_TRUE(host.aButtons.isEmpty());
    host.enableButtons(false);  // nothing to do, nothing disabled
    for (QPushButton* b : host.findChildren<QPushButton*>()) EXPECT_TRUE(b->isEnabled());
}

// Each case answers the same question another way; only a click on Sí may give true.
TEST(Dataman, ConfirmarShowsSiAndNoAndOnlySiIsTrue) {
    struct Case {
        const char* how;
        std::function<void(QMessageBox*)> act;
        bool result;
    } cases[] = {
        {"Sí", [](QMessageBox* b) { buttonNamed(b, QStringLiteral("Sí"))->click(); }, true},
        {"No", [](QMessageBox* b) { buttonNamed(b, QStringLiteral("No"))->click(); }, false},
        {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"close", [](QMessageBox* b) { b->close(); }, false},
    };
    for (const Case& c : cases) {
        // A plain Dataman: its ventanaPrincipal() is null, so the box has no parent.
        Dataman alone;
        BoxAnswer answer(c.act);
        EXPECT_EQ(alone.confirmar(QStringLiteral("¿Borra la cuenta?"), QStringLiteral("Atención")),
                  c.result)
            << c.how;
        EXPECT_EQ(answer.text, QStringLiteral("¿Borra la cuenta?"));
        EXPECT_EQ(answer.title, QStringLiteral("Atención"));
        EXPECT_EQ(answer.icon, QMessageBox::Question);
        EXPECT_EQ(answer.buttons, (QStringList{QStringLiteral("Sí"), QStringLiteral("No")}));
    }
}

// An explicit parent wins over the host's main window, which is used only when none is given.
TEST(Dataman, ConfirmarBelongsToTheGivenWindowOrTheMainWindow) {
    QWidget mainWindow, dialog;
    Host host;
    host.mainWindow = &mainWindow;
    {
        BoxAnswer answer([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); });
        host.confirmar(QStringLiteral("x"), QStringLiteral("y"));
        EXPECT_EQ(answer.parent, &mainWindow);
    }
    {
        BoxAnswer answer([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); });
        host.confirmar(QStringLiteral("x"), QStringLiteral("y"), &dialog);
        EXPECT_EQ(answer.parent, &dialog);
    }
}

TEST(Dataman, AlertaShowsTheTextWithoutIcon) {
    Dataman alone;
    BoxAnswer answer([](QMessageBox* b) { b->buttons().first()->click(); });
    alone.Alerta(QStringLiteral("El ejercicio se encuentra cerrado"), QStringLiteral("Error"));
    EXPECT_EQ(answer.text, QStringLiteral("El ejercicio se encuentra cerrado"));
    EXPECT_EQ(answer.title, QStringLiteral("Error"));
    EXPECT_EQ(answer.icon, QMessageBox::NoIcon);
    EXPECT_EQ(answer.buttons.size(), 1);
}

// The hook has both functions, so Dataman calls it instead of showing boxes, and no BoxAnswer is
// needed.
TEST(Dataman, TheHookAnswersInPlaceOfTheUser) {
    QStringList seen;
    QObject* askedParent = nullptr;
    messages::MessageHook hook;
    hook.alerta = [&](const QString& text, const QString& title) { seen << title + ": " + text; };
    hook.confirmar = [&](const QString& text, const QString&, QObject* parent) {
        seen << "?" + text;
        askedParent = parent;
        return true;
    };
    messages::ScopedHook scope(hook);

    QWidget mainWindow;
    Host host;
    host.mainWindow = &mainWindow;
    host.Alerta(QStringLiteral("Grabado"), QStringLiteral("Aviso"));
    EXPECT_TRUE(host.confirmar(QStringLiteral("¿Sigue?"), QStringLiteral("Atención")));
    EXPECT_EQ(seen, (QStringList{"Aviso: Grabado", "?¿Sigue?"}));
    // No parent was given, so the host passed its main window to the hook.
    EXPECT_EQ(askedParent, &mainWindow);
    // Code without windows reaches the same hook.
    messages::alerta(QStringLiteral("Convertida"), QStringLiteral("Tablas"));
    EXPECT_EQ(seen.last(), QStringLiteral("Tablas: Convertida"));
}

TEST(Dataman, WithoutAHookCodeWithoutWindowsNeverAssumesYes) {
    // An empty hook stands for a program that installed no boxes. The expectations require a
    // refusal and Abort, never a default yes.
    messages::ScopedHook none{messages::MessageHook{}};
    EXPECT_FALSE(messages::confirmar(QStringLiteral("¿Borra todo?"), QStringLiteral("Atención")));
    EXPECT_EQ(messages::errorBox(QStringLiteral("Falla"), QStringLiteral("Error"), true, true),
              messages::ErrorChoice::Abort);
}

TEST(Dataman, InstalledBoxesAnswerTheErrorBox) {
    // These are the real boxes, so each case needs a BoxAnswer to press a button.
    messages::ScopedHook boxes(dataman::messageBoxes());
    struct Case {
        bool canRetry, canIgnore;
        const char* press;  // nullptr = Escape
        messages::ErrorChoice choice;
        int buttons;
    } cases[] = {
        {true, true, "Retry", messages::ErrorChoice::Retry, 3},
        {true, true, "Ignore", messages::ErrorChoice::Ignore, 3},
        {false, false, nullptr, messages::ErrorChoice::Abort, 1},
        {true, false, nullptr, messages::ErrorChoice::Abort, 2},
    };
    for (const Case& c : cases) {
        BoxAnswer answer([&c](QMessageBox* b) {
            // Escape hits Abort, the escape button, whatever else is shown.
            if (c.press == nullptr) return QTest::keyClick(b, Qt::Key_Escape);
            b->button(QString::fromLatin1(c.press) == "Retry" ? QMessageBox::Retry
                                                               : QMessageBox::Ignore)
                ->click();
        });
        EXPECT_EQ(messages::errorBox(QStringLiteral("Falla"), QStringLiteral("Error"), c.canRetry,
                                     c.canIgnore),
                  c.choice);
        EXPECT_EQ(answer.icon, QMessageBox::Critical);
        EXPECT_EQ(answer.buttons.size(), c.buttons);
    }
}

int main(int argc, char** argv) {
    // Test discovery runs the executable without ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before any test runs: every test builds widgets, and the modal loops they start need
    // the application object.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
