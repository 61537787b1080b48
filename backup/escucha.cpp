/*
 * Serves the loopback redirect. iniciar stores the Aviso, listens on a free localhost port and
 * connects each new connection so that its readable data goes to atender. atender reads the
 * request line, checks the state and that a code or an error is present, and answers the browser
 * through responder with a small HTML page. On the first accepted redirect it calls the Aviso.
 * recibido_ then makes every later request get the refusal page, even one that carries the right
 * state.
 */
#include "escucha.h"

#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace nube {

namespace {

void responder(QTcpSocket* s, int codigo, const QString& mensaje) {
    const QByteArray cuerpo = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Numerova</title></head><body><p>" +
                              mensaje.toHtmlEscaped().toUtf8() + "</p></body></html>";
    // The status text covers only the two codes this file sends, 200 and 400. Content-Length is
    // the byte size of the UTF-8 body. Connection: close matches the disconnect that follows,
    // which lets the reply finish writing before the socket closes.
    s->write("HTTP/1.1 " + QByteArray::number(codigo) + (codigo == 200 ? " OK" : " Bad Request") +
             "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(cuerpo.size()) +
             "\r\nConnection: close\r\n\r\n" + cuerpo);
    s->disconnectFromHost();
}

}  // namespace

Escucha::Escucha(QString estado) : estado_(std::move(estado)) {}

bool Escucha::iniciar(Aviso aviso) {
    aviso_ = std::move(aviso);
    // The socket is parented to nothing here and is deleted through deleteLater once it
    // disconnects, so responder's disconnect also frees it.
    QObject::connect(&servidor_, &QTcpServer::newConnection, &servidor_, [this] {
        while (QTcpSocket* s = servidor_.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { atender(s); });
        }
    });
    // Port 0 lets the system pick a free port, which redireccion reads back, so redireccion means
    // something only after this returns true.
    return servidor_.listen(QHostAddress::LocalHost, 0);
}

QString Escucha::redireccion() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(servidor_.serverPort());
}

void Escucha::atender(QTcpSocket* s) {
    // Only the request line matters; a browser's whole head fits well within this.
    if (!s->canReadLine()) {
        // An incomplete request line waits for more data. Past 8192 bytes with no line end, the
        // connection is dropped with no reply.
        if (s->bytesAvailable() > 8192) s->abort();
        return;
    }
    const QList<QByteArray> partes = s->readLine(8192).trimmed().split(' ');
    // The rest of the head is read and thrown away, so it cannot start another readyRead that
    // would be taken for a new request.
    s->readAll();
    if (partes.size() != 3 || partes[0] != "GET") {
        responder(s, 400, QStringLiteral("Solicitud no válida."));
        return;
    }
    const QUrlQuery q(QUrl::fromEncoded(partes[1]).query(QUrl::FullyEncoded));
    const QString estado = q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // An empty state is refused even when estado_ is empty, so an empty expected state never
    // matches.
    if (recibido_ || estado.isEmpty() || estado != estado_) {
        responder(s, 400, QStringLiteral("Esta respuesta no corresponde a la autorización pedida por el programa."));
        return;
    }
    const QString codigo = q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const QString error = q.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (codigo.isEmpty() && error.isEmpty()) {
        responder(s, 400, QStringLiteral("Solicitud no válida."));
        return;
    }
    recibido_ = true;
    responder(s, 200, codigo.isEmpty() ? QStringLiteral("No se autorizó el acceso. Puede cerrar esta ventana.")
                                       : QStringLiteral("Autorización recibida. Puede cerrar esta ventana y volver al programa."));
    // The page is flushed before the Aviso runs, because the Aviso may take long or destroy this
    // listener.
    s->flush();
    if (aviso_) aviso_(codigo, error);
}

}  // namespace nube
