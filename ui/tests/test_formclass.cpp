// The form-class support: lookup by name, the error of a missing control, the
// operations forwarded to the top widget, the life of the widget tree, and the
// translation contexts. Run on the main-window form and on a small dialog form.
#include "engine/error.h"
#include "ui_main.h"
#include "ui_probe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Installs an error handler for the life of the object and records what it saw.
class HandlerScope {
public:
    // Installs a handler that records each error and replies with the fixed answer. The handler
    // captures this, so the scope must outlive any error raised while it is installed. The handler
    // that was active before is kept so it can be restored.
    explicit HandlerScope(engine::ErrorAction answer) {
        previous_ = engine::setErrorHandler([this, answer](const engine::AppError& e) {
            seen.push_back(e);
            return answer;
        });
    }
    // Puts back the handler that was active before construction, so nested scopes unwind in
    // reverse order.
    ~HandlerScope() { engine::setErrorHandler(previous_); }
    // Errors in the order the handler received them, stored by value so they outlive the code that
    // raised them.
    std::vector<engine::AppError> seen;

private:
    // Whatever setErrorHandler returned at construction; the destructor reinstalls it.
    engine::ErrorHandler previous_;
};

// Runs the request and returns the AppError it throws, or nullopt when it returns normally;
// exceptions of any other type pass through and fail the test.
std::optional<engine::AppError> errorOf(const std::function<void()>& request) {
    try {
        request();
    } catch (const engine::AppError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(FormLookup, FindsEveryKindOfMemberWhateverTheLetterCase) {
    ui_main form;
    form.init();
    struct Case {
        const char* asked;
        QObject* expected;
    } cases[] = {
        {"btnAgregarAsiento", form.btnAgregarAsiento},
        {"BTNAGREGARASIENTO", form.btnAgregarAsiento},
        {"btnagregarasiento", form.btnAgregarAsiento},
        {"altaCliente_linecuit", form.altaCliente_linecuit},
        {"verticalLayout_4", form.verticalLayout_4},  // a layout
        {"side_scrollContents", form.side_scrollContents},  // a scroll area's content widget
        {"MainWindow", form.MainWindow},  // the top widget under its form name
        {"mainwindow", form.oWidget},
    };
    // The ASSERT_NE guards the comparison, since a null expected member would let a null result
    // pass. The form name "MainWindow" and "mainwindow" both reach the top widget, once through
    // MainWindow and once through oWidget.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_NE(c.expected, nullptr);
        EXPECT_EQ(form.Q_(QString::fromLatin1(c.asked)), c.expected);
    }
    // Spacer items are not QObjects; they are asked for by their own type.
    EXPECT_EQ(form.Q_<QSpacerItem>(u"HorizontalSpacer_2"), form.horizontalSpacer_2);
    // Both "btnplan" and "BtnPlan" reach btnPlan, so the typed request ignores letter case as
    // well.
    EXPECT_EQ(form.Q_<QPushButton>(u"btnplan"), form.btnPlan);
    EXPECT_EQ(form.Q_<QPushButton>("BtnPlan"), form.btnPlan);
}

TEST(FormLookup, DialogFormsAnswerUpperCaseFieldNames) {
    // The dialogs ask for their fields by the table's field name (Q_CODIGO).
    ui_probe form;
    form.init();
    // "CODIGO" and "FECHA" differ from the members codigo and fecha only in letter case.
    EXPECT_EQ(form.Q_<QLineEdit>(u"CODIGO"), form.codigo);
    EXPECT_EQ(form.Q_<QDateEdit>(u"FECHA"), form.fecha);
    EXPECT_EQ(form.Q_<QDialog>(u"Dialog"), form.Dialog);
}

TEST(FormLookup, MissingControlRaisesError1001) {
    ui_main form;
    form.init();
    // The result is discarded because only the throw matters; with no handler installed, the error
    // is expected to arrive as an exception.
    const auto error = errorOf([&] { form.Q_("foo"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->subcode, 1001);
    EXPECT_EQ(error->description, "Control <foo> does not exist");
    EXPECT_EQ(error->kind, engine::KindArgument);
    EXPECT_EQ(error->subsystem, "GUI");
    // The operation is the prefix "Q_" joined to the asked name, so asking for "foo" gives
    // "Q_foo".
    EXPECT_EQ(error->operation, "Q_foo");
    EXPECT_GT(error->severity, 1);
    EXPECT_FALSE(error->canRetry);
    EXPECT_FALSE(error->canDefault);
    EXPECT_FALSE(error->canSubstitute);
}

TEST(FormLookup, MissingControlGoesThroughTheHandlerAndYieldsNothingWhenItReturns) {
    ui_main form;
    form.init();
    // With a handler answering Default, the error is reported exactly once and the request returns
    // null instead of throwing.
    HandlerScope handler(engine::ErrorAction::Default);
    EXPECT_EQ(form.Q_(u"noExiste"), nullptr);
    ASSERT_EQ(handler.seen.size(), 1u);
    EXPECT_EQ(handler.seen[0].description, "Control <noExiste> does not exist");
}

TEST(FormLookup, MemberOfAnotherClassIsAnErrorNotANullToDereference) {
    ui_main form;
    form.init();
    const struct {
        const char* what;
        std::function<void()> request;
    } cases[] = {
        {"button asked as a line edit", [&] { form.Q_<QLineEdit>(u"btnPlan"); }},
        {"spacer asked as an object", [&] { form.Q_(u"verticalSpacer"); }},
        {"widget asked as a spacer", [&] { form.Q_<QSpacerItem>(u"sidebar"); }},
    };
    // Each case names a real member under the wrong type. The expected subcode is
    // SubcodeWrongClass, not 1001, so a type mismatch stays distinct from an unknown name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = errorOf(c.request);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->subcode, shell::SubcodeWrongClass);
        EXPECT_FALSE(error->canRetry);
    }
}

TEST(FormLifecycle, BeforeInitMembersAreEmptyAndForwardedRequestsDoNothing) {
    ui_main form;
    EXPECT_EQ(form.widget(), nullptr);
    EXPECT_EQ(form.MainWindow, nullptr);
    EXPECT_EQ(form.btnPlan, nullptr);
    EXPECT_EQ(form.horizontalSpacer_2, nullptr);
    EXPECT_EQ(form.Q_(u"btnPlan"), nullptr);  // a known name, not built yet: no error
    // With no tree built yet, resize, show and retranslate must do nothing, and the queries after
    // them must report zero or false.
    form.resize(1000, 600);
    form.show();
    form.retranslate();
    EXPECT_EQ(form.width(), 0);
    EXPECT_EQ(form.height(), 0);
    EXPECT_FALSE(form.close());
    EXPECT_FALSE(form.isVisible());
    // An unknown name is an error even before init.
    EXPECT_TRUE(errorOf([&] { form.Q_(u"foo"); }));

    ui_probe dialog;
    // exec on a dialog form that was never initialised returns 0 at once instead of entering a
    // loop.
    EXPECT_EQ(dialog.exec(), 0);
}

TEST(FormLifecycle, ForwardedRequestsReachTheTopWidget) {
    ui_main form;
    form.init();
    // 947 by 703 is the size init gives the top widget before any resize.
    EXPECT_EQ(form.widget()->size(), QSize(947, 703));
    form.resize(1000, 600);
    EXPECT_EQ(form.MainWindow->size(), QSize(1000, 600));
    EXPECT_EQ(form.width(), 1000);
    EXPECT_EQ(form.height(), 600);
    form.show();
    EXPECT_TRUE(form.MainWindow->isVisible());
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());

    ui_probe dialog;
    dialog.init();
    // The timer is scheduled before exec because exec blocks. It fires inside exec's event loop
    // and ends the dialog, so exec returns 7.
    QTimer::singleShot(0, [&] { dialog.done(7); });
    EXPECT_EQ(dialog.exec(), 7);
}

TEST(FormLifecycle, TopWidgetTakesTheGivenParent) {
    QWidget owner;
    ui_probe child;
    child.init(&owner);
    EXPECT_EQ(child.Dialog->parentWidget(), &owner);

    ui_main top;
    top.init();
    // With no parent passed, the top widget has none and is therefore a window of its own.
    EXPECT_EQ(top.MainWindow->parentWidget(), nullptr);
    EXPECT_TRUE(top.MainWindow->isWindow());
}

TEST(FormLifecycle, InitTwiceKeepsTheFirstTree) {
    ui_probe form;
    form.init();
    QDialog* first = form.Dialog;
    QLineEdit* field = form.codigo;
    // A second init must change nothing: the pointers stay the same, and the single "codigo" child
    // shows that no second tree was built under the first.
    form.init();
    EXPECT_EQ(form.Dialog, first);
    EXPECT_EQ(form.codigo, field);
    EXPECT_EQ(first->findChildren<QLineEdit*>(QStringLiteral("codigo")).size(), 1);
}

TEST(FormLifecycle, DestroyEmptiesEveryMemberAndDropsTheTree) {
    ui_probe form;
    form.init();
    // The QPointer copies become null when their objects are deleted, so the test can tell whether
    // destroy really freed the tree.
    QPointer<QDialog> top = form.Dialog;
    QPointer<QLineEdit> field = form.codigo;
    form.destroy();
    EXPECT_EQ(form.widget(), nullptr);
    EXPECT_EQ(form.Dialog, nullptr);
    EXPECT_EQ(form.codigo, nullptr);
    EXPECT_EQ(form.verticalSpacer, nullptr);
    EXPECT_EQ(form.Q_(u"codigo"), nullptr);
    EXPECT_EQ(form.exec(), 0);
    // Delivers pending DeferredDelete events, so any deleteLater made during destroy has run
    // before the QPointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(field.isNull());
}

TEST(FormLifecycle, ParentDeletingTheTreeLeavesNoDanglingMembers) {
    auto owner = std::make_unique<QWidget>();
    ui_probe form;
    form.init(owner.get());
    owner.reset();  // takes the dialog and its widgets with it
    // Once the owner has deleted the tree, the members must read null, so later calls have nothing
    // freed to reach.
    EXPECT_EQ(form.widget(), nullptr);
    EXPECT_EQ(form.codigo, nullptr);
    EXPECT_EQ(form.Q_(u"fecha"), nullptr);
    form.show();  // nothing to show, and no crash; nor in the form's destructor
}

TEST(FormLifecycle, FormObjectTakesItsParentlessTreeWithIt) {
    QPointer<QDialog> top;
    {
        // The form is parentless and dies at the end of this block, and its dialog must die with
        // it.
        ui_probe form;
        form.init();
        top = form.Dialog;
    }
    EXPECT_TRUE(top.isNull());
}

TEST(FormMembers, EnumeratedInTheFormsOrderWithTheirObjects) {
    ui_probe form;
    form.init();
    QStringList names;
    QList<shell::FormItem> items;
    // Each callback receives one member's name and a FormItem. QObject members fill object and
    // spacers fill spacer, so index 3 is codigo and index 5 is verticalSpacer in the listed order.
    form.forEachMember([&](const QString& name, shell::FormItem item) {
        names << name;
        items << item;
    });
    EXPECT_EQ(names, QStringList({"Dialog", "verticalLayout", "etiqueta", "codigo", "fecha", "verticalSpacer",
                                  "btnAceptar"}));
    EXPECT_EQ(items[0].object, form.Dialog);
    EXPECT_EQ(items[3].object, form.codigo);
    EXPECT_EQ(items[5].spacer, form.verticalSpacer);
    // memberNames must give the same names in the same order.
    EXPECT_EQ(form.memberNames(), names);
}

// Answers every lookup with the context in brackets before the source text.
class ContextTranslator : public QTranslator {
public:
    // Records each context it is asked about and answers "[context] source". For example, context
    // "Dialog" with source "Prueba" gives "[Dialog] Prueba", which shows where each text was
    // looked up.
    QString translate(const char* context, const char* source, const char*, int) const override {
        contexts.insert(QString::fromLatin1(context));
        return QStringLiteral("[%1] %2").arg(QString::fromLatin1(context), QString::fromUtf8(source));
    }
    // Reports content even though no file was loaded into it.
    bool isEmpty() const override { return false; }
    mutable QSet<QString> contexts;
};

TEST(FormTexts, TranslatedInTheContextOfTheKindOfWindow) {
    ui_main main;
    main.init();
    ui_probe dialog;
    dialog.init();
    EXPECT_EQ(main.btnPlan->text(), " PLAN DE CUENTAS");  // no catalogue: the source text
    EXPECT_EQ(dialog.etiqueta->text(), "Código");

    ContextTranslator translator;
    // The translator is installed only around the two retranslate calls and removed right after,
    // so every later text stays in its source form.
    QCoreApplication::installTranslator(&translator);
    main.retranslate();
    dialog.retranslate();
    QCoreApplication::removeTranslator(&translator);

    // The double space is the separator after the bracket followed by the source text's own
    // leading space.
    EXPECT_EQ(main.btnPlan->text(), "[MainWindow]  PLAN DE CUENTAS");
    EXPECT_EQ(main.MainWindow->windowTitle(), "[MainWindow] Numerova v2.33");
    EXPECT_EQ(main.btnEliminar->toolTip(), "[MainWindow] Eliminar");
    EXPECT_EQ(dialog.etiqueta->text(), "[Dialog] Código");
    EXPECT_EQ(dialog.Dialog->windowTitle(), "[Dialog] Prueba");
    // The contexts are the top widgets' names, MainWindow and Dialog, never the form names main
    // and probe.
    EXPECT_FALSE(translator.contexts.contains("main"));
    EXPECT_FALSE(translator.contexts.contains("probe"));
}

}  // namespace
