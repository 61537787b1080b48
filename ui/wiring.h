// Wiring: the way windows attach their handlers to widgets.
//
// A handler is attached either to one signal of one object, named by the
// signal's signature text ("clicked()", "itemDoubleClicked(QTreeWidgetItem*,int)"),
// or to one Qt event type of one object (key press, resize, close...). Lists that
// rebuild their widgets wire them again and again, so each (object, signal) and
// each (object, event type) holds at most ONE handler: attaching another replaces
// the first instead of adding to it.
//
// Event handlers run before the object's own handling and consume the event when
// they return true. A close event with a handler is always consumed once the
// handler ran: the handler decides whether the window closes by leaving the event
// accepted (it closes, the default of a close event) or by ignoring it (it stays).
//
// A handler dies with its object or with the Wiring, whichever goes first.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QVariant>

#include <functional>
#include <memory>

namespace shell {

// The arguments of one emission, as the signal delivered them.
class SignalArgs {
public:
    SignalArgs(const QMetaMethod& signal, void** argv) : signal_(signal), argv_(argv) {}

    int count() const { return signal_.parameterCount(); }
    const QMetaMethod& signal() const { return signal_; }

    // Argument i as a QVariant; an invalid one for a type Qt has not registered
    // (item pointers such as QTreeWidgetItem*), which pointer() reads instead.
    QVariant variant(int i) const;

    // Argument i converted (int, QString, bool...); T() when it cannot be.
    template <class T>
    T value(int i) const {
        return variant(i).value<T>();
    }

    // Argument i when the signal declares it as a pointer; nullptr otherwise.
    template <class T>
    T* pointer(int i) const {
        if (!isPointer(i)) return nullptr;
        return *static_cast<T**>(argv_[i + 1]);
    }

private:
    bool isPointer(int i) const;

    QMetaMethod signal_;
    void** argv_;
};

using SignalHandler = std::function<void(const SignalArgs&)>;
using EventHandler = std::function<bool(QEvent*)>;

class Wiring : public QObject {
public:
    explicit Wiring(QObject* parent = nullptr);
    ~Wiring() override;

    // Attaches handler to the signal of sender named by signature (normalised as
    // Qt does, so "itemDoubleClicked(QTreeWidgetItem*, int)" is accepted). A
    // signature the object does not have, or no object, is a mistake in the
    // window's code that would leave a button dead: it raises AppError
    // (KindArgument, not retryable) at once, so the first run of the window shows it.
    void connect(QObject* sender, const char* signature, SignalHandler handler);
    void connect(QObject* sender, const char* signature, std::function<void()> handler);

    // Attaches handler to one event type of object.
    void connect(QObject* object, QEvent::Type type, EventHandler handler);

    // Removes the handler of that signal or event type, if any.
    void disconnect(QObject* sender, const char* signature);
    void disconnect(QObject* object, QEvent::Type type);

    // The number of signal and event handlers attached to object.
    int handlerCount(const QObject* object) const;

    // Receives the emissions (the connections point at methods of this object
    // that no class declares).
    int qt_metacall(QMetaObject::Call call, int id, void** argv) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SignalSlot {
        const QObject* sender = nullptr;
        QMetaMethod signal;
        SignalHandler handler;
        QMetaObject::Connection connection;
    };
    using SignalKey = QPair<const QObject*, QByteArray>;
    using EventKey = QPair<const QObject*, int>;

    void watch(QObject* object);
    void forget(const QObject* object);
    void dropSlot(int id);

    QHash<int, std::shared_ptr<SignalSlot>> slots_;  // by method id
    QHash<SignalKey, int> slotOf_;
    QHash<EventKey, std::shared_ptr<EventHandler>> events_;
    QHash<const QObject*, QMetaObject::Connection> watched_;  // destroyed() of each object
    int nextId_ = 0;
};

}  // namespace shell
