/*
 * Implements the daily update check and the run of a downloaded update module. checkUpdates reads
 * the last check date, calls SISTEMANOTIFICACIONES to query the notice service and stamp today,
 * asks the user, then calls ACTUALIZA. Every module run goes through ejecutar, which fetches a
 * manifest and its signature, checks the signature, the name and the version, then fetches the
 * module, matches its SHA-256 and hands it to correrModulo. The only shared state is the
 * function-local result of the latest successful module run; ACTUALIZA reads it and
 * olvidarResultado clears it.
 */
#include "actualiza.h"

#include "campos.h"
#include "clave_actualizacion.h"
#include "tabladatos.h"
#include "version.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QVersionNumber>

#include <limits>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace actualiza {

const char* const kRutaRegistros = "/api/api.php/records/";
const char* const kRutaModulo = "/descargas/actualizacion/tesmarik/tesmarik.hrb";
const char* const kRutaManifiesto = "/descargas/actualizacion/tesmarik/tesmarik.hrb.json";

namespace {

// The text and title passed to the caller's preguntar in checkUpdates.
const QString kPregunta = QStringLiteral("Hay una nueva versión disponible. ¿Desea actualizar ahora?");
const QString kTitulo = QStringLiteral("Actualización de sistema");

// The result of the latest module run of this program run.
std::optional<QVariantHash>& resultado() {
    // Set only by ejecutar after a module answered; a later failed run leaves the earlier result
    // in place.
    static std::optional<QVariantHash> r;
    return r;
}

// An invalid date yields a fixed blank text as wide as the yyyy-MM-dd form, so the query string
// keeps its shape.
QString fechaConsulta(const QDate& d) {
    // An empty date is sent in the blank form of its width.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("    -  -  ");
}

// What is left of a deadline for the next request; never 0, which the client
// takes for no deadline at all.
int restante(const QDeadlineTimer& plazo) {
    // Clamped to at least 1 and at most INT_MAX: an expired deadline gives 1 ms rather than 0, and
    // 40000 ms left gives 40000.
    return int(qBound<qint64>(1, plazo.remainingTime(), std::numeric_limits<int>::max()));
}

// A GET over https that must succeed with 200 within the deadline; the body, or nothing.
QByteArray bajar(const QString& direccion, const QList<QSslCertificate>& autoridades, const QDeadlineTimer& plazo) {
    http::HttpClient c(direccion);
    c.addCaCertificates(autoridades);
    c.setDeadlineMs(restante(plazo));
    // Any failure or status other than 200 yields an empty body, which every caller treats as a
    // failed step.
    if (!c.get() || c.replyCode() != 200) return {};
    return c.body();
}

// A version of dot-separated numbers and nothing else, or nothing.
std::optional<QVersionNumber> numeroDeVersion(const QString& texto) {
    // From one to eight groups of one to nine digits, so each group fits an int: "1.4.2" passes,
    // "1.4-beta" and "1..4" do not.
    static const QRegularExpression forma(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,7}")));
    if (!forma.match(texto).hasMatch()) return std::nullopt;
    return QVersionNumber::fromString(texto);
}

QVariantHash mapaDe(const char* texto) {
    // A null answer from the module becomes an empty map, as does JSON that is not an object.
    if (!texto) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(texto));
    return doc.isObject() ? doc.object().toVariantHash() : QVariantHash();
}

// Text of a value for the module; a value not given is a null pointer.
struct Argumento {
    // A QVariant that was never given keeps dado false, so c() passes a null pointer rather than
    // an empty string.
    explicit Argumento(const QVariant& v) : dado(v.isValid()), bytes(v.toString().toUtf8()) {}
    const char* c() const { return dado ? bytes.constData() : nullptr; }
    bool dado;
    QByteArray bytes;
};

using Entrada = const char* (*)(const char*, const char*, const char*, const char*, const char*);

