// The update check against an HTTPS stand-in of the notice service and the
// download site: the exact requests, the replies that offer nothing, and the
// update module, which runs only when its signature verifies.
#include "testsupport.h"
#include "actualiza.h"

#include "servidor_prueba.h"
#include "tabladatos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>


using prueba::respuesta;
using prueba::ruta;
using prueba::Servidor;

namespace {

const QString Pregunta = "Hay una nueva versión disponible. ¿Desea actualizar ahora?";
const QDate Ayer = QDate::currentDate().addDays(-1);

// Signs a file with a key of the test material, making the key pair first.
QString firmar(const QString& archivo, const QString& clave) {
    prueba::Material& m = prueba::Material::uno();
    const QString privada = m.ruta(clave + ".key");
    if (!QFile::exists(privada)) {
        EXPECT_TRUE(prueba::openssl({"genpkey", "-algorithm", "ed25519", "-out", privada}));
        EXPECT_TRUE(prueba::openssl({"pkey", "-in", privada, "-pubout", "-out", m.ruta(clave + ".pub")}));
    }
    const QString firma = m.ruta(QFileInfo(archivo).fileName() + "." + clave + ".sig");
    EXPECT_TRUE(prueba::openssl({"pkeyutl", "-sign", "-inkey", privada, "-rawin", "-in", archivo, "-out", firma}));
    return firma;
}

QByteArray clavePublica(const QString& clave) {
    return testsupport::readFile(prueba::Material::uno().ruta(clave + ".pub"));
}

QJsonObject archivo(const QString& ruta) { return {{"status", 200}, {"body_file", ruta}}; }

QJsonObject aviso(int tipo) {
    return ruta("GET", "/api/api.php/records/", {respuesta(200, QString(R"({"records":[{"id":7,"tipo":%1}]})").arg(tipo).toUtf8())},
                true);
}

class Actualizacion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(programa));
        for (const char* f : {"datos.dbf", "datos.fpt"})
            ASSERT_TRUE(QFile::copy(testsupport::shippedProgramFolder() + "/" + f, programa + "/" + f));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        actualiza::olvidarResultado();
        qputenv("NUMEROVA_PRUEBA_MODULO_LOG", corridas.toLocal8Bit());
        qunsetenv("NUMEROVA_PRUEBA_MODULO_RESULTADO");
        qunsetenv("MORVANE");
        firma = firmar(MODULO_PRUEBA, "buena");
    }

    // The module and its signature served as the download site serves them.
    QJsonArray sitio(const QJsonObject& modulo, const QJsonObject& sig) const {
        return {ruta("GET", actualiza::kRutaModulo, {modulo}), ruta("GET", QString(actualiza::kRutaModulo) + ".sig", {sig})};
    }

    actualiza::Servicios servicios() const {
        actualiza::Servicios s;
        s.registros = servidor.url();
        s.descargas = servidor.url();
        s.clavePublica = clavePublica("buena");
        s.autoridades = {prueba::Material::uno().certificado()};
        return s;
    }

    bool comprobar(bool respuestaSi) {
        return actualiza::checkUpdates(programa, servicios(), [&](const QString& texto, const QString& titulo) {
            preguntas << texto;
            EXPECT_EQ(titulo, "Actualización de sistema");
            return respuestaSi;
        });
    }

    QStringList modulosCorridos() const {
        return QString::fromUtf8(testsupport::readFile(corridas)).split('\n', Qt::SkipEmptyParts);
    }
    QDate fechaCheck() const { return tabladatos::leer(programa, "FECHACHECK").toDate(); }

    QTemporaryDir tmp;
    QString programa = tmp.path() + "/programa";
    QString corridas = tmp.path() + "/corridas.txt";
    QString firma;
    QStringList preguntas;
    Servidor servidor;
};

}  // namespace

