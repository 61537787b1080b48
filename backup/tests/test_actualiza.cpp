// The update check against an HTTPS stand-in of the notice service and the
// download site: the exact requests, the replies that offer nothing, and the
// update module, which runs only when a signed manifest vouches for its bytes
// and for a version newer than the program's.
#include "testsupport.h"
#include "actualiza.h"

#include "servidor_prueba.h"
#include "tabladatos.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

// The exact text each offering notice must pass to the question callback, compared as a whole.
const QString Pregunta = "Hay una nueva versión disponible. ¿Desea actualizar ahora?";
// One day back makes the check due. A FECHACHECK of today sends nothing, as
// CheckedTodayOrWithoutAnAddressNothingIsSent shows.
const QDate Ayer = QDate::currentDate().addDays(-1);

// Signs a file with a key of the test material, making the key pair first.
QString firmar(const QString& archivo, const QString& clave) {
    // Each key name gets its pair once and keeps it, so every "buena" signature made in any test
    // matches the public key that servicios gives the code under test.
    prueba::Material& m = prueba::Material::uno();
    const QString privada = m.ruta(clave + ".key");
    if (!QFile::exists(privada)) {
        EXPECT_TRUE(prueba::openssl({"genpkey", "-algorithm", "ed25519", "-out", privada}));
        EXPECT_TRUE(prueba::openssl({"pkey", "-in", privada, "-pubout", "-out", m.ruta(clave + ".pub")}));
    }
    // The signature's name joins the signed file's name and the key's. Signing bueno with "buena"
    // and with "ajena" therefore gives two separate files.
    const QString firma = m.ruta(QFileInfo(archivo).fileName() + "." + clave + ".sig");
    EXPECT_TRUE(prueba::openssl({"pkeyutl", "-sign", "-inkey", privada, "-rawin", "-in", archivo, "-out", firma}));
    return firma;
}

QByteArray clavePublica(const QString& clave) {
    return testsupport::readFile(prueba::Material::uno().ruta(clave + ".pub"));
}

QJsonObject archivo(const QString& ruta) { return {{"status", 200}, {"body_file", ruta}}; }

const QString Programa = "1.4";

// The digest is taken over the module's real bytes, so the manifest vouches for the module named
// in the call. Version and name go in as given, unchecked.
QByteArray manifiesto(const QString& version, const QString& modulo = MODULO_PRUEBA,
                      const QString& nombre = "tesmarik.hrb") {
    const QByteArray sha = QCryptographicHash::hash(testsupport::readFile(modulo), QCryptographicHash::Sha256);
    return QString(R"({"nombre": "%1", "version": "%2", "sha256": "%3"})")
        .arg(nombre, version, QString::fromLatin1(sha.toHex()))
        .toUtf8();
}

// A manifest written under a name of its own beside the test material.
QString guardarManifiesto(const QString& nombreArchivo, const QByteArray& texto) {
    const QString ruta = prueba::Material::uno().ruta(nombreArchivo);
    EXPECT_TRUE(prueba::escribirArchivo(ruta, texto));
    return ruta;
}

// One record of the given type on the notices path. With type 2 the module runs only after a yes.
// With type 1 it runs once before the question, as SignedModuleRunsAsTheNoticeSays shows.
QJsonObject aviso(int tipo) {
    return ruta("GET", "/api/api.php/records/", {respuesta(200, QString(R"({"records":[{"id":7,"tipo":%1}]})").arg(tipo).toUtf8())},
                true);
}

