// The HTTPS stand-in of the services (https_stub.py) for the tests: a
// certificate for "localhost" made once per test program, the routes given as
// JSON, and the requests it received, in order.
#pragma once

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QThread>

namespace prueba {

// True only when the file opens and every byte is written; a short write gives false.
inline bool escribirArchivo(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs openssl to its end; true on exit code 0.
inline bool openssl(const QStringList& args) {
    QProcess p;
    p.start("openssl", args);
    // False on a 30 second timeout, a crash or a nonzero exit code.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Keys and the certificate, made once for the whole test program.
class Material {
public:
    // A function-local static: openssl runs once, on the first call, and every later Servidor
    // reuses the same key and certificate.
    static Material& uno() {
        static Material m;
        return m;
    }
    QString ruta(const QString& nombre) const { return dir_.filePath(nombre); }
    QSslCertificate certificado() const { return QSslCertificate(testsupport::readFile(ruta("localhost.pem"))); }
    // Stays false when openssl failed; iniciar checks it before starting the stub.
    bool ok = false;

private:
    // A self-signed P-256 certificate with no passphrase on the key, valid two days, whose
    // subjectAltName lets a client's hostname check for localhost pass. ruta() already works here
    // because dir_ is built before the constructor body runs.
    Material() {
        ok = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", ruta("localhost.key"), "-out", ruta("localhost.pem"), "-days", "2", "-subj",
                      "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    }
    QTemporaryDir dir_;
};

class Servidor {
public:
    // Kills and reaps a stub that is still running, so it does not outlive the test.
    ~Servidor() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }

    bool iniciar(const QJsonArray& rutas) {
        const Material& m = Material::uno();
        if (!m.ok || !escribirArchivo(dir_.filePath("routes.json"), QJsonDocument(rutas).toJson())) return false;
        // waitForOutput polls this file for the line the stub prints with its port.
        p_.setStandardOutputFile(dir_.filePath("out.txt"));
        p_.setStandardErrorFile(dir_.filePath("err.txt"));
        p_.start("/usr/bin/python3", {HTTPS_STUB, "--cert", m.ruta("localhost.pem"), "--key", m.ruta("localhost.key"),
                                      "--routes", dir_.filePath("routes.json"), "--log", dir_.filePath("log.jsonl")});
        // An empty capture, when the stub exits or the wait times out, gives toInt 0, so iniciar
        // returns false.
        port_ = testsupport::waitForOutput(p_, dir_.filePath("out.txt"), QRegularExpression("PORT (\\d+)")).toInt();
        return port_ > 0;
    }

    QString url(const QString& ruta = {}) const { return QString("https://localhost:%1%2").arg(port_).arg(ruta); }
    int puerto() const { return port_; }

    // One JSON object per nonblank line of the stub's log, in the order received; an empty list
    // while nothing has arrived.
    QVector<QJsonObject> pedidos() const {
        QVector<QJsonObject> out;
        for (const QByteArray& linea : testsupport::readFile(dir_.filePath("log.jsonl")).split('\n'))
            if (!linea.trimmed().isEmpty()) out << QJsonDocument::fromJson(linea).object();
        return out;
    }

    static QByteArray cuerpo(const QJsonObject& pedido) {
        // The log holds the body as hex text; this turns it back into the raw bytes.
        return QByteArray::fromHex(pedido["body"].toString().toLatin1());
    }
    // The header lines of a request after the client's fixed three, "Name: value".
    static QStringList campos(const QJsonObject& pedido) {
        QStringList out;
        for (const auto& h : pedido["headers"].toArray())
            out << h.toArray()[0].toString() + ": " + h.toArray()[1].toString();
        // Each header is a [name, value] pair; with three or fewer, the result is empty.
        return out.mid(3);
    }

private:
    QTemporaryDir dir_;
    QProcess p_;
    int port_ = 0;
};

inline QJsonObject ruta(const QString& metodo, const QString& camino, const QJsonArray& respuestas,
                        bool prefijo = false) {
    // prefijo switches the key from "path" to "prefix", so the stub can tell the two kinds of
    // match apart.
    return {{"method", metodo}, {prefijo ? "prefix" : "path", camino}, {"replies", respuestas}};
}

inline QJsonObject respuesta(int estado, const QByteArray& cuerpo = {}, const QJsonArray& campos = {}) {
    return {{"status", estado}, {"body", QString::fromUtf8(cuerpo)}, {"headers", campos}};
}

// An entry carrying only cut, placed in a route's replies list like those made by respuesta.
inline QJsonObject corte() { return {{"cut", true}}; }

}  // namespace prueba
