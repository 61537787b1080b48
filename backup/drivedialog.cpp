#include "drivedialog.h"

#include "messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>

namespace {

const QString kError = QStringLiteral("Error");

// The pointer waits while the network does.
struct Espera {
    Espera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Espera() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

std::function<bool(const QUrl&)>& DriveDialog::abrirNavegador() {
    static std::function<bool(const QUrl&)> abrir = [](const QUrl& u) { return QDesktopServices::openUrl(u); };
    return abrir;
}

DriveDialog::DriveDialog(const QString& programa, const QString& cFileName_, bool lPrimeraVez_,
                         nube::Servicio servicio, nube::TokenStore tokens)
    : lPrimeraVez(lPrimeraVez_),
      cFileName(cFileName_),
      programa_(QDir(programa).absolutePath()),
      servicio_(std::move(servicio)),
      tokens_(std::move(tokens)) {
    ui_drivedialog::init(nullptr);
    oWiring_.connect(btnAceptar, "clicked()", [this] { obtenerToken(true); });
    cRealFileName = cFileName.mid(cFileName.lastIndexOf(QLatin1Char('/')) + 1);
    valido_ = leerJsonFile();
    if (valido_ && lPrimeraVez) obtenerCode();
}

bool DriveDialog::leerJsonFile() {
    const QString error = nube::leerCliente(programa_, hJson);
    if (!error.isEmpty()) messages::alerta(error, kError);
    return error.isEmpty();
}

void DriveDialog::obtenerCode() {
    pkce_ = nube::Pkce::nuevo();
    escucha_ = std::make_unique<nube::Escucha>(pkce_.estado);
    const bool escuchando = escucha_->iniciar([this](const QString& codigo, const QString& error) {
        if (!error.isEmpty()) {
            messages::alerta(QStringLiteral("Google no autorizó el acceso (%1).").arg(error), kError);
            return;
        }
        codigoRecibido_ = codigo;
        lineCode->setText(codigo);
        obtenerToken(true);
    });
    // Without a listener the user can still paste the code the browser shows.
    redireccion_ = escuchando ? escucha_->redireccion() : QStringLiteral("http://127.0.0.1");
    const QUrl consentimiento = nube::direccionConsentimiento(servicio_, hJson, pkce_, redireccion_);
    if (!nube::consentimientoSeguro(servicio_, consentimiento) || !abrirNavegador()(consentimiento))
        messages::alerta(QStringLiteral("No se pudo abrir el navegador. Abra esta dirección para autorizar el "
                                        "programa y pegue aquí el código:\n%1")
                             .arg(consentimiento.toString(QUrl::FullyEncoded)),
                         QStringLiteral("Google Drive"));
}

nube::Subida::Estado DriveDialog::obtenerToken(bool lCodigo) {
    using Estado = nube::Subida::Estado;
    if (!valido_ || ocupado_) return Estado::Falla;
    ocupado_ = true;
    Espera espera;
    // The requests run on threads of their own while this one keeps the window
    // painted. The window is disabled meanwhile, so nothing in it can be pressed
    // a second time; input held back is let through while it is still disabled,
    // and goes nowhere.
    widget()->setEnabled(false);
    nube::Subida subida(programa_, cFileName, servicio_, tokens_);
    Estado e;
    if (lCodigo) {
        const QString codigo = !codigoRecibido_.isEmpty() && lineCode->text() == codigoRecibido_
                                   ? codigoRecibido_
                                   : nube::codigoPegado(lineCode->text(), pkce_.estado);
        e = subida.canjearCodigo(hJson, codigo, redireccion_, pkce_.verificador);
        // The backup folder is made once, with the first authorisation; a failure
        // is told and the upload goes on.
        if (e == Estado::Ok && !subida.crearCarpetaMadre()) messages::alerta(subida.error(), kError);
    } else {
        e = subida.refrescar(hJson);
    }
    if (e == Estado::Ok && !subida.subirYMover()) e = Estado::Falla;
    QCoreApplication::processEvents();
    widget()->setEnabled(true);
    ocupado_ = false;
    if (e == Estado::Ok) {
        done(1);
        return e;
    }
    if (!subida.error().isEmpty()) messages::alerta(subida.error(), kError);
    return e;
}
