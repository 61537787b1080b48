// The daily update check and the update module.
//
// Once a day the maker's notice service is asked whether a notice newer than the
// last check exists; a notice of type above 0 offers an update, which downloads
// the update module from the maker's download site, runs it in this process and,
// when the module says so, hands over to the updater program.
//
// What keeps it safe:
// - The services' addresses are settings; with no address nothing is sent. Only
//   https addresses are taken, and the HTTP client checks the certificates.
// - The module is never loaded unless a manifest signed by the public key built
//   into the program (NUMEROVA_UPDATE_PUBLIC_KEY at build time) vouches for it:
//   the manifest (the module's path with ".json" added) names the module, its
//   version and the SHA-256 of its bytes; its detached signature is the
//   manifest's path with ".sig" added. The signature covers the version, so a
//   module signed once cannot be served again later as an update: one whose
//   version is not newer than the running program's is refused. A program built
//   without a key never runs a module. A reply that is not the module (an error
//   page, an empty or cut-short body, bytes the manifest does not vouch for) is
//   refused.
// - Every request has a deadline of its own, and the requests made before the
//   user is asked (the notice and a module run it orders at once) share one, so
//   a slow or stalling server delays the start by that much at most.
// - The module is loaded from memory (an anonymous in-memory file, nothing
//   written to the disk) only for the duration of its call.
// - The updater is the installed program's own, never one from the program
//   folder, and is started directly, without a shell, with no arguments.
// Nothing here shows an error: a check that fails is a check without an update.
//
// The module's entry point, a C function of a shared object:
//   const char* HRB_ACTUALIZA(const char* v3, const char* frase, const char* v1,
//                             const char* v2, const char* v4);
// A value not given is a null pointer. It answers a JSON object (the result map,
// read with the keys "estado" and "ESTADO"), owned by the module and read before
// the module is unloaded; a null answer is an empty map.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <functional>
#include <optional>

#include "httpclient.h"

namespace actualiza {

struct Servicios {
    // "https://host[:port]" of the maker's records service; empty: no query.
    QString registros;
    QString claveApi = QStringLiteral("7f3b9d15-48e6-a0f7-b5c8-9e2d61f4b73a");
    // "https://host[:port]" of the maker's download site; empty: no download.
    QString descargas;
    QString frase = QStringLiteral("MiFrase1996.");
    // The public key (PEM) that signs the update module; empty: no module runs.
    QByteArray clavePublica;
    // Certificate authorities trusted on top of the system's (for test servers).
    QList<QSslCertificate> autoridades;
    // The running program's version ("1.4" or "1.4.2"); only a newer module runs.
    QString version;
    // The notice is a few hundred bytes and the manifest, its signature and the
    // module a few hundred KB at most: on any working line each comes in within
    // a second or two. Three of the client's 5-second waits leave room for a
    // slow line while a start on a stalling one waits no longer than this before
    // its window shows.
    int plazoMs = 15000;

    // The program's settings: NUMEROVA_AVISOS_URL, NUMEROVA_AVISOS_CLAVE,
    // NUMEROVA_DESCARGAS_URL and NUMEROVA_FRASE from the environment over the
    // defaults above, and the public key and the version built into the program.
    static Servicios delPrograma();
};

// The fixed paths of the services.
extern const char* const kRutaRegistros;  // "/api/api.php/records/"
extern const char* const kRutaModulo;     // "/descargas/actualizacion/tesmarik/tesmarik.hrb"
extern const char* const kRutaManifiesto; // kRutaModulo + ".json"; its signature: + ".sig"

// What the signed manifest says of the module:
//   {"nombre": "tesmarik.hrb", "version": "1.4.2", "sha256": "<64 hex digits>"}
struct Manifiesto {
    QString nombre;
    QString version;
    QByteArray sha256;  // the digest's 32 bytes
};
// The manifest of these bytes, or nothing when they are not one: not a JSON
// object with exactly those three texts, a version of dot-separated numbers
// and a digest of 64 hex digits.
std::optional<Manifiesto> leerManifiesto(const QByteArray& bytes);

// The GET of the notice query (the routine every service request shares).
using http::JF_GET;

// Asks the notice service for notices after `ultimaComprobacion` and answers the
// type of the first (0 when there is none or the reply cannot be read). Type 1
// runs the update at once with the three values, within the same deadline as
// the notice. Stamps datos.FECHACHECK with today in every case.
int SISTEMANOTIFICACIONES(const QString& programa, const QDate& ultimaComprobacion, const QVariant& v1,
                          const QVariant& v2, const QVariant& v3, const Servicios& s);

// Downloads, verifies and runs the update module with up to four values; answers
// whether it ran and did not report failure ("estado" 0). Its three requests
// share one deadline.
bool EJECUTAACTU(const QVariant& v1, const QVariant& v2, const QVariant& v3, const QVariant& v4,
                 const Servicios& s);

// Runs EJECUTAACTU and answers the result of the latest module run of this
// program run (nothing until one ran).
std::optional<QVariantHash> ACTUALIZA(const Servicios& s, const QVariant& v1 = {}, const QVariant& v2 = {},
                                      const QVariant& v3 = {}, const QVariant& v4 = {});

// The whole check of a start: true when an update was accepted and the module
// asks for the updater. `preguntar` asks the user (text, title); true for "Sí".
bool checkUpdates(const QString& programa, const Servicios& s,
                  const std::function<bool(const QString&, const QString&)>& preguntar);

// The folder the running program was installed in (where its executable lies).
QString carpetaInstalada();

// Starts the updater program beside the installed program, detached and without
// a shell, in the program folder and with no arguments. Never one from the
// program folder: any member of a shared folder can put a file there, and it
// would run under the account of whoever accepts the update. `instalada` is the
// installed folder; only tests give another.
bool iniciarActualizador(const QString& programa, const QString& instalada = carpetaInstalada());

// Whether `firma` is a valid signature of `datos` by the PEM public key
// (Ed25519 or Ed448 as they are; RSA and EC keys over SHA-256).
bool firmaValida(const QByteArray& datos, const QByteArray& firma, const QByteArray& clavePem);

// Forgets the result of the latest module run (for tests).
void olvidarResultado();

}  // namespace actualiza