// Loads the verified module from memory, calls it and unloads it.
std::optional<QVariantHash> correrModulo(const QByteArray& modulo, const QVariant& v1, const QVariant& v2,
                                         const QVariant& v3, const QVariant& v4, const QString& frase) {
    // An anonymous in-memory file gives dlopen a path without writing the module to disk;
    // MFD_CLOEXEC keeps it out of child processes.
    const int fd = ::memfd_create("actualizacion", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    qint64 escrito = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset written so far; a
    // zero or failed write abandons the run.
    while (escrito < modulo.size()) {
        const ssize_t n = ::write(fd, modulo.constData() + escrito, size_t(modulo.size() - escrito));
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        escrito += n;
    }
    const QByteArray ruta = "/proc/self/fd/" + QByteArray::number(fd);
    void* h = ::dlopen(ruta.constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
    if (!h) return std::nullopt;
    std::optional<QVariantHash> r;
    if (auto entrada = reinterpret_cast<Entrada>(::dlsym(h, "HRB_ACTUALIZA"))) {
        const Argumento a1(v1), a2(v2), a3(v3), a4(v4), f(frase);
        // The argument order follows the module's entry point (v3, frase, v1, v2, v4); the answer
        // is parsed here because the module owns it and it is gone after dlclose.
        r = mapaDe(entrada(a3.c(), f.c(), a1.c(), a2.c(), a4.c()));
    }
    ::dlclose(h);
    return r;
}

}  // namespace

std::optional<Manifiesto> leerManifiesto(const QByteArray& bytes) {
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QStringList claves{QStringLiteral("nombre"), QStringLiteral("sha256"), QStringLiteral("version")};
    // keys() comes back sorted, and these three are listed in sorted order, so this demands
    // exactly these keys and no others.
    if (o.keys() != claves) return std::nullopt;
    for (const QString& clave : claves)
        if (!o.value(clave).isString()) return std::nullopt;
    Manifiesto m;
    m.nombre = o.value(QStringLiteral("nombre")).toString();
    m.version = o.value(QStringLiteral("version")).toString();
    const QString digesto = o.value(QStringLiteral("sha256")).toString();
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
    if (!hex.match(digesto).hasMatch() || !numeroDeVersion(m.version)) return std::nullopt;
    // The 64 hex digits become the 32 raw bytes that ejecutar compares against QCryptographicHash
    // output.
    m.sha256 = QByteArray::fromHex(digesto.toLatin1());
    return m;
}

Servicios Servicios::delPrograma() {
    Servicios s;
    const auto ajuste = [](const char* nombre, QString& valor) {
        // Only a variable that is set overrides the default; a set but empty value still overrides
        // it, and an empty address then disables that service.
        if (qEnvironmentVariableIsSet(nombre)) valor = qEnvironmentVariable(nombre);
    };
    ajuste("NUMEROVA_AVISOS_URL", s.registros);
    ajuste("NUMEROVA_AVISOS_CLAVE", s.claveApi);
    ajuste("NUMEROVA_DESCARGAS_URL", s.descargas);
    ajuste("NUMEROVA_FRASE", s.frase);
    s.clavePublica = QByteArray(kClaveActualizacion);
    s.version = QStringLiteral(NUMEROVA_VERSION);
    return s;
}

bool firmaValida(const QByteArray& datos, const QByteArray& firma, const QByteArray& clavePem) {
    if (clavePem.isEmpty() || firma.isEmpty()) return false;
    BIO* bio = BIO_new_mem_buf(clavePem.constData(), clavePem.size());
    EVP_PKEY* clave = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!clave) return false;
    const int tipo = EVP_PKEY_base_id(clave);
    // Ed25519 and Ed448 sign the message as a whole and take no digest, so a null digest is passed
    // for them; other keys verify over SHA-256.
    const EVP_MD* resumen = (tipo == EVP_PKEY_ED25519 || tipo == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // EVP_DigestVerify returns 1 only for a valid signature; 0 and negative error codes both count
    // as invalid.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, resumen, nullptr, clave) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(firma.constData()), size_t(firma.size()),
                                     reinterpret_cast<const unsigned char*>(datos.constData()),
                                     size_t(datos.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(clave);
    return ok;
}

namespace {

bool ejecutar(const QVariant& v1, const QVariant& v2, const QVariant& v3, const QVariant& v4, const Servicios& s,
              const QDeadlineTimer& plazo) {
    const QString sitio = http::httpsBase(s.descargas);
    // Without an https download site or a built-in public key nothing is requested at all.
    if (sitio.isEmpty() || s.clavePublica.isEmpty()) return false;
    const std::optional<QVersionNumber> actual = numeroDeVersion(s.version);
    if (!actual) return false;
    // The small manifest first: a module it does not vouch for as newer is not
    // even downloaded.
    const QString manifiesto = sitio + QLatin1String(kRutaManifiesto);
    const QByteArray texto = bajar(manifiesto, s.autoridades, plazo);
    if (texto.isEmpty()) return false;
    const QByteArray firma = bajar(manifiesto + QStringLiteral(".sig"), s.autoridades, plazo);
    // The signature is checked on the raw bytes before they are parsed, so an unsigned manifest is
    // never interpreted.
    if (!firmaValida(texto, firma, s.clavePublica)) return false;
    const std::optional<Manifiesto> m = leerManifiesto(texto);
    if (!m || m->nombre != QUrl(QLatin1String(kRutaModulo)).fileName()) return false;
    // An older module, however validly signed once, would undo an update.
    if (QVersionNumber::compare(numeroDeVersion(m->version)->normalized(), actual->normalized()) <= 0) return false;
    const QByteArray modulo = bajar(sitio + QLatin1String(kRutaModulo), s.autoridades, plazo);
    if (modulo.isEmpty() || QCryptographicHash::hash(modulo, QCryptographicHash::Sha256) != m->sha256) return false;
    const std::optional<QVariantHash> r = correrModulo(modulo, v1, v2, v3, v4, s.frase);
    if (!r) return false;
    resultado() = r;
    const QVariant estado = r->value(QStringLiteral("estado"));
    // A missing "estado" counts as success; only a present value reading 0 counts as failure.
    return !(estado.isValid() && estado.toInt() == 0);
}

}  // namespace

int SISTEMANOTIFICACIONES(const QString& programa, const QDate& ultimaComprobacion, const QVariant& v1,
                          const QVariant& v2, const QVariant& v3, const Servicios& s) {
    const QDeadlineTimer plazo(s.plazoMs);
    int tipo = 0;
    const QString servicio = http::httpsBase(s.registros);
    if (!servicio.isEmpty()) {
        QString tabla = QStringLiteral("notificaciones");
        // An environment value containing DEBUG redirects the query to the table with a leading
        // underscore.
        if (qEnvironmentVariable("MORVANE").contains(QLatin1String("DEBUG"))) tabla.prepend(QLatin1Char('_'));
        const QString direccion = servicio + QLatin1String(kRutaRegistros) + tabla + QStringLiteral("?filter=fecha,gt,") +
                                  fechaConsulta(ultimaComprobacion) + QStringLiteral("&filter=idsistema,eq,1");
        http::HeaderFields campos;
        campos.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        campos.set(QStringLiteral("X-API-Key"), s.claveApi);
        QString error;
        const QByteArray cuerpo = JF_GET(direccion, error, campos, s.autoridades, restante(plazo));
        if (error.isEmpty() && !cuerpo.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(cuerpo);
            const QJsonArray registros = doc.object().value(QStringLiteral("records")).toArray();
            // Only the first record decides the type; any error, empty body or non-object reply
            // leaves it at 0.
            if (doc.isObject() && !registros.isEmpty())
                tipo = registros.first().toObject().value(QStringLiteral("tipo")).toVariant().toInt();
        }
        // The module run shares the notice's deadline, so both together wait at most plazoMs.
        if (tipo == 1) ejecutar(v1, v2, v3, {}, s, plazo);
    }
    // One query a day at most, whatever came of it.
    tabladatos::escribir(programa, {{campos::datos::FECHACHECK, QDate::currentDate()}});
    return tipo;
}

bool EJECUTAACTU(const QVariant& v1, const QVariant& v2, const QVariant& v3, const QVariant& v4,
                 const Servicios& s) {
    return ejecutar(v1, v2, v3, v4, s, QDeadlineTimer(s.plazoMs));
}

std::optional<QVariantHash> ACTUALIZA(const Servicios& s, const QVariant& v1, const QVariant& v2,
                                      const QVariant& v3, const QVariant& v4) {
    EJECUTAACTU(v1, v2, v3, v4, s);
    return resultado();
}

bool checkUpdates(const QString& programa, const Servicios& s,
                  const std::function<bool(const QString&, const QString&)>& preguntar) {
    const QVariant valor = tabladatos::leer(programa, campos::datos::FECHACHECK);
    // A missing stored value means no check at all, while a stored but empty date reaches the
    // query as the earliest date.
    if (!valor.isValid()) return false;
    const QDate ultima = valor.toDate();
    // An empty date is the earliest of all, as the stored tables have it.
    if (ultima.isValid() && ultima >= QDate::currentDate()) return false;
    if (SISTEMANOTIFICACIONES(programa, ultima, QString(), QString(), QString(), s) <= 0) return false;
    if (!preguntar(kPregunta, kTitulo)) return false;
    // ACTUALIZA runs the module again and answers the latest stored result, which may be that of a
    // type-1 run made during SISTEMANOTIFICACIONES.
    const std::optional<QVariantHash> r = ACTUALIZA(s);
    return r && r->value(QStringLiteral("ESTADO")).toInt() == 3 && r->contains(QStringLiteral("ESTADO"));
}

// The canonical path of /proc/self/exe resolves symlinks, giving the folder of the real
// executable.
QString carpetaInstalada() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

bool iniciarActualizador(const QString& programa, const QString& instalada) {
    if (instalada.isEmpty()) return false;
    const QString actualizador = QDir(instalada).absoluteFilePath(QStringLiteral("updater"));
    // The updater runs in the program folder as its working directory, but the binary itself comes
    // from the installed folder.
    return QProcess::startDetached(actualizador, {}, QDir(programa).absolutePath());
}

void olvidarResultado() { resultado().reset(); }

}  // namespace actualiza
