// The wiring of handlers: arguments as the signal delivers them, one handler per
// signal or event type of an object, events consumed or passed on, close events
// decided by their handler, and handlers that outlive neither side.
#include "wiring.h"

#include <engine/error.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using shell::SignalArgs;
using shell::Wiring;

TEST(Wiring, HandlersReceiveTheSignalsArguments) {
    Wiring w;
    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    QLineEdit line;
    QTreeWidget tree;
    auto* item = new QTreeWidgetItem(&tree, {"x"});

    int index = -1;
    QString text;
    QTreeWidgetItem* got = nullptr;
    int column = -1;
    w.connect(&combo, "currentIndexChanged(int)",
              [&](const SignalArgs& a) { index = a.value<int>(0); });
    w.connect(&line, "textChanged(QString)", [&](const SignalArgs& a) { text = a.value<QString>(0); });
    // Written with a blank as people write it; Qt's normal form has none.
    w.connect(&tree, "itemDoubleClicked(QTreeWidgetItem*, int)", [&](const SignalArgs& a) {
        got = a.pointer<QTreeWidgetItem>(0);
        column = a.value<int>(1);
        EXPECT_EQ(a.pointer<QTreeWidgetItem>(1), nullptr) << "an int is no pointer";
    });

    combo.setCurrentIndex(2);
    line.setText("hola");
    emit tree.itemDoubleClicked(item, 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(text, "hola");
    EXPECT_EQ(got, item);
    EXPECT_EQ(column, 3);
}

TEST(Wiring, ASignatureThatAttachesNothingIsRaisedAtOnce) {
    Wiring w;
    QPushButton button;
    for (const char* sig : {"clicked(int)", "pressed", "nosuchsignal()", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(sig ? sig : "null");
        try {
            w.connect(&button, sig, [] {});
            ADD_FAILURE() << "attached nothing without a word";
        } catch (const engine::AppError& e) {
            EXPECT_EQ(e.kind, engine::KindArgument);
            EXPECT_FALSE(e.canRetry);
        }
    }
    EXPECT_THROW(w.connect(nullptr, "clicked()", [] {}), engine::AppError);
    EXPECT_EQ(w.handlerCount(&button), 0);
}

TEST(Wiring, ASecondConnectionReplacesTheFirst) {
    Wiring w;
    QPushButton button;
    int first = 0, second = 0, pressed = 0;
    w.connect(&button, "clicked()", [&] { ++first; });
    w.connect(&button, "pressed()", [&] { ++pressed; });
    w.connect(&button, " clicked( ) ", [&] { ++second; });  // same signal, other spelling
    button.click();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(pressed, 1) << "another signal of the same object keeps its handler";
    EXPECT_EQ(w.handlerCount(&button), 2);

    QLineEdit line;
    int a = 0, b = 0;
    w.connect(&line, QEvent::KeyPress, [&](QEvent*) { return ++a, false; });
    w.connect(&line, QEvent::KeyPress, [&](QEvent*) { return ++b, false; });
    QTest::keyClick(&line, Qt::Key_X);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

// Lists rebuilt from one of their own buttons wire that button again while its
// click is being delivered.
TEST(Wiring, AHandlerMayReplaceItselfWhileItRuns) {
    Wiring w;
    QPushButton button;
    int runs = 0, later = 0;
    w.connect(&button, "clicked()", [&] {
        ++runs;
        w.connect(&button, "clicked()", [&] { ++later; });
    });
    button.click();
    button.click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(later, 1);
}

TEST(Wiring, AnEventHandlerConsumesWhenItReturnsTrue) {
    Wiring w;
    QLineEdit line;
    bool consume = true;
    int seen = 0;
    w.connect(&line, QEvent::KeyPress, [&](QEvent* e) {
        EXPECT_EQ(e->type(), QEvent::KeyPress);
        ++seen;
        return consume;
    });
    QTest::keyClicks(&line, "ab");
    EXPECT_EQ(line.text(), "") << "consumed keys never reach the field";
    consume = false;
    QTest::keyClicks(&line, "cd");
    EXPECT_EQ(line.text(), "cd");
    EXPECT_EQ(seen, 4);
}

namespace {
// A window whose own handling would always refuse to close.
class Stubborn : public QWidget {
protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};
}  // namespace

TEST(Wiring, TheCloseHandlerDecidesWhetherTheWindowCloses) {
    struct Case {
        bool accept;
        bool closed;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.accept);
        Wiring w;
        Stubborn window;
        window.show();
        int runs = 0;
        w.connect(&window, QEvent::Close, [&](QEvent* e) {
            ++runs;
            e->setAccepted(c.accept);
            return false;  // the window's own closeEvent must still not run
        });
        EXPECT_EQ(window.close(), c.closed);
        EXPECT_EQ(window.isVisible(), !c.closed);
        EXPECT_EQ(runs, 1);
    }
}

TEST(Wiring, HandlersGoWithTheirObject) {
    Wiring w;
    auto* button = new QPushButton;
    w.connect(button, "clicked()", [] {});
    w.connect(button, QEvent::KeyPress, [](QEvent*) { return true; });
    ASSERT_EQ(w.handlerCount(button), 2);
    const QObject* gone = button;
    delete button;
    // A later object at the same address must start without the old handlers.
    EXPECT_EQ(w.handlerCount(gone), 0);
}

TEST(Wiring, ObjectsOutliveTheWiring) {
    QLineEdit line;
    int runs = 0;
    {
        Wiring w;
        w.connect(&line, "textChanged(QString)", [&] { ++runs; });
        w.connect(&line, QEvent::KeyPress, [&](QEvent*) { return ++runs, true; });
    }
    QTest::keyClicks(&line, "z");
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(line.text(), "z");
}

TEST(Wiring, DisconnectRemovesOneHandler) {
    Wiring w;
    QPushButton button;
    int clicks = 0, keys = 0;
    w.connect(&button, "clicked()", [&] { ++clicks; });
    w.connect(&button, QEvent::KeyPress, [&](QEvent*) { return ++keys, false; });
    w.disconnect(&button, "clicked()");
    button.click();
    QTest::keyClick(&button, Qt::Key_A);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(keys, 1);
    w.disconnect(&button, QEvent::KeyPress);
    QTest::keyClick(&button, Qt::Key_A);
    EXPECT_EQ(keys, 1);
}

// A handler that fails meets the program's error handler, as any operation does:
// Retry runs it again, Ignore lets it fail; nothing unwinds into the event loop.
TEST(Wiring, AFailingHandlerMeetsTheErrorHandler) {
    struct Case {
        const char* what;
        bool standardException;
        engine::ErrorAction firstAnswer;
        int expectedRuns;
        int expectedKind;
    } cases[] = {
        {"retried", false, engine::ErrorAction::Retry, 2, engine::KindLock},
        {"ignored", false, engine::ErrorAction::Default, 1, engine::KindLock},
        {"standard exception retried", true, engine::ErrorAction::Retry, 2, engine::KindInternal},
        {"standard exception ignored", true, engine::ErrorAction::Default, 1, engine::KindInternal},
    };
    for (const Case& c : cases) {
        Wiring w;
        QPushButton button;
        QLineEdit line;
        int runs = 0, decisions = 0, kind = 0;
        const auto previous = engine::setErrorHandler([&](const engine::AppError& e) {
            kind = e.kind;
            return decisions++ == 0 ? c.firstAnswer : engine::ErrorAction::Default;
        });
        const auto fail = [&] {
            if (++runs > 1) return;
            if (c.standardException) throw std::runtime_error("boom");
            throw engine::AppError(engine::KindLock, "TEST", 1, "busy", {}, {}, 0, true, true);
        };
        w.connect(&button, "clicked()", fail);
        EXPECT_NO_THROW(button.click()) << c.what;
        EXPECT_EQ(runs, c.expectedRuns) << c.what;
        EXPECT_EQ(kind, c.expectedKind) << c.what;

        // A key handler that fails leaves the key to the field itself.
        runs = 0;
        decisions = 1;  // answer Default at once
        w.connect(&line, QEvent::KeyPress, [&](QEvent*) {
            fail();
            return true;
        });
        QTest::keyClick(&line, Qt::Key_A);
        EXPECT_EQ(line.text(), "a") << c.what;
        engine::setErrorHandler(previous);
    }
}
