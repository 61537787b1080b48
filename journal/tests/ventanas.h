// Fixtures for the journal's windows offscreen: the messages they would show are
// recorded instead, with the windows they belong to (questions answered with `responder`), and a main window can
// be opened on a client's year from the client's folder.
#pragma once

#include "anio.h"
#include "messages.h"
#include "ppal.h"
#include "sesion.h"
#include "tablas.h"

#include <gtest/gtest.h>

#include <QDir>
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

// The main window on client `cli`, year 2024, run from the client's folder.
class ConPpal : public ConMensajes {
protected:
    void SetUp() override {
        ConMensajes::SetUp();
        previo = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cli.path()));
        p = std::make_unique<ppal>(false);
        p->oSesion->seleccionarCliente(cli.id());
        p->nCurCli = cli.id();
        p->nPeriodoActual = 2024;
    }
    void TearDown() override {
        p.reset();
        QDir::setCurrent(previo);
    }

    Cliente cli{111220, {2024}, {"1.1.1.01.01", "2.1.1.01.01"}, 1};
    QString previo;
    std::unique_ptr<ppal> p;
};

}  // namespace anio
