/*
 * Uploads a backup archive to Google Drive for an installed program using OAuth 2.0 with PKCE. It
 * reads the client identity from client_secret.json, builds and checks the consent address, and
 * trades a pasted code or the stored refresh token for an access token. It then uploads the
 * archive as a resumable upload and renames and moves it into the backup folder. Subida keeps the
 * access token, the last error text and the folder it made between calls, so canjearCodigo or
 * refrescar must succeed before the calls that send that token as a Bearer header. TokenStore
 * keeps refresh tokens in private per-user files, while tabladatos records only the authorisation
 * marker and the folder id.
 */
#include "drive.h"

#include "engine/fileio.h"
#include "engine/newfile.h"

#include "campos.h"
#include "httpclient.h"
#include "tabladatos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrlQuery>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nube {

const char* const kAlcance = "https://www.googleapis.com/auth/drive.file";
const char* const kNombreCarpeta = "Copias MORVANE tesmarik";

namespace {

const QString kCodigoIncorrecto = QStringLiteral("Código incorrecto");
const QString kSinCarpeta = QStringLiteral("No se pudo crear la carpeta de copias");
// The reply code is appended after the colon, so a refused upload reads as this text followed by,
// say, 403.
const QString kNoSubida = QStringLiteral("No se pudo subir la copia a Google Drive. Código de error: ");

// Uses the URL-safe alphabet without '=' padding, so values fit query strings and file names
// unescaped: 32 bytes give 43 characters, 16 give 22 and 6 give 8.
QString base64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Returns n bytes from the system random source, each in 0-255; they feed the PKCE verifier, the
// state and the temporary token file's suffix.
QByteArray aleatorio(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
    return b;
}

// A JSON text value, quoted and escaped.
QByteArray texto(const QString& valor) {
    // The compact JSON of a one-element array: for the name a"b this is ["a\"b"], and dropping the
    // first and last byte leaves "a\"b", ready to splice into a JSON body.
    QByteArray a = QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QJsonObject objeto(const QByteArray& cuerpo) {
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo);
    // A body that is not a JSON object, including an empty or broken one, gives an empty object,
    // so later value() lookups give empty strings instead of failing.
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString sinConexion(const http::HttpClient& c) {
    return QStringLiteral("No se pudo conectar con Google Drive. %1.").arg(http::whyFailed(c));
}

// A client for one request of the service other than the file's transfer.
void breve(http::HttpClient& h, const Servicio& s) {
    // Every short request trusts the configured extra authorities and gets the one overall
    // deadline; the file transfer in subirCopia sets the authorities without this deadline.
    h.addCaCertificates(s.autoridades);
    h.setDeadlineMs(s.plazoMs);
}

// Writes `respuesta` as google.json in the program folder: empty when it is there,
// else the reason naming the file.
QString guardarRespuesta(const QString& programa, const QByteArray& respuesta) {
    const QString nombre = QStringLiteral("google.json");
    const engine::io::Folder carpeta(QDir(programa).absolutePath());
    // Written first to a temporary file in the same folder, whose name starts with .google.json.
    // and ends in .tmp, and only then given the final name by replace.
    engine::io::NewFile f = engine::io::NewFile::temporary(carpeta, QLatin1Char('.') + nombre + QLatin1Char('.'),
                                                           QStringLiteral(".tmp"));
    QString motivo;
    // A failed open or write reports the final path with the system's text for the file's error
    // number.
    if (!f.isOpen() || !f.write(respuesta))
        return QStringLiteral("No se pudo escribir %1: %2")
            .arg(QDir::toNativeSeparators(carpeta.pathOf(nombre)), QString::fromLocal8Bit(strerror(f.error())));
    // replace fills motivo when it fails; on success the empty string tells the caller the reply
    // was saved.
    return f.replace(nombre, &motivo) ? QString() : motivo;
}

// Makes the request away from the window's thread; whether the reply came whole.
bool aparte(const std::function<bool()>& pedido) {
    // ok is read only after runAside returns. A true result means only that the transfer
    // completed, so every caller still checks replyCode.
    bool ok = false;
    http::runAside([&] { ok = pedido(); });
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// client_secret.json

QString leerCliente(const QString& programa, ClienteOAuth& cliente) {
    // The folder is made absolute so the message names the full path the user must check.
    const QString ruta = QDir(QDir(programa).absolutePath()).filePath(QStringLiteral("client_secret.json"));
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("No se encontró el archivo %1, que identifica al programa ante Google Drive.")
            .arg(QDir::toNativeSeparators(ruta));
    QJsonParseError e{};
    // At most 1 MiB (1 << 20 bytes) is read.
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(1 << 20), &e);
    // Read even when parsing failed: a null document gives an empty object, and the checks below
    // decide which error applies.
    const QJsonObject installed = doc.object().value(QStringLiteral("installed")).toObject();
    QString falta;
    // Only the first problem is reported, in this order: not JSON, no installed object, then the
    // first of client_id and client_secret that is blank after trimming. If both are blank, the
    // message names client_id.
    if (e.error != QJsonParseError::NoError || !doc.isObject()) falta = QStringLiteral("no es JSON");
    else if (installed.isEmpty()) falta = QStringLiteral("falta el objeto \"installed\"");
    else {
        for (const char* clave : {"client_id", "client_secret"})
            if (installed.value(QLatin1String(clave)).toString().trimmed().isEmpty() && falta.isEmpty())
                falta = QStringLiteral("falta \"%1\"").arg(QLatin1String(clave));
    }
    if (!falta.isEmpty())
        return QStringLiteral("El archivo %1 no es válido (%2).").arg(QDir::toNativeSeparators(ruta), falta);
    // Values are trimmed so stray spaces in the file never reach the token request.
    cliente.id = installed.value(QStringLiteral("client_id")).toString().trimmed();
    cliente.secreto = installed.value(QStringLiteral("client_secret")).toString().trimmed();
    return {};
}

// ---------------------------------------------------------------------------
// Tokens

TokenStore::TokenStore(QString carpeta) : carpeta_(std::move(carpeta)) {
    // An empty folder falls back to a subfolder of the user's generic configuration location.
    if (carpeta_.isEmpty())
        carpeta_ = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                       .filePath(QStringLiteral("numerova"));
}

QString TokenStore::archivo(const QString& programa) const {
    // The hex SHA-256 of the absolute program path, cut to 16 characters, gives each program
    // folder its own file, drive-<16 hex>.json, in the store's folder.
    const QByteArray clave =
        QCryptographicHash::hash(QDir(programa).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(carpeta_).filePath(QStringLiteral("drive-%1.json").arg(QString::fromLatin1(clave)));
}

QString TokenStore::leer(const QString& programa) const {
    QFile f(archivo(programa));
    // A missing or unreadable file, a body that is not an object, or no refresh_token all give an
    // empty string, which refrescar treats as no authorisation. Only the first 64 KiB are read.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return objeto(f.read(1 << 16)).value(QStringLiteral("refresh_token")).toString();
}

bool TokenStore::guardar(const QString& programa, const QString& token) {
    // The folder is created if needed and set to 0700 on every save, so an existing folder with
    // wider rights is narrowed before a token goes in. Either step failing aborts.
    if (!QDir().mkpath(carpeta_) || ::chmod(QFile::encodeName(carpeta_).constData(), 0700) != 0) return false;
    const QString final = archivo(programa);
    // An 8-character random suffix gives a temporary name beside the final file, so the rename
    // stays within one folder.
    const QString temporal = final + QStringLiteral(".") + base64url(aleatorio(6));
    // O_CREAT with O_EXCL fails if anything already has that name, O_NOFOLLOW refuses a link, and
    // mode 0600 makes the file owner-only from creation.
    const int fd = ::open(QFile::encodeName(temporal).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) return false;
    // The absolute program path is stored beside the token, recording which folder the file
    // belongs to.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("programa"), QDir(programa).absolutePath()},
                                                       {QStringLiteral("refresh_token"), token}})
                                 .toJson();
    // A short write or a failed fsync counts as failure; fsync puts the bytes on disk before the
    // rename makes them the token file.
    const bool escrito = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces any old token file in one step. On any failure the temporary is removed and
    // the old file stays as it was.
    if (!escrito || ::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(final).constData()) != 0) {
        QFile::remove(temporal);
        return false;
    }
    return true;
}