class Actualizacion : public ::testing::Test {
protected:
    // Each test gets a copy of the shipped datos table in its own temporary folder, a due check
    // date, the module's log sent to corridas, no MORVANE, and a manifest for 1.5 (one above
    // Programa) signed with "buena".
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(programa));
        for (const char* f : {"datos.dbf", "datos.fpt"})
            ASSERT_TRUE(QFile::copy(testsupport::shippedProgramFolder() + "/" + f, programa + "/" + f));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        actualiza::olvidarResultado();
        qputenv("NUMEROVA_PRUEBA_MODULO_LOG", corridas.toLocal8Bit());
        qunsetenv("NUMEROVA_PRUEBA_MODULO_RESULTADO");
        qunsetenv("MORVANE");
        bueno = guardarManifiesto("bueno.json", manifiesto("1.5"));
        firma = firmar(bueno, "buena");
    }

    // The manifest, its signature and the module served as the download site serves them.
    QJsonArray sitio(const QJsonObject& manifiesto, const QJsonObject& sig, const QJsonObject& modulo) const {
        // The signature is served beside the manifest under the same path plus ".sig". Each part
        // can be replaced on its own to break one link at a time.
        return {ruta("GET", actualiza::kRutaManifiesto, {manifiesto}),
                ruta("GET", QString(actualiza::kRutaManifiesto) + ".sig", {sig}),
                ruta("GET", actualiza::kRutaModulo, {modulo})};
    }
    QJsonArray sitio() const { return sitio(archivo(bueno), archivo(firma), archivo(MODULO_PRUEBA)); }

    actualiza::Servicios servicios() const {
        actualiza::Servicios s;
        s.registros = servidor.url();
        s.descargas = servidor.url();
        // The program trusts only this key and only the test material's certificate as authority,
        // so a manifest signed with any other key fails.
        s.clavePublica = clavePublica("buena");
        s.autoridades = {prueba::Material::uno().certificado()};
        s.version = Programa;
        return s;
    }

    // Also checks that every question arrives with the update title. respuestaSi is handed back as
    // the user's answer.
    bool comprobar(bool respuestaSi) {
        return actualiza::checkUpdates(programa, servicios(), [&](const QString& texto, const QString& titulo) {
            preguntas << texto;
            EXPECT_EQ(titulo, "Actualización de sistema");
            return respuestaSi;
        });
    }

    // One entry per module run, in the order the runs happened, as modulo_prueba appends them.
    QStringList modulosCorridos() const {
        return QString::fromUtf8(testsupport::readFile(corridas)).split('\n', Qt::SkipEmptyParts);
    }
    QDate fechaCheck() const { return tabladatos::leer(programa, "FECHACHECK").toDate(); }

    QTemporaryDir tmp;
    QString programa = tmp.path() + "/programa";
    QString corridas = tmp.path() + "/corridas.txt";
    QString bueno, firma;
    QStringList preguntas;
    Servidor servidor;
};

}  // namespace

// Runs once without MORVANE and once with it set to "x-DEBUG-y". The query's table must follow it:
// notificaciones, then _notificaciones.
TEST_F(Actualizacion, NoticeQueryGoesOutAsTheServiceExpectsAndANoticeAsks) {
    const struct {
        const char* morvane;
        QString tabla;
    } casos[] = {{nullptr, "notificaciones"}, {"x-DEBUG-y", "_notificaciones"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabla.toStdString());
        Servidor s;
        ASSERT_TRUE(s.iniciar({aviso(2)}));
        // The stored date reappears as fecha,gt,2024-03-04 in the target, so the query asks only
        // for records dated after the last check.
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", QDate(2024, 3, 4)}}));
        if (c.morvane) qputenv("MORVANE", c.morvane);
        actualiza::Servicios sv = servicios();
        sv.registros = s.url();
        preguntas.clear();
        // The answer is No. The question is still asked once, checkUpdates returns false, no
        // module runs, and FECHACHECK still moves to today.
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
        // The whole list of header fields must match, so any field added or dropped fails the
        // test.
        EXPECT_EQ(Servidor::campos(pedidos[0]),
                  QStringList({"Content-Type: application/json", "X-API-Key: 7f3b9d15-48e6-a0f7-b5c8-9e2d61f4b73a"}));
        EXPECT_TRUE(modulosCorridos().isEmpty());
        EXPECT_EQ(fechaCheck(), QDate::currentDate());
    }
}

// Replies that hold no notice of a type above 0, or none at all: no question,
// no module, and the check is stamped all the same.
TEST_F(Actualizacion, RepliesWithoutANoticeOfferNothing) {
    // Each reply below must end with exactly one request, no question, and the check stamped
    // today. The "type 0" case shows that a type 2 record behind a type 0 one is not acted on.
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
        // Even after a cut connection only one request is recorded, so a failed query is not
        // retried.
        EXPECT_EQ(s.pedidos().size(), 1);
        EXPECT_EQ(fechaCheck(), QDate::currentDate());
    }
}