TEST_F(Actualizacion, NoticeQueryGoesOutAsTheServiceExpectsAndANoticeAsks) {
    const struct {
        const char* morvane;
        QString tabla;
    } casos[] = {{nullptr, "notificaciones"}, {"x-DEBUG-y", "_notificaciones"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabla.toStdString());
        Servidor s;
        ASSERT_TRUE(s.iniciar({aviso(2)}));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", QDate(2024, 3, 4)}}));
        if (c.morvane) qputenv("MORVANE", c.morvane);
        actualiza::Servicios sv = servicios();
        sv.registros = s.url();
        preguntas.clear();
        EXPECT_FALSE(actualiza::checkUpdates(programa, sv, [&](const QString& t, const QString&) {
            preguntas << t;
            return false;
        }));
        qunsetenv("MORVANE");
        EXPECT_EQ(preguntas, QStringList{Pregunta});
        const auto pedidos = s.pedidos();
        ASSERT_EQ(pedidos.size(), 1);
        EXPECT_EQ(pedidos[0]["method"].toString(), "GET");
        EXPECT_EQ(pedidos[0]["target"].toString(),
                  "/api/api.php/records/" + c.tabla + "?filter=fecha,gt,2024-03-04&filter=idsistema,eq,1");
        EXPECT_EQ(Servidor::campos(pedidos[0]),
                  QStringList({"Content-Type: application/json", "X-API-Key: 7f3b9d15-48e6-a0f7-b5c8-9e2d61f4b73a"}));
        EXPECT_TRUE(modulosCorridos().isEmpty());
        EXPECT_EQ(fechaCheck(), QDate::currentDate());
    }
}

// Replies that hold no notice of a type above 0, or none at all: no question,
// no module, and the check is stamped all the same.
TEST_F(Actualizacion, RepliesWithoutANoticeOfferNothing) {
    const struct {
        const char* nombre;
        QJsonObject respuesta;
    } casos[] = {
        {"empty records", respuesta(200, R"({"records":[]})")},
        {"type 0", respuesta(200, R"({"records":[{"tipo":0},{"tipo":2}]})")},
        {"record without type", respuesta(200, R"({"records":[{"id":1}]})")},
        {"not JSON", respuesta(200, "<html>Service Unavailable</html>")},
        {"empty body", respuesta(200)},
        {"connection cut", prueba::corte()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Servidor s;
        ASSERT_TRUE(s.iniciar({ruta("GET", "/api/", {c.respuesta}, true)}));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        actualiza::Servicios sv = servicios();
        sv.registros = s.url();
        EXPECT_FALSE(actualiza::checkUpdates(programa, sv, [&](const QString& t, const QString&) {
            preguntas << t;
            return true;
        }));
        EXPECT_TRUE(preguntas.isEmpty());
        EXPECT_EQ(s.pedidos().size(), 1);
        EXPECT_EQ(fechaCheck(), QDate::currentDate());
    }
}

TEST_F(Actualizacion, CheckedTodayOrWithoutAnAddressNothingIsSent) {
    ASSERT_TRUE(servidor.iniciar({aviso(2)}));
    ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", QDate::currentDate()}}));
    EXPECT_FALSE(comprobar(true));
    EXPECT_TRUE(servidor.pedidos().isEmpty());

    ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
    for (const QString& direccion : {QString(), QString("http://localhost:%1").arg(servidor.puerto())}) {
        actualiza::Servicios sv = servicios();
        sv.registros = direccion;
        EXPECT_FALSE(actualiza::checkUpdates(programa, sv, [](const QString&, const QString&) { return true; }));
    }
    EXPECT_TRUE(servidor.pedidos().isEmpty());
    EXPECT_TRUE(preguntas.isEmpty());
}

// Type 1 runs the module at once with the three values; "Sí" runs it again
// without values and its ESTADO decides; "No" leaves it at the first run.
TEST_F(Actualizacion, SignedModuleRunsAsTheNoticeSays) {
    for (bool si : {true, false}) {
        SCOPED_TRACE(si ? "Sí" : "No");
        QFile::remove(corridas);
        actualiza::olvidarResultado();
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        Servidor s;
        QJsonArray rutas = sitio(archivo(MODULO_PRUEBA), archivo(firma));
        rutas.append(aviso(1));
        ASSERT_TRUE(s.iniciar(rutas));
        actualiza::Servicios sv = servicios();
        sv.registros = sv.descargas = s.url();
        preguntas.clear();
        EXPECT_EQ(actualiza::checkUpdates(programa, sv, [&](const QString& t, const QString&) {
            preguntas << t;
            return si;
        }), si);
        EXPECT_EQ(preguntas, QStringList{Pregunta});
        QStringList esperadas{"[][MiFrase1996.][][][-]"};
        if (si) esperadas << "[-][MiFrase1996.][-][-][-]";
        EXPECT_EQ(modulosCorridos(), esperadas);
        QStringList caminos;
        for (const auto& p : s.pedidos()) caminos << p["target"].toString().section('?', 0, 0);
        QStringList bajadas{actualiza::kRutaModulo, QString(actualiza::kRutaModulo) + ".sig"};
        EXPECT_EQ(caminos, QStringList{"/api/api.php/records/notificaciones"} + bajadas + (si ? bajadas : QStringList()));
    }
}

// The module's own answer: failure, or no request for the updater.
TEST_F(Actualizacion, ModuleAnswerDecidesWhetherTheUpdaterStarts) {
    const struct {
        const char* resultado;
        bool updater;
    } casos[] = {
        {R"({"estado":1,"ESTADO":3})", true},
        {R"({"estado":0,"msjerror":"sin espacio","ESTADO":1})", false},
        {R"({"estado":1})", false},
        {"not JSON", false},
    };
    QJsonArray rutas = sitio(archivo(MODULO_PRUEBA), archivo(firma));
    rutas.append(aviso(2));
    ASSERT_TRUE(servidor.iniciar(rutas));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resultado);
        actualiza::olvidarResultado();
        qputenv("NUMEROVA_PRUEBA_MODULO_RESULTADO", c.resultado);
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        EXPECT_EQ(comprobar(true), c.updater);
    }
    qputenv("NUMEROVA_PRUEBA_MODULO_RESULTADO", R"({"estado":0})");
    EXPECT_FALSE(actualiza::EJECUTAACTU({}, {}, {}, {}, servicios()));
}

