// The start's update check as main() runs it, through the main window's
// controller, against an HTTPS stand-in that answers one byte a second: the
// check gives up at its deadline, whether the notice or a module run it orders
// at once is what trickles, and the start goes on to show the window.
#include "programfolder.h"
#include "testsupport.h"
#include "ppal.h"

#include "actualiza.h"
#include "servidor_prueba.h"
#include "tabladatos.h"

#include <messages.h>

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using prueba::respuesta;
using prueba::ruta;

QJsonObject goteo(QJsonObject r) {
    r["drip"] = 1.0;
    return r;
}

TEST(ArranqueActualizacion, ATricklingServerHoldsTheStartNoLongerThanTheDeadline) {
    const QByteArray tipo1 = R"({"records":[{"id":7,"tipo":1}]})";
    const struct {
        const char* caso;
        QJsonArray rutas;
        QStringList preguntas;
    } casos[] = {
        {"the notice trickles",
         {ruta("GET", actualiza::kRutaRegistros, {goteo(respuesta(200, tipo1))}, true)},
         {}},
        {"the module run the notice orders trickles",
         {ruta("GET", actualiza::kRutaRegistros, {respuesta(200, tipo1)}, true),
          ruta("GET", actualiza::kRutaManifiesto, {goteo(respuesta(200, QByteArray(200, ' ')))})},
         {"Hay una nueva versión disponible. ¿Desea actualizar ahora?"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        testsupport::ProgramFolder carpeta;
        const QString programa = carpeta.path();
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", QDate::currentDate().addDays(-1)}}));
        QStringList preguntas;
        messages::ScopedHook hook{messages::MessageHook{
            [](const QString&, const QString&) {},
            [&](const QString& t, const QString&, QObject*) {
                preguntas << t;
                return false;
            },
            {}}};
        prueba::Servidor s;
        ASSERT_TRUE(s.iniciar(c.rutas));
        ASSERT_TRUE(QDir::setCurrent(programa));
        bool actualizar = true;
        qint64 ms = 0;
        {
            ppal p(false);
            actualiza::Servicios sv;
            sv.registros = sv.descargas = s.url();
            sv.autoridades = {prueba::Material::uno().certificado()};
            sv.version = "1.4";
            // The manifest never arrives, so the key is never read; without one
            // the module would not even be asked for.
            sv.clavePublica = "clave";
            sv.plazoMs = 3000;
            QElapsedTimer reloj;
            reloj.start();
            actualizar = p.checkUpdates(sv);
            ms = reloj.elapsed();
        }
        QDir::setCurrent(QDir::tempPath());
        EXPECT_FALSE(actualizar);
        EXPECT_GE(ms, 2500);
        EXPECT_LE(ms, 5000);
        EXPECT_EQ(preguntas, c.preguntas);
        EXPECT_EQ(s.pedidos().size(), c.rutas.size());
        EXPECT_EQ(tabladatos::leer(programa, "FECHACHECK").toDate(), QDate::currentDate());
    }
}

}  // namespace
