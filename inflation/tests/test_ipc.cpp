// The consumer-price download against an HTTPS stand-in of the maker's service on
// 127.0.0.1: the request as the service expects it, a good reply stored in index
// 1 (read back by dbfread), every bad reply refused with the table untouched,
// nothing sent without a trusted https address, and the writer killed at each of
// its writes.
#include "ipc.h"

#include "dbfread.h"
#include "dbserver.h"
#include "engine/field.h"
#include "programfolder.h"
#include "servidor_prueba.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

using prueba::respuesta;
using prueba::ruta;
using prueba::Servidor;

// The fields compared as rows, both here and in the killed-writer test.
const QStringList kCampos{"ID", "FECHA", "VALOR"};

class Ipc : public ::testing::Test {
protected:
    void SetUp() override {
        // Index 1 holds January to March 2024; indices 10 and 11 hold months of
        // their own, one of them a month the reply brings for index 1.
        dbserver t(folder.file("inditem"));
        // Six records are appended in this order. The last, with id 0, is deleted right after.
        for (const auto& [id, fecha, valor] : std::initializer_list<std::tuple<qint64, QDate, const char*>>{
                 {1, QDate(2024, 1, 1), "100"},
                 {1, QDate(2024, 2, 1), "101.5"},
                 {11, QDate(2024, 3, 1), "7.25"},
                 {1, QDate(2024, 3, 1), "103"},
                 {10, QDate(2024, 4, 1), "8"},
                 {0, QDate(2024, 4, 1), "0"}}) {
            engine::Decimal d;
            // The value text goes in as an engine::Decimal, and a failed parse stops the setup.
            ASSERT_TRUE(engine::Decimal::parse(valor, &d));
            ASSERT_TRUE(t.Append({{"ID", id}, {"FECHA", fecha}, {"VALOR", QVariant::fromValue(d)}}));
        }
        // The download then adds April and May for index 1. One takes this deleted record and the
        // other is appended, which is why the record count grows by only 1.
        t.delRec();  // the last one: a blank record for the download to take
        t.close();
        // Baselines: antes is the sorted live rows, and bytesAntes is the raw table and index
        // files. Every refused case must leave bytesAntes unchanged.
        antes = filas();
        bytesAntes = bytes();
    }

    QString dbf() const { return folder.file("inditem.dbf"); }
    // The live records as dbfread reads them, sorted.
    QStringList filas() const {
        QStringList f = testsupport::dbfread::rows(dbf(), kCampos);
        f.sort();
        return f;
    }
    QByteArray bytes() const {
        // The table and its index file are joined, so a refusal that touches either one shows as a
        // difference.
        return testsupport::readFile(dbf()) + testsupport::readFile(folder.file("inditem.cdx"));
    }
    // Every tag of inditem against its records.
    void tagsSanos() const {
        // NUMEROVA_DB's check exits 0 only when the tags match the records.
        const testsupport::RunResult r = testsupport::run(NUMEROVA_DB, {"check", dbf()});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    ipc::Servicio servicio(const Servidor& s) const {
        // The service points at the local server and lists the test material's certificate as its
        // only authority. clave keeps its default.
        ipc::Servicio v;
        v.direccion = s.url();
        v.autoridades = {prueba::Material::uno().certificado()};
        return v;
    }

    testsupport::ProgramFolder folder;
    QStringList antes;
    QByteArray bytesAntes;
};

// Four months with yyyymmdd dates and values sent as JSON strings. February and March already
// exist for index 1, while April and May are new.
const QByteArray kRespuesta =
    R"([{"date": "20240201", "value": "101.7"}, {"date": "20240301", "value": "103.25"},
        {"date": "20240401", "value": "105"}, {"date": "20240501", "value": "107.123456"}])";

