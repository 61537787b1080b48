/*
 * Downloads the consumer price index over HTTPS and stores it as index 1 in inditem. actualizar
 * checks the configured address, sends the key in a header through an injected GET routine or the
 * HTTP client, and hands the body to leerRespuesta. leerRespuesta checks every element before
 * returning anything and refuses the whole reply at the first bad one. guardar then writes all
 * values while holding the table lock, so only a reply that passed every check is written.
 */
#include "ipc.h"

#include "campos.h"
#include "engine/field.h"
#include "tablas.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace ipc {

const char* const kRuta = "/tesmarik/ipc.php";
const QString kExito = QStringLiteral("IPC actualizado con éxito");
const QString kTituloExito = QStringLiteral("IPC Actualizado");

namespace {

using inflation::ValorIndice;

const QString kNoLeida = QStringLiteral("La respuesta del servicio del IPC no se pudo leer; no se guardó ningún valor.");

// Elements are counted from 1 for the user: the array's element at index 0 is reported as
// "Elemento 1".
QString refusal(int n, const QString& porque) {
    return kNoLeida + QStringLiteral("\nElemento %1: %2.").arg(n).arg(porque);
}

// QDate parsing alone is not relied on for the width: the text must be exactly eight characters,
// each '0' to '9'. "20240301" passes; "2024031" (seven) fails.
bool ochoDigitos(const QString& s) {
    if (s.size() != 8) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

// A variable that is set but empty still replaces the default. An empty NUMEROVA_IPC_URL therefore
// leaves no address, and actualizar refuses with "No está configurada".
Servicio Servicio::delPrograma() {
    Servicio s;
    if (qEnvironmentVariableIsSet("NUMEROVA_IPC_URL")) s.direccion = qEnvironmentVariable("NUMEROVA_IPC_URL");
    if (qEnvironmentVariableIsSet("NUMEROVA_IPC_CLAVE")) s.clave = qEnvironmentVariable("NUMEROVA_IPC_CLAVE");
    return s;
}

Lectura leerRespuesta(const QByteArray& cuerpo) {
    Lectura l;
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo, &e);
    // A parse error covers a body cut short; a well-formed object or scalar is refused too,
    // because only an array is a list of values.
    if (e.error != QJsonParseError::NoError || !doc.isArray()) {
        l.error = kNoLeida + QStringLiteral("\nNo es una lista de valores completa.");
        return l;
    }
    const QJsonArray elementos = doc.array();
    // Nothing to store is no update: the user is told rather than shown success.
    if (elementos.isEmpty()) {
        l.error = kNoLeida + QStringLiteral("\nLa respuesta no trajo ningún valor.");
        return l;
    }
    // Keyed by date, so a repeated date keeps its last insert. Iteration is in ascending date
    // order whatever the order of the reply.
    QMap<QDate, qint64> porFecha;
    for (int i = 0; i < elementos.size(); ++i) {
        const int n = i + 1;
        if (!elementos[i].isObject()) {
            l.error = refusal(n, QStringLiteral("no es un objeto con fecha y valor"));
            return l;
        }
        const QJsonObject o = elementos[i].toObject();
        const QJsonValue date = o.value(QStringLiteral("date")), value = o.value(QStringLiteral("value"));
        // Parsed before the type check; a non-string date yields empty text, hence an invalid
        // date, and is refused at the next line either way.
        const QDate fecha = QDate::fromString(date.toString(), QStringLiteral("yyyyMMdd"));
        if (!date.isString() || !ochoDigitos(date.toString()) || !fecha.isValid()) {
            l.error = refusal(n, QStringLiteral("la fecha no es un día válido de ocho dígitos (año, mes, día)"));
            return l;
        }
        // A number in JSON would pass through binary floating point: only text is exact.
        qint64 valor = 0;
        // leerValor rejects more than kDecimalesValor decimals or more than kEnterosValor integer
        // digits; the extra check refuses "0" and negative text such as "-1.5".
        if (!value.isString() || !inflation::leerValor(value.toString(), &valor) || valor <= 0) {
            l.error = refusal(n, QStringLiteral("el valor no es un número mayor que cero de hasta %1 enteros y %2 "
                                                "decimales")
                                     .arg(inflation::kEnterosValor)
                                     .arg(inflation::kDecimalesValor));
            return l;
        }
        porFecha.insert(fecha, valor);
    }
    // The map is copied out in date order, so valores is sorted by date.
    for (auto it = porFecha.cbegin(); it != porFecha.cend(); ++it) l.valores << ValorIndice{it.key(), it.value()};
    return l;
}

Resultado guardar(const QString& programa, const QVector<ValorIndice>& valores) {
    auto t = tablas::abrirTabla(programa, QStringLiteral("inditem"));
    if (!t) return Resultado::falla(tablaOcupada());
    // One step for the other workstations: nobody adds a month of index 1 between
    // the seek that misses it and the record that takes it.
    if (!tablas::conPaciencia([&] { return t->Lock(); })) return Resultado::falla(tablaOcupada());
    for (const ValorIndice& v : valores) {
        // The millionths travel with their scale: 108700000 with 6 decimals is stored as 108.7.
        const QVariant valor = QVariant::fromValue(engine::Decimal{v.valor, inflation::kDecimalesValor});
        // A value already stored for that date of index 1 is overwritten in place, in the record
        // buscarValor made current.
        if (inflation::buscarValor(*t, kIndiceIpc, v.fecha)) {
            t->set(campos::inditem::VALOR, valor);
            continue;
        }
        const dbserver::Campos fila{{campos::inditem::ID, kIndiceIpc},
                                    {campos::inditem::FECHA, v.fecha},
                                    {campos::inditem::VALOR, valor}};
        // A record whose id is 0 is reused for the new value; only when the "id" order finds none
        // is a record appended.
        t->setOrder(QStringLiteral("id"));
        if (t->seek(qlonglong(0)))
            t->fieldsPut(fila);
        else if (!t->Append(fila))
            return Resultado::falla(tablaOcupada());
    }
    // Released only after every value has been written, so other workstations never see a partly
    // written series.
    t->unlock();
    return Resultado{};
}

Resultado actualizar(const QString& programa, const Servicio& servicio, const Get& get) {
    // The empty-address test runs before the https test, so an unset address and a malformed one
    // get different messages.
    const QString base = http::httpsBase(servicio.direccion);
    if (servicio.direccion.trimmed().isEmpty())
        return Resultado::falla(QStringLiteral("No está configurada la dirección del servicio del IPC; no se "
                                               "descargó nada."));
    if (base.isEmpty())
        return Resultado::falla(QStringLiteral("La dirección del servicio del IPC no es una dirección https válida; "
                                               "no se descargó nada."));
    http::HeaderFields campos;
    // The service key goes in the "x-api-key" header, not in the address.
    campos.set(QStringLiteral("x-api-key"), servicio.clave);
    QString error;
    const QString direccion = base + QLatin1String(kRuta);
    // A supplied get replaces the HTTP client entirely; autoridades and plazoMs reach only
    // http::JF_GET.
    const QByteArray cuerpo = get ? get(direccion, error, campos)
                                  : http::JF_GET(direccion, error, campos, servicio.autoridades, servicio.plazoMs);
    // A transport error is returned as its own text, and the body is not read.
    if (!error.isEmpty()) return Resultado::falla(error);
    const Lectura l = leerRespuesta(cuerpo);
    if (!l.error.isEmpty()) return Resultado::falla(l.error);
    return guardar(programa, l.valores);
}

}  // namespace ipc
