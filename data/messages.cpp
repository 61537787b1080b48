#include "messages.h"

#include "engine/error.h"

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

// An operation that meets a lock (or whose error the user retries) starts again
// from its beginning: what it told and asked before is not told or asked again,
// the answers given then stand (engine::keptAnswer).
void alerta(const QString& text, const QString& title, QObject* parent) {
    engine::keptAnswer(QStringLiteral("alerta\n") + title + QLatin1Char('\n') + text, [&] {
        if (installed().alerta)
            installed().alerta(text, title, parent);
        else
            qWarning().noquote() << title << ":" << text;
        return QVariant(true);
    });
}

bool confirmar(const QString& text, const QString& title, QObject* parent) {
    return engine::keptAnswer(QStringLiteral("confirmar\n") + title + QLatin1Char('\n') + text, [&] {
               if (installed().confirmar) return QVariant(installed().confirmar(text, title, parent));
               qWarning().noquote() << title << ":" << text << "(sin respuesta: No)";
               return QVariant(false);
           }).toBool();
}

ErrorChoice errorBox(const QString& text, const QString& title, bool canRetry, bool canIgnore) {
    if (installed().errorBox) return installed().errorBox(text, title, canRetry, canIgnore);
    qWarning().noquote() << title << ":" << text;
    return ErrorChoice::Abort;
}

}  // namespace messages