// Whatever the download site answers, a module runs only with a signature by
// the program's key over exactly its bytes.
TEST_F(Actualizacion, ModuleWithoutAGoodSignatureNeverRuns) {
    QTemporaryDir dir;
    const QString alterado = dir.filePath("alterado.so");
    ASSERT_TRUE(prueba::escribirArchivo(alterado, testsupport::readFile(MODULO_PRUEBA) + "x"));
    const QString ajena = firmar(MODULO_PRUEBA, "ajena");
    const struct {
        const char* nombre;
        QJsonObject modulo;
        QJsonObject sig;
        bool sinClave;
    } casos[] = {
        {"no signature", archivo(MODULO_PRUEBA), respuesta(404, "Not Found"), false},
        {"signed by another key", archivo(MODULO_PRUEBA), archivo(ajena), false},
        {"module changed after signing", archivo(alterado), archivo(firma), false},
        {"error page for the module", respuesta(404, "<html>Not Found</html>"), archivo(firma), false},
        {"empty module", respuesta(200), archivo(firma), false},
        {"module cut short", prueba::corte(), archivo(firma), false},
        {"program built without a key", archivo(MODULO_PRUEBA), archivo(firma), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Servidor s;
        QJsonArray rutas = sitio(c.modulo, c.sig);
        rutas.append(aviso(2));
        ASSERT_TRUE(s.iniciar(rutas));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        actualiza::Servicios sv = servicios();
        sv.registros = sv.descargas = s.url();
        if (c.sinClave) sv.clavePublica.clear();
        EXPECT_FALSE(actualiza::checkUpdates(programa, sv, [](const QString&, const QString&) { return true; }));
        EXPECT_TRUE(modulosCorridos().isEmpty());
    }
}

// The updater is started from the program folder, in it, with no arguments and
// no shell: a name with shell characters stays a name.
TEST(Actualizador, StartsFromTheProgramFolderWithoutArguments) {
    QTemporaryDir tmp;
    const QString programa = tmp.path() + "/prog; echo x";
    ASSERT_TRUE(QDir().mkpath(programa));
    const QString fifo = tmp.path() + "/salida";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(prueba::escribirArchivo(programa + "/updater",
                                        "#!/bin/sh\necho \"$#|$(pwd)\" > '" + fifo.toUtf8() + "'\n"));
    QFile::setPermissions(programa + "/updater", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    ASSERT_TRUE(actualiza::iniciarActualizador(programa));
    QByteArray leido;
    while (!leido.endsWith('\n')) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 30000), 0) << "the updater never wrote";
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n > 0) leido.append(buf, int(n));
    }
    ::close(fd);
    EXPECT_EQ(QString::fromUtf8(leido.trimmed()), "0|" + programa);
}
