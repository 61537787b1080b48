// The cloud-drive copy of a backup: authorisation, the backup folder, the upload
// and the final rename and move. No widgets: the dialog (drivedialog.h) and the
// main window sit on it.
//
// The program is an installed application of the drive's OAuth 2.0 service:
// - Authorisation is the loopback flow with PKCE (RFC 7636, S256) and a state
//   value: the consent address carries a fresh code challenge and state and the
//   redirect address of a listener on 127.0.0.1 on a free port; the listener
//   takes only a redirect with that state. The user may also paste the code (or
//   the whole address the browser was sent to) by hand.
// - The scope covers only the files the program creates, not the whole drive.
// - The refresh token is kept per user, outside the shared program folder, in a
//   file only its owner can read (TokenStore); `datos` keeps only whether an
//   authorisation exists (REFTOKEN "S") and never a token. A refresh the service
//   refuses forgets the token, so the next upload asks for authorisation again.
// - client_secret.json is read from the program folder by absolute path.
// - Uploads use the service's resumable upload, streamed from the disk; a cut
//   connection resumes from what the service says it received.
// - Every request goes over HTTPS with certificate checks, with its form values
//   percent-encoded; every failure comes back as a text for the user.
// - Every request runs on a thread of its own while the caller's event loop goes
//   on, so the window keeps painting; each one but the file's own transfer has
//   one overall deadline, so a server that stalls or sends a byte now and then
//   is given up, not waited for without end.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace nube {

// The service's addresses. The defaults are the real service; tests point them at
// local stand-ins.
struct Servicio {
    QString autorizacion = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    QString token = QStringLiteral("https://oauth2.googleapis.com/token");
    QString api = QStringLiteral("https://www.googleapis.com");
    QList<QSslCertificate> autoridades;
    // The deadline of each request but the file's transfer. Tokens and folder
    // answers are a few hundred bytes, in within a second or two on any working
    // line; the user waits with the wait cursor, so a slow line gets four of the
    // client's 5-second waits, as the price-index download does.
    int plazoMs = 20000;
};

extern const char* const kAlcance;         // the scope: files the program creates
extern const char* const kNombreCarpeta;   // "Copias MORVANE tesmarik"

// The "installed" object of client_secret.json.
struct ClienteOAuth {
    QString id;
    QString secreto;
};

// Reads <programa>/client_secret.json; empty when read, else the text for the user.
QString leerCliente(const QString& programa, ClienteOAuth& cliente);

// Where this user's refresh tokens live: one file per program folder, mode 0600,
// in a folder of mode 0700 (by default the user's configuration folder).
class TokenStore {
public:
    explicit TokenStore(QString carpeta = {});
    QString leer(const QString& programa) const;
    bool guardar(const QString& programa, const QString& token);
    void borrar(const QString& programa);
    QString archivo(const QString& programa) const;

private:
    QString carpeta_;
};

// PKCE and state of one authorisation.
struct Pkce {
    QString verificador;
    QString desafio;
    QString estado;
    static Pkce nuevo();
};

// The consent address for the redirect address `redireccion`.
QUrl direccionConsentimiento(const Servicio& s, const ClienteOAuth& c, const Pkce& p, const QString& redireccion);

// Whether an address may be opened as the consent page: https on the host of the
// service's consent address.
bool consentimientoSeguro(const Servicio& s, const QUrl& direccion);

// The code in a text the user pasted: the code itself, or the address of the
// redirect, whose state must then be `estado`. Empty when there is none.
QString codigoPegado(const QString& texto, const QString& estado);

// One upload of one archive.
class Subida {
public:
    enum class Estado { Ok, SinAutorizacion, Falla };

    Subida(QString programa, QString archivo, Servicio servicio, TokenStore tokens = TokenStore());

    // Trades the code for tokens and keeps the refresh token. SinAutorizacion
    // when the service refuses the code ("Código incorrecto").
    Estado canjearCodigo(const ClienteOAuth& c, const QString& codigo, const QString& redireccion,
                         const QString& verificador);
    // Trades the stored refresh token for an access token. SinAutorizacion when
    // there is none or the service refused it (it is then forgotten).
    Estado refrescar(const ClienteOAuth& c);

    // Creates the backup folder and keeps its id in datos.PARENTID.
    bool crearCarpetaMadre();
    // Uploads the archive; its drive id in idArchivo.
    bool subirCopia(QString& idArchivo);
    // The backup folder as datos names it, made again when it is missing, then
    // the file renamed to the archive's name and moved into it.
    bool renameFile(const QString& idArchivo);

    // Everything after a token: upload, folder check, rename and move.
    bool subirYMover();

    QString error() const { return error_; }
    QString nombreArchivo() const;

private:
    bool fallo(const QString& texto);
    QString carpetaExistente();

    QString programa_;
    QString archivo_;
    Servicio s_;
    TokenStore tokens_;
    QString acceso_;
    QString error_;
    QString carpetaCreada_;  // made by this upload: no need to look for it again
};

}  // namespace nube
