/*
 * Routes the signals and events of other objects to stored handlers: each signal goes to a method
 * id past those QObject declares, and each event passes through this object as an event filter.
 * connect stores a SignalSlot in slots_ under its id and maps (sender, normalised signature) to
 * that id in slotOf_, while events_ keys event handlers by (object, event type). qt_metacall and
 * eventFilter find the handler through those keys when delivery happens. watch ties each object's
 * destroyed() to forget, which clears every entry for that object.
 */
#include "wiring.h"

#include <engine/error.h>

#include <QMetaType>

namespace shell {

// Slot 0 of argv holds the return value, so argument i sits at argv_[i + 1]. A QVariant parameter
// is copied out as it is rather than wrapped in a second variant.
QVariant SignalArgs::variant(int i) const {
    if (i < 0 || i >= count()) return {};
    const int type = signal_.parameterType(i);
    if (type == QMetaType::UnknownType) return {};
    if (type == QMetaType::QVariant) return *static_cast<const QVariant*>(argv_[i + 1]);
    return QVariant(type, argv_[i + 1]);
}

// Goes by the declared type text, so "QTreeWidgetItem*" counts as a pointer and "int" does not.
bool SignalArgs::isPointer(int i) const {
    if (i < 0 || i >= count()) return false;
    return signal_.parameterTypes().at(i).endsWith('*');
}

Wiring::Wiring(QObject* parent) : QObject(parent) {}

Wiring::~Wiring() {
    for (auto it = watched_.begin(); it != watched_.end(); ++it) QObject::disconnect(it.value());
    for (const auto& slot : qAsConst(slots_)) QObject::disconnect(slot->connection);
}

namespace {

[[noreturn]] void attachesNothing(int subcode, const QString& why, const char* signature,
                                  const QObject* sender) {
    const QString who = sender ? QString::fromLatin1(sender->metaObject()->className()) +
                                     QLatin1Char(' ') + sender->objectName()
                               : QString();
    throw engine::AppError(engine::KindArgument, "WIRING", subcode, why,
                           QString::fromLatin1(signature ? signature : ""), who.trimmed());
}

}  // namespace

void Wiring::connect(QObject* sender, const char* signature, SignalHandler handler) {
    // Subcodes 1, 2 and 3 tell apart a missing object, an unknown signal and a connection Qt
    // refused.
    if (!sender) attachesNothing(1, QStringLiteral("No object to attach a handler to"), signature, sender);
    // A null signature becomes empty text, which matches no signal and so raises subcode 2; "
    // clicked( ) " normalises to "clicked()" and shares its key.
    const QByteArray normal = QMetaObject::normalizedSignature(signature ? signature : "");
    const QMetaObject* meta = sender->metaObject();
    const int index = meta->indexOfSignal(normal.constData());
    if (index < 0) attachesNothing(2, QStringLiteral("The object has no such signal"), signature, sender);

    // Drops any handler already under this key, so the new one replaces it instead of running
    // beside it.
    disconnect(sender, normal.constData());

    auto slot = std::make_shared<SignalSlot>();
    slot->sender = sender;
    slot->signal = meta->method(index);
    slot->handler = std::move(handler);
    // Example: if QObject declares M methods, id 0 is connected as method M, and qt_metacall
    // subtracts M to get back to 0. Ids only grow, so one is never handed out twice.
    const int id = nextId_++;
    // Our ids lie past the methods QObject declares, so qt_metacall can tell them
    // from its own.
    slot->connection = QMetaObject::connect(sender, index, this,
                                            QObject::staticMetaObject.methodCount() + id,
                                            Qt::DirectConnection);
    if (!slot->connection)
        attachesNothing(3, QStringLiteral("The signal could not be connected"), signature, sender);
    slots_.insert(id, slot);
    slotOf_.insert({sender, normal}, id);
    watch(sender);
}

void Wiring::connect(QObject* sender, const char* signature, std::function<void()> handler) {
    connect(sender, signature,
                   SignalHandler([h = std::move(handler)](const SignalArgs&) { h(); }));
}

void Wiring::connect(QObject* object, QEvent::Type type, EventHandler handler) {
    // Unlike the signal overload, a null object is ignored without raising.
    if (!object) return;
    // insert overwrites any handler already held for the same (object, type).
    events_.insert({object, int(type)}, std::make_shared<EventHandler>(std::move(handler)));
    // Installing the same filter twice keeps one: Qt moves it to the front.
    object->installEventFilter(this);
    watch(object);
}

void Wiring::disconnect(QObject* sender, const char* signature) {
    const auto key = SignalKey(sender, QMetaObject::normalizedSignature(signature));
    const auto it = slotOf_.find(key);
    if (it == slotOf_.end()) return;
    const int id = it.value();
    slotOf_.erase(it);
    dropSlot(id);
}

void Wiring::disconnect(QObject* object, QEvent::Type type) {
    // The filter stays installed; eventFilter then finds no handler and passes the event on.
    events_.remove({object, int(type)});
}

int Wiring::handlerCount(const QObject* object) const {
    int n = 0;
    for (auto it = slotOf_.begin(); it != slotOf_.end(); ++it)
        if (it.key().first == object) ++n;
    for (auto it = events_.begin(); it != events_.end(); ++it)
        if (it.key().first == object) ++n;
    return n;
}

void Wiring::dropSlot(int id) {
    const auto slot = slots_.take(id);
    if (slot) QObject::disconnect(slot->connection);
}

int Wiring::qt_metacall(QMetaObject::Call call, int id, void** argv) {
    // QObject's own step returns a negative id when the call was one of its methods, and otherwise
    // the id less its method count, which is the key into slots_.
    id = QObject::qt_metacall(call, id, argv);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
    // Held here as well: the handler may replace its own connection while it runs.
    const std::shared_ptr<SignalSlot> slot = slots_.value(id);
    if (slot && slot->handler)
        engine::runHandler([&] { slot->handler(SignalArgs(slot->signal, argv)); });
    // A negative result tells Qt the call has been handled.
    return -1;
}

bool Wiring::eventFilter(QObject* watched, QEvent* event) {
    const auto handler = events_.value({watched, int(event->type())});
    // An empty function counts as no handler at all.
    if (!handler || !*handler) return false;
    bool consumed = false;
    // A handler that failed leaves the event to the object's own handling.
    if (!engine::runHandler([&] { consumed = (*handler)(event); })) consumed = false;
    // The handler of a close event has decided through accept()/ignore(); the
    // object's own handling must not overrule it.
    if (event->type() == QEvent::Close) return true;
    return consumed;
}

void Wiring::watch(QObject* object) {
    // Keeps one destroyed() connection per object, however many handlers it gets.
    if (watched_.contains(object)) return;
    // object serves only as a key in forget and is never dereferenced there, since it is being
    // destroyed.
    watched_.insert(object, QObject::connect(object, &QObject::destroyed, this,
                                             [this, object] { forget(object); }));
}

void Wiring::forget(const QObject* object) {
    watched_.remove(object);
    // dropSlot must run before erase, because it needs the id that the entry holds.
    for (auto it = slotOf_.begin(); it != slotOf_.end();) {
        if (it.key().first == object) {
            dropSlot(it.value());
            it = slotOf_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = events_.begin(); it != events_.end();) {
        if (it.key().first == object)
            it = events_.erase(it);
        else
            ++it;
    }
}

}  // namespace shell