// A file that is not there is not an error; the result of remove is ignored.
void TokenStore::borrar(const QString& programa) { QFile::remove(archivo(programa)); }

// ---------------------------------------------------------------------------
// Authorisation

Pkce Pkce::nuevo() {
    Pkce p;
    // The verifier is 43 characters from 32 random bytes. The challenge is the base64url of the
    // verifier's SHA-256, the S256 method named in the consent address.
    p.verificador = base64url(aleatorio(32));
    p.desafio = base64url(QCryptographicHash::hash(p.verificador.toLatin1(), QCryptographicHash::Sha256));
    // The state is 22 characters from 16 random bytes; codigoPegado compares a pasted address
    // against it.
    p.estado = base64url(aleatorio(16));
    return p;
}

QUrl direccionConsentimiento(const Servicio& s, const ClienteOAuth& c, const Pkce& p, const QString& redireccion) {
    // access_type offline with prompt consent asks the service to return a refresh token, which
    // canjearCodigo requires before it stores anything.
    const http::QueryPairs pares{{QStringLiteral("client_id"), c.id},
                                 {QStringLiteral("redirect_uri"), redireccion},
                                 {QStringLiteral("response_type"), QStringLiteral("code")},
                                 {QStringLiteral("scope"), QLatin1String(kAlcance)},
                                 {QStringLiteral("code_challenge"), p.desafio},
                                 {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                 {QStringLiteral("state"), p.estado},
                                 {QStringLiteral("access_type"), QStringLiteral("offline")},
                                 {QStringLiteral("prompt"), QStringLiteral("consent")}};
    // Parsed in strict mode, so a malformed base address or query gives an invalid QUrl, which
    // consentimientoSeguro rejects.
    return QUrl::fromEncoded(s.autorizacion.toUtf8() + '?' + http::encodeQuery(pares), QUrl::StrictMode);
}

bool consentimientoSeguro(const Servicio& s, const QUrl& direccion) {
    const QUrl esperada(s.autorizacion);
    // Scheme, host and port must match the configured consent address and user info must be
    // absent; the path is not compared. Both ports are -1 when left at the default.
    return direccion.isValid() && direccion.scheme() == QLatin1String("https") && direccion.userInfo().isEmpty() &&
           !direccion.host().isEmpty() && direccion.host() == esperada.host() && direccion.port() == esperada.port();
}

QString codigoPegado(const QString& texto, const QString& estado) {
    const QString t = texto.trimmed();
    // A text with neither ? nor = is the bare code: pasting abc123 returns abc123.
    if (!t.contains(QLatin1Char('?')) && !t.contains(QLatin1Char('='))) return t;
    // With no ? indexOf gives -1, so mid(0) parses the whole text as a query: state=s&code=c still
    // works.
    const QUrlQuery q(t.mid(t.indexOf(QLatin1Char('?')) + 1));
    // A missing or different state returns empty, so a code from another authorisation is never
    // used.
    if (q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != estado) return {};
    return q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

// ---------------------------------------------------------------------------
// Upload

Subida::Subida(QString programa, QString archivo, Servicio servicio, TokenStore tokens)
    : programa_(QDir(programa).absolutePath()),
      archivo_(std::move(archivo)),
      s_(std::move(servicio)),
      tokens_(std::move(tokens)) {}

// The text after the last /, so /tmp/copia.zip gives copia.zip. With no / the index is -1 and the
// whole path is returned.
QString Subida::nombreArchivo() const { return archivo_.mid(archivo_.lastIndexOf(QLatin1Char('/')) + 1); }

// Records the text and returns false, so failure paths can end with return fallo(...).
bool Subida::fallo(const QString& texto) {
    error_ = texto;
    return false;
}

Subida::Estado Subida::canjearCodigo(const ClienteOAuth& c, const QString& codigo, const QString& redireccion,
                                     const QString& verificador) {
    error_.clear();
    // A blank code is refused before any request is made.
    if (codigo.trimmed().isEmpty()) {
        error_ = kCodigoIncorrecto;
        return Estado::SinAutorizacion;
    }
    http::HttpClient h(s_.token);
    breve(h, s_);
    const http::QueryPairs pares{{QStringLiteral("client_id"), c.id},
                                 {QStringLiteral("client_secret"), c.secreto},
                                 {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                 {QStringLiteral("code"), codigo.trimmed()},
                                 {QStringLiteral("redirect_uri"), redireccion},
                                 {QStringLiteral("code_verifier"), verificador}};
    // A transport failure is Falla; any reply other than 200 is taken as a refused code.
    if (!aparte([&] { return h.post(http::encodeQuery(pares)); })) {
        error_ = sinConexion(h);
        return Estado::Falla;
    }
    if (h.replyCode() != 200) {
        error_ = kCodigoIncorrecto;
        return Estado::SinAutorizacion;
    }
    const QJsonObject r = objeto(h.body());
    const QString acceso = r.value(QStringLiteral("access_token")).toString();
    const QString renovacion = r.value(QStringLiteral("refresh_token")).toString();
    // Both tokens are required; the message names access_token first when both are absent.
    if (acceso.isEmpty() || renovacion.isEmpty()) {
        error_ = QStringLiteral("Google respondió sin \"%1\"; no se guardó la autorización.")
                     .arg(acceso.isEmpty() ? QStringLiteral("access_token") : QStringLiteral("refresh_token"));
        return Estado::Falla;
    }
    // The token file is written before datos is marked, so REFTOKEN "S" is set only after a token
    // is stored.
    if (!tokens_.guardar(programa_, renovacion)) {
        error_ = QStringLiteral("No se pudo guardar la autorización en %1.")
                     .arg(QDir::toNativeSeparators(tokens_.archivo(programa_)));
        return Estado::Falla;
    }
    // Only that an authorisation exists; a token left there by earlier versions goes.
    tabladatos::borrarSecretos(programa_, {campos::datos::REFTOKEN, campos::datos::TOKEN});
    tabladatos::escribir(programa_, {{campos::datos::REFTOKEN, QStringLiteral("S")}});
    // The access token lives only in this Subida's memory.
    acceso_ = acceso;
    return Estado::Ok;
}

Subida::Estado Subida::refrescar(const ClienteOAuth& c) {
    error_.clear();
    const QString renovacion = tokens_.leer(programa_);
    // With no stored token the error stays empty, and SinAutorizacion tells the caller to start a
    // new authorisation.
    if (renovacion.isEmpty()) return Estado::SinAutorizacion;
    http::HttpClient h(s_.token);
    breve(h, s_);
    const http::QueryPairs pares{{QStringLiteral("client_id"), c.id},
                                 {QStringLiteral("client_secret"), c.secreto},
                                 {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                 {QStringLiteral("refresh_token"), renovacion}};
    if (!aparte([&] { return h.post(http::encodeQuery(pares)); })) {
        error_ = sinConexion(h);
        return Estado::Falla;
    }
    if (h.replyCode() == 400 || h.replyCode() == 401) {
        // Revoked or expired for good: asking again is the only way on.
        tokens_.borrar(programa_);
        // Both the per-user file and the datos marker are cleared, so they stay in step.
        tabladatos::borrarSecretos(programa_, {campos::datos::REFTOKEN, campos::datos::TOKEN});
        error_ = QStringLiteral("La autorización de Google Drive ya no es válida: vuelva a autorizar el programa.");
        return Estado::SinAutorizacion;
    }
    const QString acceso = objeto(h.body()).value(QStringLiteral("access_token")).toString();
    // Any other code, or a 200 without access_token, is Falla and keeps the stored token, so a
    // passing server error does not force a new consent.
    if (h.replyCode() != 200 || acceso.isEmpty()) {
        error_ = QStringLiteral("Google Drive no renovó la autorización (código %1).").arg(h.replyCode());
        return Estado::Falla;
    }
    acceso_ = acceso;
    return Estado::Ok;
}

bool Subida::crearCarpetaMadre() {
    http::HttpClient h(s_.api + QStringLiteral("/drive/v3/files"));
    breve(h, s_);
    h.headers().set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    h.headers().set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + acceso_);
    // The name passes through texto so the body holds a properly escaped JSON string. No parents
    // are given, so the folder is created at the drive's top level.
    const QByteArray cuerpo = "{\"name\":" + texto(QLatin1String(kNombreCarpeta)) +
                              ",\"mimeType\":\"application/vnd.google-apps.folder\"}";
    if (!aparte([&] { return h.post(cuerpo); })) return fallo(kSinCarpeta + QStringLiteral(": ") + sinConexion(h));
    const QString id = objeto(h.body()).value(QStringLiteral("id")).toString();
    if (h.replyCode() != 200 || id.isEmpty()) {
        // The service's own words, for whoever looks into it, put in the program
        // folder (which the group writes) the one way of engine/newfile.h.
        const QString motivo = guardarRespuesta(programa_, h.body());
        return fallo(motivo.isEmpty() ? kSinCarpeta : kSinCarpeta + QStringLiteral(" (") + motivo + QLatin1Char(')'));
    }
    // The id is stored in datos.PARENTID for later runs, and in carpetaCreada_ so carpetaExistente
    // skips the lookup for it in this upload.
    tabladatos::escribir(programa_, {{campos::datos::PARENTID, id}});
    carpetaCreada_ = id;
    return true;
}

QString Subida::carpetaExistente() {
    const QString id = tabladatos::leer(programa_, campos::datos::PARENTID).toString().trimmed();
    // An empty id means no folder is recorded; the id this Subida created is returned without a
    // request.
    if (id.isEmpty() || id == carpetaCreada_) return id;
    // The id is percent-encoded into the path, and fields=id,trashed keeps the reply small.
    const QString camino = QStringLiteral("/drive/v3/files/") + QString::fromLatin1(http::encodeQueryItem(id)) +
                           QStringLiteral("?fields=id,trashed");
    http::HttpClient g(s_.api + camino);
    breve(g, s_);
    g.headers().set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + acceso_);
    if (!aparte([&] { return g.get(); })) return id;  // the move that follows tells what went wrong
    // A 404 or a trashed folder counts as gone, so renameFile creates a new one; any other reply
    // keeps the stored id.
    if (g.replyCode() == 404 || objeto(g.body()).value(QStringLiteral("trashed")).toBool()) return {};
    return id;
}

bool Subida::subirCopia(QString& idArchivo) {
    const qint64 tam = QFileInfo(archivo_).size();
    // The archive must be a regular file; its size is announced up front and bounds every range
    // below.
    if (!QFileInfo(archivo_).isFile()) return fallo(QStringLiteral("No se encontró la copia %1.").arg(archivo_));

    // The first request opens a resumable session. Its metadata holds only the name, and the
    // headers announce the zip type and the total size.
    http::HttpClient inicio(s_.api + QStringLiteral("/upload/drive/v3/files?uploadType=resumable"));
    breve(inicio, s_);
    inicio.headers().set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + acceso_);
    inicio.headers().set(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=UTF-8"));
    inicio.headers().set(QStringLiteral("X-Upload-Content-Type"), QStringLiteral("application/zip"));
    inicio.headers().set(QStringLiteral("X-Upload-Content-Length"), QString::number(tam));
    if (!aparte([&] { return inicio.post("{\"name\":" + texto(nombreArchivo()) + "}"); }))
        return fallo(sinConexion(inicio));
    if (inicio.replyCode() != 200) return fallo(kNoSubida + QString::number(inicio.replyCode()));
    // The session address comes from the Location header of the 200 reply.
    const QUrl sesion(inicio.replyHeader(QStringLiteral("Location")));
    const QUrl api(s_.api);
    // The file goes only to the service the request went to.
    if (!sesion.isValid() || sesion.scheme() != QLatin1String("https") || sesion.host() != api.host() ||
        sesion.port() != api.port())
        return fallo(QStringLiteral("Google Drive no indicó adónde subir la copia."));

    // desde is the first byte still to send; it starts at 0 and is moved by each status reply.
    qint64 desde = 0;
    // Five sends at most, each failed one followed by a status query; a transfer cut five times
    // gives up.
    for (int intento = 0; intento < 5; ++intento) {
        http::HttpClient envio(sesion.toString(QUrl::FullyEncoded));
        envio.addCaCertificates(s_.autoridades);
        // This client skips breve and its overall deadline; only this timeout applies.
        envio.setTimeoutMs(60000);  // the service may take a while to settle a large file
        // Content-Range is set only when resuming. With desde 524288 and tam 1000000 it is bytes
        // 524288-999999/1000000; the first send carries the whole file without it.
        if (desde > 0)
            envio.headers().set(QStringLiteral("Content-Range"),
                                QStringLiteral("bytes %1-%2/%3").arg(desde).arg(tam - 1).arg(tam));
        const bool enviado =
            aparte([&] { return envio.sendFile("PUT", archivo_, desde, tam - desde, "application/zip"); });
        if (enviado && (envio.replyCode() == 200 || envio.replyCode() == 201)) {
            idArchivo = objeto(envio.body()).value(QStringLiteral("id")).toString();
            if (idArchivo.isEmpty()) return fallo(kNoSubida + QString::number(envio.replyCode()));
            return true;
        }
        // Any other reply below 500, except 308, is final. 308 and 5xx replies fall through to the
        // status query.
        if (enviado && envio.replyCode() != 308 && envio.replyCode() < 500)
            return fallo(kNoSubida + QString::number(envio.replyCode()));
        // A local file error is not retried, since sending again would fail the same way.
        if (!enviado && envio.error() == http::Error::File) return fallo(envio.errorString());

        // Cut short or a server error: ask how much arrived and go on from there.
        http::HttpClient estado(sesion.toString(QUrl::FullyEncoded));
        breve(estado, s_);
        estado.headers().set(QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(tam));
        if (!aparte([&] { return estado.put({}); })) return fallo(sinConexion(estado));
        // The service may already hold the whole file; its id then ends the upload.
        if (estado.replyCode() == 200 || estado.replyCode() == 201) {
            idArchivo = objeto(estado.body()).value(QStringLiteral("id")).toString();
            return idArchivo.isEmpty() ? fallo(kNoSubida + QString::number(estado.replyCode())) : true;
        }
        if (estado.replyCode() != 308) return fallo(kNoSubida + QString::number(estado.replyCode()));
        const QString rango = estado.replyHeader(QStringLiteral("Range"));  // "bytes=0-k"
        // Range bytes=0-k means bytes 0 through k arrived, so the next send starts at k+1:
        // bytes=0-262143 gives 262144. Without a Range header nothing arrived, so it starts at 0.
        desde = rango.isEmpty() ? 0 : rango.section(QLatin1Char('-'), 1).toLongLong() + 1;
        // A value outside 0..tam restarts from the first byte.
        if (desde < 0 || desde > tam) desde = 0;
    }
    return fallo(QStringLiteral("La subida de la copia a Google Drive se cortó varias veces; inténtelo más tarde."));
}

bool Subida::renameFile(const QString& idArchivo) {
    // A missing folder is created, and its id is read back from datos, where crearCarpetaMadre
    // stored it.
    QString carpeta = carpetaExistente();
    if (carpeta.isEmpty() && crearCarpetaMadre())
        carpeta = tabladatos::leer(programa_, campos::datos::PARENTID).toString().trimmed();
    // Kept now because a later fallo overwrites error_, yet the final message needs the folder's
    // own error.
    const QString errorCarpeta = error_;

    QString camino = QStringLiteral("/drive/v3/files/") + QString::fromLatin1(http::encodeQueryItem(idArchivo));
    // Never towards an empty folder id: the file would be left without a parent.
    if (!carpeta.isEmpty())
        camino += QStringLiteral("?removeParents=root&addParents=") + QString::fromLatin1(http::encodeQueryItem(carpeta));
    // patch sends the new name to camino under the API base, so the rename and the move happen in
    // one request.
    http::HttpClient h(s_.api);
    breve(h, s_);
    h.headers().set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    h.headers().set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + acceso_);
    if (!aparte([&] { return h.patch("{\"name\":" + texto(nombreArchivo()) + "}", camino); }))
        return fallo(sinConexion(h));
    if (h.replyCode() != 200) return fallo(kNoSubida + QString::number(h.replyCode()));
    // When the folder could not be had, the file is still renamed but left at the top level, and
    // the call fails with the folder's error.
    if (carpeta.isEmpty())
        return fallo(errorCarpeta + QStringLiteral(": la copia quedó en la carpeta principal de Google Drive."));
    return true;
}

bool Subida::subirYMover() {
    QString id;
    // renameFile runs only after a successful upload, with the id that subirCopia returned.
    return subirCopia(id) && renameFile(id);
}

}  // namespace nube
