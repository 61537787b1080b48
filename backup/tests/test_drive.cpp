// The cloud-drive copy against HTTPS stand-ins of the authorisation, token and
// drive services: the exact requests, the loopback redirect, where the tokens
// go (and where they never go), the resumable upload cut and resumed, the backup
// folder made again, and every failure told.
#include "testsupport.h"
#include "drive.h"
#include "drivedialog.h"
#include "escucha.h"
#include "intrusos.h"

#include "messages.h"
#include "servidor_prueba.h"
#include "tabladatos.h"
#include "zipcopia.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>


using prueba::respuesta;
using prueba::ruta;
using prueba::Servidor;
using Estado = nube::Subida::Estado;

namespace {

// An installed client's secret, written into the program folder by SetUp; cliente() reads it back,
// and every token request must carry exactly this id and secret.
const QByteArray Secreto = R"({"installed":{"client_id":"id-123.apps","client_secret":"secreto-xyz",
                               "redirect_uris":["http://localhost"]}})";
// The refresh token stored before a refresh; its body must carry it form-encoded ("1//" becomes
// "1%2F%2F"), and a failed request must leave it as it is.
const QString Refresco = "1//REFRESCO-guardado";
// Target of the upload session: the start reply names it in Location, and the PUT routes are
// registered under the same target, so each chunk must go exactly here.
const QString Sesion = "/upload/drive/v3/files?uploadType=resumable&upload_id=S1";

// A canned reply with status 200 and no header fields unless given.
QJsonObject json(const char* texto, int estado = 200, const QJsonArray& campos = {}) {
    return respuesta(estado, texto, campos);
}

// One header field of a reply (a list of one [name, value] pair).
QJsonArray campo(const QString& nombre, const QString& valor) {
    QJsonArray uno;
    uno.append(QJsonArray{nombre, valor});
    return uno;
}

