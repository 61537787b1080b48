// The main window opened on a client's year from the client's folder, offscreen,
// with the messages it would show recorded (ventanas.h).
#pragma once

#include "ppal.h"
#include "sesion.h"
#include "ventanas.h"

#include <QDir>
#include <memory>

namespace anio {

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