// First the date is stamped today and nothing goes out. Then, with the date due, neither an empty
// address nor a plain http address to the same port gets a request recorded.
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
    // Sí and No run in turn. Each starts with the log removed, the result forgotten and the date
    // due, so runs from the first pass do not show up in the second.
    for (bool si : {true, false}) {
        SCOPED_TRACE(si ? "Sí" : "No");
        QFile::remove(corridas);
        actualiza::olvidarResultado();
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        Servidor s;
        QJsonArray rutas = sitio();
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
        // The first run gets empty texts in the first, third and fourth places and "-" (a null
        // pointer in modulo_prueba) in the last. After Sí, the second run gets null in every place
        // but the phrase.
        QStringList esperadas{"[][MiFrase1996.][][][-]"};
        if (si) esperadas << "[-][MiFrase1996.][-][-][-]";
        EXPECT_EQ(modulosCorridos(), esperadas);
        QStringList caminos;
        // Query strings are cut off so only paths are compared. After Sí, manifest, signature and
        // module are fetched again, so the second run checks its own download afresh.
        for (const auto& p : s.pedidos()) caminos << p["target"].toString().section('?', 0, 0);
        QStringList bajadas{actualiza::kRutaManifiesto, QString(actualiza::kRutaManifiesto) + ".sig",
                            actualiza::kRutaModulo};
        EXPECT_EQ(caminos, QStringList{"/api/api.php/records/notificaciones"} + bajadas + (si ? bajadas : QStringList()));
    }
}

// The module's own answer: failure, or no request for the updater.
TEST_F(Actualizacion, ModuleAnswerDecidesWhetherTheUpdaterStarts) {
    // Only estado 1 with ESTADO 3 starts the updater. A failing estado, a missing ESTADO or text
    // that is not JSON each make checkUpdates false.
    const struct {
        const char* resultado;
        bool updater;
    } casos[] = {
        {R"({"estado":1,"ESTADO":3})", true},
        {R"({"estado":0,"msjerror":"sin espacio","ESTADO":1})", false},
        {R"({"estado":1})", false},
        {"not JSON", false},
    };
    QJsonArray rutas = sitio();
    rutas.append(aviso(2));
    ASSERT_TRUE(servidor.iniciar(rutas));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resultado);
        actualiza::olvidarResultado();
        qputenv("NUMEROVA_PRUEBA_MODULO_RESULTADO", c.resultado);
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        EXPECT_EQ(comprobar(true), c.updater);
    }
    // EJECUTAACTU called directly, with no values and a module answering estado 0, also returns
    // false.
    qputenv("NUMEROVA_PRUEBA_MODULO_RESULTADO", R"({"estado":0})");
    EXPECT_FALSE(actualiza::EJECUTAACTU({}, {}, {}, {}, servicios()));
}