// What kRespuesta leaves: February and March of index 1 overwritten, April in the
// blank record, May appended; January and the other indices as they were.
const QStringList kDespues{
    "ID=1|FECHA=2024-01-01|VALOR=100.0",    "ID=1|FECHA=2024-02-01|VALOR=101.7",
    "ID=1|FECHA=2024-03-01|VALOR=103.25",   "ID=1|FECHA=2024-04-01|VALOR=105.0",
    "ID=1|FECHA=2024-05-01|VALOR=107.123456", "ID=10|FECHA=2024-04-01|VALOR=8.0",
    "ID=11|FECHA=2024-03-01|VALOR=7.25",
};

TEST_F(Ipc, GoodReplyOverwritesItsMonthsAddsTheOthersAndLeavesTheRestAlone) {
    Servidor s;
    ASSERT_TRUE(s.iniciar({ruta("GET", ipc::kRuta, {respuesta(200, kRespuesta)})}));
    // Counted before the download, so the growth can be compared after it.
    const qint64 registros = dbserver(folder.file("inditem")).RecCount();

    const Resultado r = ipc::actualizar(folder.path(), servicio(s));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();

    // Exactly one GET to ipc::kRuta. Its only header is the key field.
    const QVector<QJsonObject> pedidos = s.pedidos();
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_EQ(pedidos[0]["method"].toString(), "GET");
    EXPECT_EQ(pedidos[0]["target"].toString(), "/tesmarik/ipc.php");
    EXPECT_EQ(Servidor::campos(pedidos[0]), QStringList{"x-api-key: b7c1e9f2-3d6a-4c58-9e0b-1f2a7d6c3b94"});

    QStringList esperado = kDespues;
    esperado.sort();
    EXPECT_EQ(filas(), esperado);
    EXPECT_EQ(dbserver(folder.file("inditem")).RecCount(), registros + 1) << "the blank record is taken first";
    tagsSanos();
    // The keys as another program's reader finds them (the blank record keys as "0" and blanks).
    const testsupport::RunResult claves =
        testsupport::run("index_dump", {"--type=char", folder.file("inditem.cdx"), "IDFECHA"});
    ASSERT_EQ(claves.exitCode, 0) << claves.err.constData();
    QStringList vistas;
    // index_dump prints each key followed by a space and more text. Cutting at the last space
    // keeps the key alone. Keys join the id and the date, and sort as text, so "10…" and "11…"
    // come before "120…". No blank key is left, since April took the deleted record.
    for (const QByteArray& l : claves.out.split('\n'))
        if (!l.trimmed().isEmpty()) vistas << QString::fromLatin1(l.left(l.lastIndexOf(' ')));
    EXPECT_EQ(vistas, (QStringList{"1020240401", "1120240301", "120240101", "120240201", "120240301", "120240401",
                                   "120240501"}));
    // Found again through the tags, by index.
    QStringList uno;
    // Through the tags, valoresDe returns index 1's five months in date order.
    for (const inflation::ValorIndice& v : inflation::valoresDe(folder.path(), 1))
        uno << v.fecha.toString("MM") + "=" + inflation::textoValor(v.valor);
    EXPECT_EQ(uno, (QStringList{"01=100.000000", "02=101.700000", "03=103.250000", "04=105.000000",
                                "05=107.123456"}));

    // The key of the settings is what goes out.
    ipc::Servicio otra = servicio(s);
    // A second run with another key sends that key instead. It rewrites the same months with the
    // same values, so the rows stay as they were.
    otra.clave = "otra-clave";
    ASSERT_TRUE(ipc::actualizar(folder.path(), otra).ok());
    EXPECT_EQ(Servidor::campos(s.pedidos().last()), QStringList{"x-api-key: otra-clave"});
    EXPECT_EQ(filas(), esperado) << "the same reply again changes nothing";
}

