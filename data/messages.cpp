#include "messages.h"

#include <QDebug>

namespace messages {

namespace {
MessageHook& installed() {
    static MessageHook h;
    return h;
}
}  // namespace

MessageHook setHook(MessageHook h) {
    MessageHook previous = std::move(installed());
    installed() = std::move(h);
    return previous;
}

const MessageHook& hook() { return installed(); }

void alerta(const QString& text, const QString& title, QObject* parent) {
    if (installed().alerta) return installed().alerta(text, title, parent);
    qWarning().noquote() << title << ":" << text;
}

bool confirmar(const QString& text, const QString& title, QObject* parent) {
    if (installed().confirmar) return installed().confirmar(text, title, parent);
    qWarning().noquote() << title << ":" << text << "(sin respuesta: No)";
    return false;
}

ErrorChoice errorBox(const QString& text, const QString& title, bool canRetry, bool canIgnore) {
    if (installed().errorBox) return installed().errorBox(text, title, canRetry, canIgnore);
    qWarning().noquote() << title << ":" << text;
    return ErrorChoice::Abort;
}

}  // namespace messages