// Permission bits of a path (st_mode & 0777), or -1 when stat fails, so a missing file never
// equals 0600 or 0700.
int modo(const QString& ruta) {
    struct stat st {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Bodies are compared as hex so that a mismatch in binary data prints as text.
QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

// A GET from another process, as a browser sends it, while the event loop runs;
// answers "<code>" of the reply.
int navegador(const QString& direccion) {
    // The GET runs in a separate python3 process so the listener in this process can answer from
    // its event loop; the HTTPError branch prints the code, so a 400 still gives a number.
    QProcess p;
    p.start("/usr/bin/python3", {"-c",
                                 "import sys, urllib.request, urllib.error\n"
                                 "try:\n print(urllib.request.urlopen(sys.argv[1], timeout=20).status)\n"
                                 "except urllib.error.HTTPError as e:\n print(e.code)\n",
                                 direccion});
    // A local loop runs until the process ends. If the process never started, the loop is skipped
    // and the empty output reads as 0.
    QEventLoop bucle;
    QObject::connect(&p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &bucle, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning) bucle.exec();
    return p.readAllStandardOutput().trimmed().toInt();
}

// Each test gets a fresh temporary folder holding a program folder with copias/, the shipped datos
// files, the client secret and a 300 KiB archive, plus a token store outside the program folder,
// so tests can check where tokens land.
class Nube : public ::testing::Test {
protected:
    void SetUp() override {
        // copias/ must exist before the archive is written into it.
        ASSERT_TRUE(QDir().mkpath(programa + "/copias"));
        for (const char* f : {"datos.dbf", "datos.fpt"})
            ASSERT_TRUE(QFile::copy(testsupport::shippedProgramFolder() + "/" + f, programa + "/" + f));
        ASSERT_TRUE(prueba::escribirArchivo(programa + "/client_secret.json", Secreto));
        // 300 * 1024 = 307200 bytes that repeat every 251 bytes. 100000 % 251 = 102, so the part
        // after byte 100000 differs from the start, and resuming from the wrong offset cannot
        // pass.
        for (int i = 0; i < 300 * 1024; ++i) contenido += char(i * 7 % 251);
        ASSERT_TRUE(prueba::escribirArchivo(archivo, contenido));
    }

    // Every endpoint points at the shared server, whose certificate is the only authority. Tests
    // that start their own server per case override api and token.
    nube::Servicio servicio() const {
        nube::Servicio s;
        s.autorizacion = servidor.url("/o/oauth2/v2/auth");
        s.token = servidor.url("/token");
        s.api = servidor.url();
        s.autoridades = {prueba::Material::uno().certificado()};
        return s;
    }
    nube::ClienteOAuth cliente() const {
        nube::ClienteOAuth c;
        // EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning void;
        // a failed read still returns an empty client.
        EXPECT_EQ(nube::leerCliente(programa, c), "");
        return c;
    }
    // Built anew on each call from the fixture's folder, archive, service and shared token store.
    nube::Subida subida() const { return nube::Subida(programa, archivo, servicio(), tokens); }
    // Trimmed so surrounding blanks in a field do not count; an empty field reads as "".
    QString datos(const char* campo) const { return tabladatos::leer(programa, campo).toString().trimmed(); }

    // (method, target) of each request, in order.
    QStringList recorrido() const {
        QStringList out;
        for (const auto& p : servidor.pedidos()) out << p["method"].toString() + " " + p["target"].toString();
        return out;
    }

    // Declared first on purpose: members are initialised in declaration order, and programa,
    // archivo and tokens all read tmp.path().
    QTemporaryDir tmp;
    QString programa = tmp.path() + "/programa";
    // The uploaded name is expected to be this file's name, 20240305_143012.zip.
    QString archivo = programa + "/copias/20240305_143012.zip";
    QByteArray contenido;
    // The token store sits under a user config path beside the program folder, never inside it.
    nube::TokenStore tokens{tmp.path() + "/usuario/config/numerova"};
    // Shared server for tests that register their routes once; tests needing fresh replies per
    // case start their own.
    Servidor servidor;
};

}  // namespace

// Each unusable secret yields an error naming both the problem and the secret's path. The dialog
// shows that same text as its only alert, reports itself invalid and never opens a browser.
TEST_F(Nube, ClientSecretThatCannotBeUsedIsToldAndNothingStarts) {
    const struct {
        const char* nombre;
        QByteArray contenido;  // empty: no file
        QString dice;
    } casos[] = {
        {"missing", {}, "No se encontró el archivo"},
        {"not JSON", "client_id=1", "no es JSON"},
        {"web client", R"({"web":{"client_id":"a","client_secret":"b"}})", "falta el objeto \"installed\""},
        {"no secret", R"({"installed":{"client_id":"a"}})", "falta \"client_secret\""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Removed first, so the "missing" case finds no file and no case sees the previous one's
        // content.
        QFile::remove(programa + "/client_secret.json");
        if (!c.contenido.isEmpty()) {
            ASSERT_TRUE(prueba::escribirArchivo(programa + "/client_secret.json", c.contenido));
        }
        nube::ClienteOAuth cliente;
        const QString error = nube::leerCliente(programa, cliente);
        EXPECT_TRUE(error.contains(c.dice)) << error.toStdString();
        EXPECT_TRUE(error.contains(programa + "/client_secret.json")) << error.toStdString();

        QStringList alertas;
        messages::ScopedHook hook{{[&](const QString& t, const QString&) { alertas << t; }, {}, {}}};
        int abiertas = 0;
        // Any call to open the browser would make abiertas nonzero; the test needs it to stay 0.
        DriveDialog::abrirNavegador() = [&](const QUrl&) { return ++abiertas > 0; };
        DriveDialog d(programa, archivo, true, servicio(), tokens);
        EXPECT_FALSE(d.valido());
        EXPECT_EQ(alertas, QStringList{error});
        EXPECT_EQ(abiertas, 0);
    }
}

// The consent address must carry the PKCE challenge, a fresh state and the drive.file scope, and
// must be accepted only when it matches the configured authorisation address exactly.
TEST_F(Nube, ConsentAddressCarriesPkceStateAndOnlyTheProgramsFiles) {
    const nube::Pkce p = nube::Pkce::nuevo();
    // A verifier of at least 43 characters; two new Pkce values must differ in state.
    EXPECT_GE(p.verificador.size(), 43);
    EXPECT_NE(nube::Pkce::nuevo().estado, p.estado);
    const QUrl u = nube::direccionConsentimiento(servicio(), cliente(), p, "http://127.0.0.1:5555");
    EXPECT_TRUE(nube::consentimientoSeguro(servicio(), u));
    EXPECT_EQ(u.path(), "/o/oauth2/v2/auth");
    const QUrlQuery q(u);
    // Recomputes the challenge: SHA-256 of the verifier in base64url without padding. The address
    // must carry exactly this with method S256.
    const QString desafio = QString::fromLatin1(
        QCryptographicHash::hash(p.verificador.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QList<QPair<QString, QString>> esperado{
        {"client_id", "id-123.apps"},
        {"redirect_uri", "http://127.0.0.1:5555"},
        {"response_type", "code"},
        {"scope", "https://www.googleapis.com/auth/drive.file"},
        {"code_challenge", desafio},
        {"code_challenge_method", "S256"},
        {"state", p.estado},
        {"access_type", "offline"},
        {"prompt", "consent"}};
    // queryItems is an ordered list, so this also checks the order and that no extra parameter is
    // present.
    EXPECT_EQ(q.queryItems(QUrl::FullyDecoded), esperado);

    // Each address differs from the configured one in scheme, host, port with a query, or user
    // info and path, and must be refused.
    for (const char* otra : {"http://localhost:%1/o/oauth2/v2/auth", "https://evil.example:%1/o/oauth2/v2/auth",
                             "https://localhost:1/o/oauth2/v2/auth?%1", "https://user@localhost:%1/x"}) {
        SCOPED_TRACE(otra);
        EXPECT_FALSE(nube::consentimientoSeguro(servicio(), QUrl(QString(otra).arg(servidor.puerto()))));
    }
    // Pasted by hand: the code, or the redirect address with the right state.
    EXPECT_EQ(nube::codigoPegado(" 4/0Ab-cd ", p.estado), "4/0Ab-cd");
    // A pasted redirect address is decoded (4%2F0Ab gives 4/0Ab), but only when its state matches.
    EXPECT_EQ(nube::codigoPegado("http://127.0.0.1:5555/?state=" + p.estado + "&code=4%2F0Ab", p.estado), "4/0Ab");
    // With another state, nothing is taken and the result is empty.
    EXPECT_EQ(nube::codigoPegado("http://127.0.0.1:5555/?state=otro&code=4%2F0Ab", p.estado), "");
}

// The listener answers 400 to any redirect without the expected state or without a code. It
// answers 200 and calls back once for the first good one.
TEST_F(Nube, LoopbackListenerTakesOnlyTheRedirectWithItsState) {
    nube::Escucha escucha("ESTADO-1");
    QStringList avisos;
    // The callback records its two strings joined by "|", so each step can compare the exact calls
    // made so far.
    ASSERT_TRUE(escucha.iniciar([&](const QString& c, const QString& e) { avisos << c + "|" + e; }));
    ASSERT_TRUE(escucha.redireccion().startsWith("http://127.0.0.1:"));
    // The last step repeats a valid state after success: it gets 400 and the notices stay at one,
    // so a code is taken only once.
    const struct {
        QString consulta;
        int codigo;
        QStringList avisos;
    } pasos[] = {
        {"/?state=OTRO&code=robado", 400, {}},
        {"/?code=sin-estado", 400, {}},
        {"/?state=ESTADO-1", 400, {}},
        {"/?state=ESTADO-1&code=4%2F0Ab&scope=x", 200, {"4/0Ab|"}},
        {"/?state=ESTADO-1&code=otra-vez", 400, {"4/0Ab|"}},
    };
    for (const auto& p : pasos) {
        SCOPED_TRACE(p.consulta.toStdString());
        EXPECT_EQ(navegador(escucha.redireccion() + p.consulta), p.codigo);
        EXPECT_EQ(avisos, p.avisos);
    }
}

// The code goes out with its verifier; the refresh token lands in this user's
// storage only, never in datos nor in a backup.
TEST_F(Nube, CodeExchangeKeepsTheTokenForThisUserOnly) {
    // A plain token is put in datos first, so the test can see the exchange clear it.
    ASSERT_TRUE(tabladatos::escribir(programa, {{"TOKEN", "ya29.VIEJO-en-claro"}}));
    ASSERT_TRUE(servidor.iniciar({ruta("POST", "/token",
                                       {json(R"({"access_token":"ya29.ACCESO","refresh_token":"1//REFRESCO-nuevo",
                                                 "expires_in":3599,"token_type":"Bearer"})")})}));
    nube::Subida s = subida();
    // The code holds a space and an ampersand, which must be sent encoded as 4%2F0Ab+c%26d.
    ASSERT_EQ(s.canjearCodigo(cliente(), "4/0Ab c&d", "http://127.0.0.1:5555", "VERIF_ic-ador"), Estado::Ok)
        << s.error().toStdString();

    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_EQ(pedidos[0]["method"].toString(), "POST");
    EXPECT_EQ(pedidos[0]["target"].toString(), "/token");
    // Exactly two header fields: no Authorization goes with the exchange.
    EXPECT_EQ(Servidor::campos(pedidos[0]), QStringList({"Content-Type: application/x-www-form-urlencoded",
                                                         "Content-Length: " + QString::number(Servidor::cuerpo(pedidos[0]).size())}));
    EXPECT_EQ(Servidor::cuerpo(pedidos[0]),
              "client_id=id-123.apps&client_secret=secreto-xyz&grant_type=authorization_code&code=4%2F0Ab+c%26d"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555&code_verifier=VERIF_ic-ador");

    // The refresh token is stored under the user's config path in a 0600 file inside a 0700
    // folder. datos keeps only the flag "S" in REFTOKEN, and the old TOKEN is emptied.
    const QString archivoToken = tokens.archivo(programa);
    EXPECT_TRUE(archivoToken.startsWith(tmp.path() + "/usuario/config/numerova/"));
    EXPECT_EQ(modo(archivoToken), 0600);
    EXPECT_EQ(modo(QFileInfo(archivoToken).absolutePath()), 0700);
    EXPECT_EQ(tokens.leer(programa), "1//REFRESCO-nuevo");
    EXPECT_EQ(datos("REFTOKEN"), "S");
    EXPECT_EQ(datos("TOKEN"), "");

    // A backup made afterwards must not carry any token. The python script prints the entry count
    // and the occurrences of either token text, and "2 0" means two entries and none found.
    const copias::Resultado copia = copias::crearCopia(programa, QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    ASSERT_TRUE(copia.ok()) << copia.error.toStdString();
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                  "print(len(z.namelist()), sum(z.read(n).count(b'REFRESCO') + z.read(n).count(b'ya29') "
                                  "for n in z.namelist()))",
                                  copia.archivo});
    // A blocking wait is enough here, since nothing in this process has to answer the script.
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "2 0");
    for (const char* f : {"datos.dbf", "datos.fpt"}) {
        const QByteArray bytes = testsupport::readFile(programa + "/" + f);
        EXPECT_FALSE(bytes.contains("REFRESCO") || bytes.contains("ya29")) << f;
    }
}

// Refused, incomplete, non-JSON or cut replies each give their state and message, and store
// neither the token file nor the flag.
TEST_F(Nube, RefusedOrIncompleteTokenRepliesStoreNothing) {
    const struct {
        const char* nombre;
        QJsonObject respuesta;
        Estado estado;
        QString dice;
    } casos[] = {
        {"code refused", json(R"({"error":"invalid_grant"})", 400), Estado::SinAutorizacion, "Código incorrecto"},
        {"no refresh token", json(R"({"access_token":"ya29.A"})"), Estado::Falla, "refresh_token"},
        {"not JSON", json("<html>oops</html>"), Estado::Falla, "access_token"},
        {"connection cut", prueba::corte(), Estado::Falla, "No se pudo conectar con Google Drive"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Servidor s;
        // A server per case, so each case's single reply is served fresh.
        ASSERT_TRUE(s.iniciar({ruta("POST", "/token", {c.respuesta})}));
        nube::Servicio sv = servicio();
        sv.token = s.url("/token");
        nube::Subida subida(programa, archivo, sv, tokens);
        EXPECT_EQ(subida.canjearCodigo(cliente(), "4/0Ab", "http://127.0.0.1:1", "v"), c.estado);
        EXPECT_TRUE(subida.error().contains(c.dice)) << subida.error().toStdString();
        EXPECT_FALSE(QFile::exists(tokens.archivo(programa)));
        EXPECT_EQ(datos("REFTOKEN"), "");
    }
}

// The archive goes up by the resumable upload, picks up where the service says
// it stopped after a cut connection, and ends renamed inside the backup folder,
// which is made first because datos names none.
TEST_F(Nube, UploadResumesAfterACutAndEndsInTheBackupFolder) {
    // The refresh uses the stored token, and datos names no folder, so one must be created.
    ASSERT_TRUE(tokens.guardar(programa, Refresco));
    // The session address uses the same host as the service; EveryFailureIsTold shows that another
    // host is refused.
    const QJsonArray ubicacion = campo("Location", "https://localhost:{port}" + Sesion);
    ASSERT_TRUE(servidor.iniciar({
        ruta("POST", "/token", {json(R"({"access_token":"ACC2","expires_in":3599})")}),
        ruta("POST", "/upload/drive/v3/files?uploadType=resumable", {json("", 200, ubicacion)}),
        ruta("PUT", Sesion, {prueba::corte(), json("", 308, campo("Range", "bytes=0-99999")),
                             json(R"({"kind":"drive#file","id":"A1","name":"x"})")}),
        ruta("POST", "/drive/v3/files", {json(R"({"id":"F1"})")}),
        ruta("PATCH", "/drive/v3/files/A1?removeParents=root&addParents=F1", {json(R"({"id":"A1"})")}),
    }));
    nube::Subida s = subida();
    ASSERT_EQ(s.refrescar(cliente()), Estado::Ok) << s.error().toStdString();
    ASSERT_TRUE(s.subirYMover()) << s.error().toStdString();

    // Order: token, session start, three PUTs, then folder creation and the move, because PARENTID
    // is empty.
    EXPECT_EQ(recorrido(), QStringList({"POST /token", "POST /upload/drive/v3/files?uploadType=resumable",
                                        "PUT " + Sesion, "PUT " + Sesion, "PUT " + Sesion, "POST /drive/v3/files",
                                        "PATCH /drive/v3/files/A1?removeParents=root&addParents=F1"}));
    const auto p = servidor.pedidos();
    const QString n = QString::number(contenido.size());
    EXPECT_EQ(Servidor::cuerpo(p[0]), "client_id=id-123.apps&client_secret=secreto-xyz&grant_type=refresh_token"
                                      "&refresh_token=1%2F%2FREFRESCO-guardado");
    EXPECT_EQ(Servidor::campos(p[1]), QStringList({"Authorization: Bearer ACC2",
                                                   "Content-Type: application/json; charset=UTF-8",
                                                   "X-Upload-Content-Type: application/zip",
                                                   "X-Upload-Content-Length: " + n, "Content-Length: 30"}));
    EXPECT_EQ(Servidor::cuerpo(p[1]), R"({"name":"20240305_143012.zip"})");
    EXPECT_EQ(Servidor::campos(p[2]), QStringList({"Content-Type: application/zip", "Content-Length: " + n}));
    EXPECT_EQ(hex(Servidor::cuerpo(p[2])), hex(contenido));
    // The status query is an empty PUT whose Content-Range has an unknown range and the full size.
    EXPECT_EQ(Servidor::campos(p[3]), QStringList({"Content-Range: bytes */" + n,
                                                   "Content-Type: application/x-www-form-urlencoded", "Content-Length: 0"}));
    EXPECT_EQ(Servidor::campos(p[4]),
              QStringList({"Content-Range: bytes 100000-" + QString::number(contenido.size() - 1) + "/" + n,
                           "Content-Type: application/zip", "Content-Length: " + QString::number(contenido.size() - 100000)}));
    EXPECT_EQ(hex(Servidor::cuerpo(p[4])), hex(contenido.mid(100000)));
    EXPECT_EQ(Servidor::campos(p[5]).mid(0, 2), QStringList({"Content-Type: application/json", "Authorization: Bearer ACC2"}));
    // The folder is created under a fixed name with the folder MIME type.
    EXPECT_EQ(Servidor::cuerpo(p[5]), R"({"name":"Copias MORVANE tesmarik","mimeType":"application/vnd.google-apps.folder"})");
    EXPECT_EQ(Servidor::campos(p[6]).mid(0, 2), QStringList({"Content-Type: application/json", "Authorization: Bearer ACC2"}));
    EXPECT_EQ(Servidor::cuerpo(p[6]), R"({"name":"20240305_143012.zip"})");
    // The new folder's id is kept in datos, so the next upload can reuse it.
    EXPECT_EQ(datos("PARENTID"), "F1");
}

// The folder datos names is used while it is on the drive; gone or in the trash,
// it is made again before the file is moved.
TEST_F(Nube, BackupFolderIsMadeAgainWhenItIsGone) {
    // A folder found and not trashed is reused with one lookup and the move. A 404 or a trashed
    // folder causes a new folder, and its id replaces PARENTID.
    const struct {
        const char* nombre;
        QJsonObject consulta;
        QString carpeta;
    } casos[] = {
        {"still there", json(R"({"id":"VIEJO","trashed":false})"), "VIEJO"},
        {"deleted", json(R"({"error":{"code":404}})", 404), "NUEVO"},
        {"in the trash", json(R"({"id":"VIEJO","trashed":true})"), "NUEVO"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(tabladatos::escribir(programa, {{"PARENTID", "VIEJO"}}));
        Servidor s;
        ASSERT_TRUE(s.iniciar({
            ruta("GET", "/drive/v3/files/VIEJO?fields=id,trashed", {c.consulta}),
            ruta("POST", "/drive/v3/files", {json(R"({"id":"NUEVO"})")}),
            ruta("PATCH", "/drive/v3/files/A1?removeParents=root&addParents=" + c.carpeta, {json("{}")}),
        }));
        nube::Servicio sv = servicio();
        sv.api = s.url();
        nube::Subida subida(programa, archivo, sv, tokens);
        EXPECT_TRUE(subida.renameFile("A1")) << subida.error().toStdString();
        EXPECT_EQ(datos("PARENTID"), c.carpeta);
        // Two requests when the folder is reused (lookup, move) and three when it is made again.
        EXPECT_EQ(s.pedidos().size(), c.carpeta == "VIEJO" ? 2 : 3);
    }
}

// Each failing step ends the run with a message saying what failed; a refused refresh also drops
// the stored token.
TEST_F(Nube, EveryFailureIsTold) {
    const QJsonArray ubicacion = campo("Location", "https://localhost:{port}" + Sesion);
    const QJsonObject token = ruta("POST", "/token", {json(R"({"access_token":"ACC"})")});
    const QJsonObject inicio = ruta("POST", "/upload/drive/v3/files?uploadType=resumable", {json("", 200, ubicacion)});
    const QJsonObject envio = ruta("PUT", Sesion, {json(R"({"id":"A1"})")});
    const QJsonObject carpeta = ruta("POST", "/drive/v3/files", {json(R"({"id":"F1"})")});
    const QJsonObject mover = ruta("PATCH", "/drive/v3/files/A1?removeParents=root&addParents=F1", {json("{}")});
    const struct {
        const char* nombre;
        QJsonArray rutas;
        QString dice;
    } casos[] = {
        {"upload refused", {token, ruta("POST", "/upload/", {json("{}", 403)}, true)}, "Código de error: 403"},
        {"upload to another host",
         {token, ruta("POST", "/upload/", {json("", 200, campo("Location", "https://127.0.0.1:{port}" + Sesion))}, true)},
         "no indicó adónde"},
        {"data refused", {token, inicio, ruta("PUT", Sesion, {json("{}", 400)})}, "Código de error: 400"},
        {"move refused", {token, inicio, envio, carpeta, ruta("PATCH", "/drive/", {json("{}", 500)}, true)},
         "No se pudo subir la copia a Google Drive. Código de error: 500"},
        {"folder refused: renamed where it is, and told",
         {token, inicio, envio, ruta("POST", "/drive/v3/files", {json(R"({"error":"quota"})", 403)}),
          ruta("PATCH", "/drive/v3/files/A1", {json("{}")})},
         "No se pudo crear la carpeta de copias: la copia quedó en la carpeta principal"},
        {"refresh refused", {ruta("POST", "/token", {json(R"({"error":"invalid_grant"})", 400)})},
         "ya no es válida"},
        {"refresh cut", {ruta("POST", "/token", {prueba::corte()})}, "No se pudo conectar"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case restores the token, the flag and an empty PARENTID, and removes google.json,
        // so the later check sees only this case's write.
        ASSERT_TRUE(tokens.guardar(programa, Refresco));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"PARENTID", ""}, {"REFTOKEN", "S"}}));
        QFile::remove(programa + "/google.json");
        Servidor s;
        ASSERT_TRUE(s.iniciar(c.rutas));
        nube::Servicio sv = servicio();
        sv.api = s.url();
        sv.token = s.url("/token");
        nube::Subida subida(programa, archivo, sv, tokens);
        const Estado e = subida.refrescar(cliente());
        // The upload is tried only when the refresh succeeds.
        const bool ok = e == Estado::Ok && subida.subirYMover();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(subida.error().contains(c.dice)) << subida.error().toStdString();
        // After a refused refresh, neither the token file nor the flag remains.
        if (QString(c.nombre) == "refresh refused") {
            EXPECT_EQ(e, Estado::SinAutorizacion);
            EXPECT_FALSE(QFile::exists(tokens.archivo(programa)));
            EXPECT_EQ(datos("REFTOKEN"), "");
        }
        if (QString(c.nombre).startsWith("folder refused")) {
            EXPECT_EQ(testsupport::readFile(programa + "/google.json"), R"({"error":"quota"})");
        }
    }
}

// A server that sends its reply a byte now and then passes every single wait of
// the client: each request but the file's transfer is given up at its deadline
// and told, and meanwhile the window's thread goes on (a timer of it fires) with
// the dialog disabled. A folder lookup given up leaves the folder datos names,
// and the move that follows tells.
TEST_F(Nube, TricklingRepliesAreGivenUpAtTheDeadlineWhileTheWindowGoesOn) {
    // Adds a "drip" field to a reply, which the server uses to trickle the reply out.
    const auto goteo = [](QJsonObject r) {
        r["drip"] = 0.2;
        return r;
    };
    // The message every case must contain once its deadline passes.
    const QString Vencido = "No se pudo conectar con Google Drive. El servidor no respondió a tiempo";
    const QString Consulta = "/drive/v3/files/VIEJO?fields=id,trashed";
    const QString Mover = "/drive/v3/files/A1?removeParents=root&addParents=VIEJO";
    const QJsonObject token = ruta("POST", "/token", {goteo(json(R"({"access_token":"A","refresh_token":"1//R"})"))});
    const struct {
        const char* nombre;
        QJsonArray rutas;
        std::function<QString(nube::Subida&, const nube::Servicio&)> hacer;  // answers what the user is told
        QStringList recorrido;
    } casos[] = {
        {"code exchange", {token},
         [&](nube::Subida& s, const nube::Servicio&) {
             EXPECT_EQ(s.canjearCodigo(cliente(), "4/0Ab", "http://127.0.0.1:1", "v"), Estado::Falla);
             return s.error();
         },
         {"POST /token"}},
        {"refresh", {token},
         [&](nube::Subida& s, const nube::Servicio&) {
             EXPECT_EQ(s.refrescar(cliente()), Estado::Falla);
             return s.error();
         },
         {"POST /token"}},
        {"folder lookup, then the move",
         {ruta("GET", Consulta, {goteo(json(R"({"id":"VIEJO","trashed":true})"))}),
          ruta("POST", "/drive/v3/files", {json(R"({"id":"NUEVO"})")}), ruta("PATCH", Mover, {goteo(json("{}"))})},
         [&](nube::Subida& s, const nube::Servicio&) {
             EXPECT_FALSE(s.renameFile("A1"));
             return s.error();
         },
         {"GET " + Consulta, "PATCH " + Mover}},
        {"folder creation", {ruta("POST", "/drive/v3/files", {goteo(json(R"({"id":"F1"})"))})},
         [&](nube::Subida& s, const nube::Servicio&) {
             EXPECT_FALSE(s.crearCarpetaMadre());
             return s.error();
         },
         {"POST /drive/v3/files"}},
        {"refresh from the dialog", {token},
         [&](nube::Subida&, const nube::Servicio& sv) {
             QStringList alertas;
             messages::ScopedHook hook{{[&](const QString& t, const QString&) { alertas << t; }, {}, {}}};
             DriveDialog d(programa, archivo, false, sv, tokens);
             QTimer mira;
             bool habilitada = false;
             QObject::connect(&mira, &QTimer::timeout, [&] { habilitada = habilitada || d.oWidget->isEnabled(); });
             mira.start(10);
             EXPECT_EQ(d.obtenerToken(false), Estado::Falla);
             EXPECT_FALSE(habilitada);
             EXPECT_TRUE(d.oWidget->isEnabled());
             EXPECT_EQ(alertas.size(), 1);
             return alertas.join("\n");
         },
         {"POST /token"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(tokens.guardar(programa, Refresco));
        ASSERT_TRUE(tabladatos::escribir(programa, {{"PARENTID", "VIEJO"}}));
        Servidor s;
        ASSERT_TRUE(s.iniciar(c.rutas));
        nube::Servicio sv = servicio();
        sv.api = s.url();
        sv.token = s.url("/token");
        // A one-second deadline per request, short enough for the trickle to outlast it.
        sv.plazoMs = 1000;
        nube::Subida subida(programa, archivo, sv, tokens);
        // Ticks of a 10 ms timer in this thread; any tick during the call shows the event loop
        // kept running while the request waited.
        int latidos = 0;
        QTimer reloj;
        QObject::connect(&reloj, &QTimer::timeout, [&] { ++latidos; });
        reloj.start(10);
        const QString dice = c.hacer(subida, sv);
        reloj.stop();
        EXPECT_TRUE(dice.contains(Vencido)) << dice.toStdString();
        EXPECT_GT(latidos, 0) << "the window's thread stood still while the request waited";
        QStringList recorrido;
        for (const auto& p : s.pedidos()) recorrido << p["method"].toString() + " " + p["target"].toString();
        EXPECT_EQ(recorrido, c.recorrido);
        // A given-up request changes neither the folder in datos nor the stored token.
        EXPECT_EQ(datos("PARENTID"), "VIEJO");
        EXPECT_EQ(tokens.leer(programa), Refresco);
    }
}

// The first time: the browser is sent to the consent page; a redirect with a
// strange state changes nothing, a wrong code typed by hand is told and the
// dialog stays, and the browser's redirect with the right state completes the
// upload and closes the dialog.
TEST_F(Nube, FirstTimeDialogAuthorisesThroughTheLoopbackRedirect) {
    const QJsonArray ubicacion = campo("Location", "https://localhost:{port}" + Sesion);
    // The first token reply refuses the code typed by hand; the second answers the code from the
    // redirect.
    ASSERT_TRUE(servidor.iniciar({
        ruta("POST", "/token", {json(R"({"error":"invalid_grant"})", 400),
                                json(R"({"access_token":"ACC","refresh_token":"1//R"})")}),
        ruta("POST", "/upload/drive/v3/files?uploadType=resumable", {json("", 200, ubicacion)}),
        ruta("PUT", Sesion, {json(R"({"id":"A1"})")}),
        ruta("POST", "/drive/v3/files", {json(R"({"id":"F1"})")}),
        ruta("PATCH", "/drive/v3/files/A1?removeParents=root&addParents=F1", {json("{}")}),
    }));
    QStringList alertas;
    messages::ScopedHook hook{{[&](const QString& t, const QString&) { alertas << t; }, {}, {}}};
    QUrl consentimiento;
    // Building the dialog sends the consent address here instead of to a browser, so the test can
    // read its redirect, state and challenge.
    DriveDialog::abrirNavegador() = [&](const QUrl& u) {
        consentimiento = u;
        return true;
    };
    DriveDialog d(programa, archivo, true, servicio(), tokens);
    ASSERT_TRUE(d.valido());
    // The name shown is the archive's file name without its folder.
    EXPECT_EQ(d.cRealFileName, "20240305_143012.zip");
    EXPECT_EQ(d.oWidget->windowTitle(), "Google Drive");
    ASSERT_TRUE(consentimiento.isValid());
    EXPECT_EQ(consentimiento.host(), "localhost");
    const QUrlQuery q(consentimiento);
    const QString redireccion = q.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    const QString estado = q.queryItemValue("state", QUrl::FullyDecoded);
    ASSERT_TRUE(redireccion.startsWith("http://127.0.0.1:"));

    // A redirect with a strange state is refused before any request reaches the service.
    EXPECT_EQ(navegador(redireccion + "/?state=falso&code=robado"), 400);
    EXPECT_TRUE(servidor.pedidos().isEmpty());

    // A wrong typed code is exchanged, refused and told, and the dialog result stays 0.
    d.lineCode->setText("mal");
    d.btnAceptar->click();
    EXPECT_EQ(alertas, QStringList{"Código incorrecto"});
    EXPECT_EQ(d.oWidget->result(), 0);

    // The right redirect completes the exchange and the upload, and the result becomes 1 with no
    // further alert.
    EXPECT_EQ(navegador(redireccion + "/?state=" + estado + "&code=4%2Fbueno"), 200);
    EXPECT_EQ(alertas, QStringList{"Código incorrecto"});
    EXPECT_EQ(d.oWidget->result(), 1);
    const auto p = servidor.pedidos();
    ASSERT_GE(p.size(), 2);
    // p[1] is the second token request, the one for the redirect's code.
    const QUrlQuery canje(QString::fromUtf8(Servidor::cuerpo(p[1])));
    EXPECT_EQ(canje.queryItemValue("code", QUrl::FullyDecoded), "4/bueno");
    EXPECT_EQ(canje.queryItemValue("redirect_uri", QUrl::FullyDecoded), redireccion);
    const QByteArray verificador = canje.queryItemValue("code_verifier", QUrl::FullyDecoded).toLatin1();
    // The verifier sent must hash to the challenge in the consent address, which ties the exchange
    // to that consent.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(verificador, QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
              q.queryItemValue("code_challenge"));
    EXPECT_EQ(tokens.leer(programa), "1//R");
    // After the two token requests, this run creates the folder before starting the upload, unlike
    // the order seen in UploadResumesAfterACutAndEndsInTheBackupFolder.
    EXPECT_EQ(recorrido().mid(2), QStringList({"POST /drive/v3/files", "POST /upload/drive/v3/files?uploadType=resumable",
                                               "PUT " + Sesion,
                                               "PATCH /drive/v3/files/A1?removeParents=root&addParents=F1"}));
}


// The drive's own words when it refuses the backup folder go to google.json in the
// program folder, which the group writes: a link to another member's private
// file, a FIFO or a folder under that name, before the reply comes or while the
// file is written (a second thread acting the moment its temporary is made), is
// never written through; the file is the reply's, or the failure names it.
TEST_F(Nube, TheDrivesReplyIsNeverWrittenThroughWhatIsPutInTheProgramFolder) {
    using namespace intrusos;
    // The program folder is made setgid and group-writable, as the test's opening comment
    // describes.
    ASSERT_EQ(::chmod(QFile::encodeName(programa).constData(), 02775), 0);
    // With umask 022, a file created as 0666 would come out 0644, so the 0664 expected below must
    // be set by the code itself. The destructor restores the old mask.
    struct Mascara {
        mode_t antes = ::umask(022);
        ~Mascara() { ::umask(antes); }
    } mascara;
    const QByteArray Respuesta = R"({"error":"quota"})";
    Servidor s;
    ASSERT_TRUE(s.iniciar({ruta("POST", "/drive/v3/files", {json(Respuesta.constData(), 403)})}));
    nube::Servicio sv = servicio();
    sv.api = s.url();
    const QString final = programa + "/google.json";
    // Matches names like .google.json.<anything>.tmp, which Cambiador watches for.
    const QRegularExpression temporal("^\\.google\\.json\\..*\\.tmp$");
    // The other member's file must be unchanged. An error holding "(" must name google.json;
    // otherwise google.json must be a regular file with the reply's bytes and mode 0664.
    const auto comprobar = [&](const nube::Subida& subida, const Ajeno& ajeno, bool plantadoAlFinal) {
        EXPECT_EQ(ajeno.cambio().toStdString(), "");
        const QString e = subida.error();
        EXPECT_TRUE(e.startsWith("No se pudo crear la carpeta de copias")) << e.toStdString();
        if (e.contains('(')) {
            EXPECT_TRUE(e.contains(final)) << e.toStdString();
            // A link is never made the file; one put there stays as it is.
            if (!plantadoAlFinal) {
                EXPECT_NE(tipo(final), mode_t(S_IFLNK));
            }
        } else {
            EXPECT_EQ(tipo(final), mode_t(S_IFREG));
            EXPECT_EQ(testsupport::readFile(final), Respuesta);
            EXPECT_EQ(permisos(final), mode_t(0664));
        }
    };
    for (Cosa c : kCosas) {
        SCOPED_TRACE(intrusos::nombre(c));
        Ajeno ajeno;
        nube::Subida subida(programa, archivo, sv, tokens);
        {
            SCOPED_TRACE("before");
            // A thing planted before the request makes creation fail and stays of its own type,
            // and is removed afterwards.
            ASSERT_TRUE(plantar(c, final, ajeno));
            EXPECT_FALSE(subida.crearCarpetaMadre());
            comprobar(subida, ajeno, true);
            EXPECT_EQ(tipo(final), tipoDe(c));
            quitar(final);
        }
        for (bool alFinal : {false, true}) {
            SCOPED_TRACE(alFinal ? "under the final name while written" : "swapped for the temporary while written");
            // alFinal false swaps the thing in for the temporary; true places it under the final
            // name while the file is written.
            Cambiador cambiador(programa, temporal, c, ajeno, alFinal ? final : QString());
            ASSERT_TRUE(cambiador.vigilando());
            // Eight rounds because each depends on timing; hechos() > 0 shows the swap happened at
            // least once.
            for (int i = 0; i < 8; ++i) {
                EXPECT_FALSE(subida.crearCarpetaMadre());
                comprobar(subida, ajeno, alFinal);
                quitar(final);
            }
            EXPECT_GT(cambiador.hechos(), 0);
        }
    }
}

int main(int argc, char** argv) {
    // Set before QApplication exists so the dialogs need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QApplication is needed for the widgets and for the event loops the tests run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