TEST_F(Ipc, AnyFaultInTheReplyRefusesItWholeAndWritesNothing) {
    const struct {
        const char* caso;
        QJsonObject respuesta;
        const char* motivo;  // part of the message the user gets
    } casos[] = {
        {"an object, not an array", respuesta(200, R"({"date": "20240301", "value": "1"})"), "No es una lista"},
        {"an error page", respuesta(500, "<html>Internal error</html>"), "No es una lista"},
        {"an empty list", respuesta(200, "[]"), "no trajo ningún valor"},
        {"JSON cut short", respuesta(200, R"([{"date": "20240201", "value": "101.7"}, {"date": "2024)"),
         "No es una lista"},
        {"the connection closed before the reply", prueba::corte(), "No se pudo conectar. "},
        {"an element that is no object", respuesta(200, R"([{"date": "20240201", "value": "1"}, "20240301"])"),
         "Elemento 2: no es un objeto"},
        {"seven digits", respuesta(200, R"([{"date": "2024031", "value": "1"}])"), "Elemento 1: la fecha"},
        {"a date with dashes", respuesta(200, R"([{"date": "2024-03-01", "value": "1"}])"), "la fecha"},
        {"no such day", respuesta(200, R"([{"date": "20240230", "value": "1"}])"), "la fecha"},
        {"a date as a number", respuesta(200, R"([{"date": 20240301, "value": "1"}])"), "la fecha"},
        {"no date", respuesta(200, R"([{"value": "1"}])"), "la fecha"},
        {"a bad month after a good one",
         respuesta(200, R"([{"date": "20240201", "value": "200"}, {"date": "20241301", "value": "1"}])"),
         "Elemento 2: la fecha"},
        {"text that is no number", respuesta(200, R"([{"date": "20240301", "value": "abc"}])"), "el valor"},
        {"a number with a comma", respuesta(200, R"([{"date": "20240301", "value": "103,5"}])"), "el valor"},
        {"an exponent", respuesta(200, R"([{"date": "20240301", "value": "1e3"}])"), "el valor"},
        {"a JSON number", respuesta(200, R"([{"date": "20240301", "value": 103.5}])"), "el valor"},
        {"an empty value", respuesta(200, R"([{"date": "20240301", "value": ""}])"), "el valor"},
        {"zero", respuesta(200, R"([{"date": "20240301", "value": "0.000"}])"), "el valor"},
        {"negative", respuesta(200, R"([{"date": "20240301", "value": "-1.5"}])"), "el valor"},
        {"more decimals than the field", respuesta(200, R"([{"date": "20240301", "value": "1.0000001"}])"),
         "el valor"},
        {"wider than the field", respuesta(200, R"([{"date": "20240301", "value": "100000000000"}])"), "el valor"},
    };
    // One route answers the calls in order, one reply per call, each case taking the next.
    QJsonArray respuestas;
    for (const auto& c : casos) respuestas << c.respuesta;
    Servidor s;
    ASSERT_TRUE(s.iniciar({ruta("GET", ipc::kRuta, respuestas)}));
    for (const auto& c : casos) {
        const Resultado r = ipc::actualizar(folder.path(), servicio(s));
        EXPECT_FALSE(r.ok()) << c.caso;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.motivo))) << c.caso << ": " << r.error.toStdString();
        // This includes the case whose first element is good. Nothing from a reply is stored
        // unless every element passes.
        EXPECT_EQ(bytes(), bytesAntes) << c.caso;
    }
    // Every case reached the server, the closed connection among them, so each refusal came from
    // the reply and not from the request.
    EXPECT_EQ(s.pedidos().size(), int(std::size(casos)));
}