// Whatever the download site answers, a module runs only when a manifest signed
// by the program's key vouches for exactly its bytes and for a newer version. A
// module once signed and served again later, older or as old as the program, is
// refused as silently as any other: the check answers false and says nothing.
TEST_F(Actualizacion, ModuleNotVouchedForNeverRuns) {
    // alterado is the module with one byte appended, so its digest no longer matches the one in
    // bueno.
    QTemporaryDir dir;
    const QString alterado = dir.filePath("alterado.so");
    ASSERT_TRUE(prueba::escribirArchivo(alterado, testsupport::readFile(MODULO_PRUEBA) + "x"));
    // The good manifest signed with a second key pair whose public key the program is never given.
    const QString ajena = firmar(bueno, "ajena");
    // Signed as they are: what the maker once published, or published for another module.
    const auto firmado = [](const QString& archivoNombre, const QByteArray& texto) {
        const QString m = guardarManifiesto(archivoNombre, texto);
        return std::make_pair(archivo(m), archivo(firmar(m, "buena")));
    };
    // 1.3.9 and 1.4.0 compare below and equal to Programa 1.4. otro vouches for the right bytes
    // under another module's name.
    const auto anterior = firmado("anterior.json", manifiesto("1.3.9"));
    const auto igual = firmado("igual.json", manifiesto("1.4.0"));
    const auto otro = firmado("otro.json", manifiesto("9", MODULO_PRUEBA, "otro.hrb"));
    // Bytes changed after signing: the version raised, or the digest of another module.
    const QString subida = guardarManifiesto("subida.json", QByteArray(testsupport::readFile(bueno)).replace("1.5", "9.5"));
    const struct {
        const char* nombre;
        QJsonObject manifiesto, sig, modulo;
        bool sinClave;
    } casos[] = {
        {"an older module, validly signed", anterior.first, anterior.second, archivo(MODULO_PRUEBA), false},
        {"the program's own version", igual.first, igual.second, archivo(MODULO_PRUEBA), false},
        {"a manifest of another module", otro.first, otro.second, archivo(MODULO_PRUEBA), false},
        {"manifest changed after signing", archivo(subida), archivo(firma), archivo(MODULO_PRUEBA), false},
        {"no signature", archivo(bueno), respuesta(404, "Not Found"), archivo(MODULO_PRUEBA), false},
        {"signed by another key", archivo(bueno), archivo(ajena), archivo(MODULO_PRUEBA), false},
        {"module changed after signing", archivo(bueno), archivo(firma), archivo(alterado), false},
        {"no manifest", respuesta(404, "<html>Not Found</html>"), archivo(firma), archivo(MODULO_PRUEBA), false},
        {"error page for the module", archivo(bueno), archivo(firma), respuesta(404, "<html>Not Found</html>"), false},
        {"empty module", archivo(bueno), archivo(firma), respuesta(200), false},
        {"module cut short", archivo(bueno), archivo(firma), prueba::corte(), false},
        {"program built without a key", archivo(bueno), archivo(firma), archivo(MODULO_PRUEBA), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Servidor s;
        QJsonArray rutas = sitio(c.manifiesto, c.sig, c.modulo);
        rutas.append(aviso(2));
        ASSERT_TRUE(s.iniciar(rutas));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"FECHACHECK", Ayer}}));
        actualiza::Servicios sv = servicios();
        sv.registros = sv.descargas = s.url();
        // With the public key cleared, even the good manifest, signature and module together are
        // refused.
        if (c.sinClave) sv.clavePublica.clear();
        preguntas.clear();
        EXPECT_FALSE(actualiza::checkUpdates(programa, sv, [&](const QString& t, const QString&) {
            preguntas << t;
            return true;
        }));
        // The notice still asks and the answer is yes. The refusal shows only as false and an
        // empty log.
        EXPECT_EQ(preguntas, QStringList{Pregunta});
        EXPECT_TRUE(modulosCorridos().isEmpty());
    }
}

// Versions compare as numbers, part by part; a trailing ".0" adds nothing.
TEST_F(Actualizacion, OnlyANewerVersionRuns) {
    // 1.10 above 1.9 shows that parts compare as numbers, not text. 1.4.0 equals 1.4 and is not
    // newer. An empty program version never lets a module run.
    const struct {
        const char* programa;
        const char* modulo;
        bool corre;
    } casos[] = {
        {"1.4", "1.5", true},   {"1.9", "1.10", true}, {"1.4", "1.4.1", true},
        {"1.10", "1.9", false}, {"1.4", "1.4.0", false}, {"", "1.5", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.programa) + " -> " + c.modulo);
        QFile::remove(corridas);
        actualiza::olvidarResultado();
        // Each version gets its own manifest file and its own signature, named after the version.
        const QString m = guardarManifiesto(QString("v%1.json").arg(c.modulo), manifiesto(c.modulo));
        Servidor s;
        ASSERT_TRUE(s.iniciar(sitio(archivo(m), archivo(firmar(m, "buena")), archivo(MODULO_PRUEBA))));
        actualiza::Servicios sv = servicios();
        sv.descargas = s.url();
        sv.version = c.programa;
        // EJECUTAACTU on its own, with no notice query: true exactly when the module ran, and then
        // just once.
        EXPECT_EQ(actualiza::EJECUTAACTU({}, {}, {}, {}, sv), c.corre);
        EXPECT_EQ(modulosCorridos().size(), c.corre ? 1 : 0);
    }
}

