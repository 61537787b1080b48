// The one way the program puts a message box in front of the user.
//
// Dataman's Alerta and confirmar, the error box of the global handler and the
// messages of code without windows (the start-up layout conversion) all go
// through the hook installed here. The program installs the real boxes at start
// (dataman::messageBoxes()); tests install functions that answer for the user.
//
// A member left empty falls back to what code without windows can do: the text is
// written to the log, a question is answered "No" and an error box "Abort", so an
// unattended run never proceeds on a guess.
#pragma once

#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

class QObject;

namespace messages {

enum class ErrorChoice { Abort, Retry, Ignore };

// The function that shows a message: it takes the text, the title and the window
// the box belongs to (or null). One that has no use for the window may take the
// text and the title alone.
class AlertaFn {
public:
    AlertaFn() = default;
    AlertaFn(std::nullptr_t) {}
    template <class F, std::enable_if_t<std::is_invocable_v<F&, const QString&, const QString&, QObject*>, int> = 0>
    AlertaFn(F f) : fn_(std::move(f)) {}
    template <class F,
              std::enable_if_t<!std::is_invocable_v<F&, const QString&, const QString&, QObject*> &&
                                   std::is_invocable_v<F&, const QString&, const QString&>,
                               int> = 0>
    AlertaFn(F f)
        : fn_([f = std::move(f)](const QString& text, const QString& title, QObject*) mutable { f(text, title); }) {}

    explicit operator bool() const { return bool(fn_); }
    void operator()(const QString& text, const QString& title, QObject* parent = nullptr) const {
        fn_(text, title, parent);
    }

private:
    std::function<void(const QString&, const QString&, QObject*)> fn_;
};

struct MessageHook {
    // A message without icon and with an OK button; `parent` is the window the
    // box belongs to, or null.
    AlertaFn alerta;
    // A question with the buttons "Sí" and "No"; true for "Sí". `parent` is the
    // window the box belongs to, or null.
    std::function<bool(const QString& text, const QString& title, QObject* parent)> confirmar;
    // The error box: Abort always, Retry and Ignore when offered.
    std::function<ErrorChoice(const QString& text, const QString& title, bool canRetry,
                              bool canIgnore)>
        errorBox;
};

// Installs a hook and returns the previous one.
MessageHook setHook(MessageHook hook);
const MessageHook& hook();

// A message told, or a question answered, in an earlier attempt of the same
// operation (a retry after a lock) is not shown again: the answer given stands.
void alerta(const QString& text, const QString& title, QObject* parent = nullptr);
bool confirmar(const QString& text, const QString& title, QObject* parent = nullptr);
ErrorChoice errorBox(const QString& text, const QString& title, bool canRetry, bool canIgnore);

// Installs a hook for the life of a scope and puts the previous one back.
class ScopedHook {
public:
    explicit ScopedHook(MessageHook hook) : previous_(setHook(std::move(hook))) {}
    ~ScopedHook() { setHook(std::move(previous_)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    MessageHook previous_;
};

}  // namespace messages