TEST_F(Ipc, NothingGoesOutWithoutATrustedHttpsAddress) {
    Servidor s;
    ASSERT_TRUE(s.iniciar({ruta("GET", ipc::kRuta, {respuesta(200, kRespuesta)})}));
    const struct {
        const char* caso;
        QString direccion;
        bool confiable;
        const char* motivo;
        bool llega;  // whether the request reaches the server
    } casos[] = {
        {"no address", "", true, "No está configurada la dirección", false},
        {"blanks", "   ", true, "No está configurada la dirección", false},
        {"plain http", QString("http://localhost:%1").arg(s.puerto()), true, "no es una dirección https", false},
        {"no host", "https://", true, "no es una dirección https", false},
        {"a certificate nobody vouches for", s.url(), false, "No se pudo conectar. No se pudo establecer la "
                                                            "conexión segura", false},
    };
    for (const auto& c : casos) {
        ipc::Servicio v = servicio(s);
        v.direccion = c.direccion;
        // With no authorities the local certificate is not accepted, so the handshake fails.
        if (!c.confiable) v.autoridades.clear();
        int llamadas = 0;
        // The fourth argument replaces the fetch. This one counts calls and forwards to JF_GET
        // with the same authorities. Only the last case reaches it; the address checks refuse the
        // other four before any call.
        const Resultado r = ipc::actualizar(folder.path(), v, [&](const QString& d, QString& e, const http::HeaderFields& f) {
            ++llamadas;
            return http::JF_GET(d, e, f, v.autoridades);
        });
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.motivo)))
            << c.caso << ": " << r.error.toStdString();
        EXPECT_EQ(llamadas, c.confiable ? 0 : 1) << c.caso;
        EXPECT_EQ(bytes(), bytesAntes) << c.caso;
    }
    // The server logs no request, not even from the case that got through to the handshake.
    EXPECT_TRUE(s.pedidos().isEmpty());
}

TEST_F(Ipc, AKilledWriterLeavesEachValueWhollyThereOrAbsent) {
    const QString respuestaArchivo = folder.file("respuesta.json");
    // The reply is written to a file, which the child program reads as if it were the download's
    // reply.
    testsupport::writeFile(respuestaArchivo, kRespuesta);
    QStringList despues = kDespues;
    despues.sort();
    int cortes = 0;
    // The writer is killed at its n-th write in a fresh copy of the folder. The first n at which
    // it is not killed must give the full result and ends the loop.
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(folder.path(), dir.path()));
        const testsupport::KilledRun k = testsupport::runKilledAt(IPC_CHILD, {dir.path(), respuestaArchivo}, n);
        const QString tabla = QDir(dir.path()).filePath("inditem");
        // The next workstation's open completes or drops an interrupted change.
        {
            // Opening the table and seeking on its idfecha tag runs what the next workstation
            // would run. That step completes or drops the interrupted change before the rows are
            // read.
            dbserver t(tabla);
            t.setOrder("idfecha");
            t.seek(QString("1"));
        }
        QStringList ahora = testsupport::dbfread::rows(tabla + ".dbf", kCampos);
        ahora.sort();
        const testsupport::RunResult check = testsupport::run(NUMEROVA_DB, {"check", tabla + ".dbf"});
        EXPECT_EQ(check.exitCode, 0) << "cut at " << n << ": " << check.err.constData();
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.out.constData();
            EXPECT_EQ(ahora, despues);
            break;
        }
        ++cortes;
        // Every record is one of before or after: no value half written, no
        // record without its id, nothing else touched.
        for (const QString& fila : ahora)
            EXPECT_TRUE(antes.contains(fila) || despues.contains(fila)) << "cut at " << n << ": " << fila.toStdString();
        // Other indices untouched; each month of index 1 there once, January to March always.
        QStringList meses;
        for (const QString& fila : ahora)
            if (fila.startsWith("ID=1|")) meses << fila.section('|', 1, 1);
        // Records of index 1 may change, and id 0 is left out. Every other original row must
        // survive each cut.
        for (const QString& fila : antes) {
            if (!fila.startsWith("ID=1|") && !fila.startsWith("ID=0|")) {
                EXPECT_TRUE(ahora.contains(fila)) << "cut at " << n << ": lost " << fila.toStdString();
            }
        }
        // removeDuplicates returns how many rows it dropped, so 0 means no month of index 1
        // appears twice.
        EXPECT_EQ(meses.removeDuplicates(), 0) << "cut at " << n;
        for (const char* mes : {"FECHA=2024-01-01", "FECHA=2024-02-01", "FECHA=2024-03-01"})
            EXPECT_TRUE(meses.contains(mes)) << "cut at " << n << ": " << mes;
        if (HasFailure()) break;
    }
    // More than three cut points show that the writer makes several separate writes.
    EXPECT_GT(cortes, 3);
}

}  // namespace