// The manifest's shape: anything but the three texts, a version of numbers and a
// 64-digit digest is no manifest (the maker's signature is checked first; this
// is what keeps a slip of the maker's from being read as some other version).
TEST(Manifiesto, OnlyTheThreeTextsOfTheirForm) {
    const struct {
        const char* nombre;
        QString texto;  // %1: the digest
        int digitos;
        bool vale;
    } casos[] = {
        {"good", R"({"nombre":"tesmarik.hrb","version":"2.0.1","sha256":"%1"})", 64, true},
        {"version with a suffix", R"({"nombre":"tesmarik.hrb","version":"2.0-beta","sha256":"%1"})", 64, false},
        {"version with a line end", R"({"nombre":"tesmarik.hrb","version":"2.0\n","sha256":"%1"})", 64, false},
        {"version as a number", R"({"nombre":"tesmarik.hrb","version":2,"sha256":"%1"})", 64, false},
        {"digest cut short", R"({"nombre":"tesmarik.hrb","version":"2","sha256":"%1"})", 63, false},
        {"a key more", R"({"nombre":"tesmarik.hrb","version":"2","sha256":"%1","x":"y"})", 64, false},
        {"no name", R"({"version":"2","sha256":"%1"})", 64, false},
        {"not an object", R"(["tesmarik.hrb","2","%1"])", 64, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The digest is the letter a repeated, so 64 digits decode to 32 bytes of 0xaa. 63 digits
        // cannot fill whole bytes.
        const auto m = actualiza::leerManifiesto(c.texto.arg(QString(c.digitos, 'a')).toUtf8());
        EXPECT_EQ(m.has_value(), c.vale);
        if (m) {
            // Reached only by the "good" case, the one case whose value is true.
            EXPECT_EQ(m->version, "2.0.1");
            EXPECT_EQ(m->sha256, QByteArray(32, char(0xaa)));
        }
    }
}

// The updater is the installed program's own, started in the program folder
// with no arguments and no shell: a name with shell characters stays a name.
// One a member of the shared folder put in the program folder never runs.
TEST(Actualizador, StartsTheInstalledOneInTheProgramFolderWithoutArguments) {
    // Both folder names hold a semicolon and a space. The updater must come from instalada and run
    // inside programa.
    QTemporaryDir tmp;
    const QString programa = tmp.path() + "/prog; echo x";
    const QString instalada = tmp.path() + "/bin; echo y";
    ASSERT_TRUE(QDir().mkpath(programa));
    ASSERT_TRUE(QDir().mkpath(instalada));
    const QString fifo = tmp.path() + "/salida";
    // A named pipe lets the test wait for the script's line instead of sleeping. Opening it for
    // reading with O_NONBLOCK returns at once, with no writer yet.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString carpeta;
        QByteArray dice;
    } actualizadores[] = {{programa, "puesto en la carpeta"}, {instalada, "$#|$(pwd)"}};
    for (const auto& a : actualizadores) {
        ASSERT_TRUE(prueba::escribirArchivo(a.carpeta + "/updater",
                                            "#!/bin/sh\necho \"" + a.dice + "\" > '" + fifo.toUtf8() + "'\n"));
        // Owner read and execute only, enough for the system to start the script.
        QFile::setPermissions(a.carpeta + "/updater", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    ASSERT_TRUE(actualiza::iniciarActualizador(programa, instalada));
    QByteArray leido;
    while (!leido.endsWith('\n')) {
        pollfd p{fd, POLLIN, 0};
        // Each wait for data is bounded at 30 seconds, so an updater that never writes fails the
        // test instead of hanging it.
        ASSERT_GT(::poll(&p, 1, 30000), 0) << "the updater never wrote";
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n > 0) leido.append(buf, int(n));
    }
    ::close(fd);
    // Zero arguments, and a working directory equal to the program folder, semicolon and all.
    EXPECT_EQ(QString::fromUtf8(leido.trimmed()), "0|" + programa);
}
