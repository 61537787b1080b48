// The redirect listener of the loopback authorisation: a server on 127.0.0.1 on a
// free port that waits for the browser to be sent back with the code. It takes
// only a redirect that carries the expected state; anything else gets a refusal
// page and the listener keeps waiting. Runs on the event loop of its thread.
#pragma once

#include <QString>
#include <QTcpServer>
#include <functional>

namespace nube {

class Escucha {
public:
    // Called once, with the code, or with the service's error ("access_denied")
    // when the user refused.
    using Aviso = std::function<void(const QString& codigo, const QString& error)>;

    explicit Escucha(QString estado);
    bool iniciar(Aviso aviso);
    // "http://127.0.0.1:<port>"
    QString redireccion() const;

private:
    void atender(class QTcpSocket* socket);

    QString estado_;
    Aviso aviso_;
    QTcpServer servidor_;
    bool recibido_ = false;
};

}  // namespace nube
