// The consumer price index (index 1) downloaded from the maker's web service.
//
// The service answers a GET of "/tesmarik/ipc.php" carrying the API key in the
// header field "x-api-key" with a JSON array of the published values:
//
//   [{"date": "20240301", "value": "105.3"}, ...]
//
// "date" is eight digits (year, month, day) and "value" a decimal text. The whole
// reply is read and checked before anything is written: one element that is not
// such an object (a date that is no real day, a value that is not a positive
// number of at most the field's decimals or too wide for it) refuses the reply,
// and so does a body that is not a JSON array, holds no element or arrived cut
// short. A good reply is then written under the file lock of inditem: each value
// overwrites the one stored under the same date of index 1, else fills a blank
// record or a new one, each record as one change, so a process killed half-way
// leaves every value wholly written or absent.
#pragma once

#include "httpclient.h"
#include "indices.h"
#include "resultado.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QVector>
#include <functional>

namespace ipc {

// The index the download fills.
constexpr qint64 kIndiceIpc = 1;
extern const char* const kRuta;  // "/tesmarik/ipc.php"

extern const QString kExito;        // "IPC actualizado con éxito"
extern const QString kTituloExito;  // "IPC Actualizado"

struct Servicio {
    // "https://host[:port]" of the maker's service; empty: nothing is sent.
    QString direccion;
    QString clave = QStringLiteral("b7c1e9f2-3d6a-4c58-9e0b-1f2a7d6c3b94");
    // Certificate authorities trusted on top of the system's (for test servers).
    QList<QSslCertificate> autoridades;
    // The series is some KB of JSON, in within a second or two on any working
    // line. The user asked for it and watches the wait cursor, so a slow line
    // gets four of the client's 5-second waits; a server that stalls or sends a
    // byte now and then is given up after that, not waited for without end.
    int plazoMs = 20000;

    // The program's settings: NUMEROVA_IPC_URL and NUMEROVA_IPC_CLAVE from the
    // environment over the defaults above.
    static Servicio delPrograma();
};

// The GET routine: address, error text (set when the request failed), header fields.
using Get = std::function<QByteArray(const QString&, QString&, const http::HeaderFields&)>;

// The values of a reply body, or why the reply is refused. A date given twice
// keeps its last value, as writing the elements in order would.
struct Lectura {
    QVector<inflation::ValorIndice> valores;
    QString error;
};
Lectura leerRespuesta(const QByteArray& cuerpo);

// Writes the values into index 1 as described above.
Resultado guardar(const QString& programa, const QVector<inflation::ValorIndice>& valores);

// The whole download: the request through `get` (the HTTP client with the
// service's authorities and deadline when none is given), the reply checked,
// then written.
// Ok only when every value was written; otherwise the reason for the user.
Resultado actualizar(const QString& programa, const Servicio& servicio, const Get& get = {});

}  // namespace ipc
