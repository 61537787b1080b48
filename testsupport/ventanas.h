// Fixtures for the journal's windows offscreen: the messages they would show are
// recorded instead, with the windows they belong to (questions answered with `responder`).
#pragma once

#include "anio.h"
#include "messages.h"
#include "tablas.h"

#include <gtest/gtest.h>

#include <memory>

namespace anio {

class ConMensajes : public ::testing::Test {
protected:
    void SetUp() override {
        tablas::setPacienciaBloqueo(0);
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString&, QObject* parent) {
            alertas << text;
            padres << parent;
        };
        hook.confirmar = [this](const QString& text, const QString&, QObject*) {
            preguntas << text;
            return responder;
        };
        scoped = std::make_unique<messages::ScopedHook>(hook);
    }

    QStringList alertas, preguntas;
    QList<QObject*> padres;  // the window each message belongs to
    bool responder = true;
    std::unique_ptr<messages::ScopedHook> scoped;
};

}  // namespace anio
