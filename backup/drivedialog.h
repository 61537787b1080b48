// "Google Drive": the authorisation of the cloud drive and the upload of one
// backup. The first time on this computer the dialog opens the consent page in
// the browser and waits for the browser to come back to the program's listener,
// or for the user to paste the code (or the address the browser shows) and press
// "Aceptar"; later uploads run without showing it (obtenerToken without the code
// flag). The work is in drive.h.
#pragma once

#include "drive.h"
#include "escucha.h"
#include "ui_drivedialog.h"
#include "wiring.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class DriveDialog : public ui_drivedialog {
public:
    DriveDialog(const QString& programa, const QString& cFileName, bool lPrimeraVez = false,
                nube::Servicio servicio = {}, nube::TokenStore tokens = nube::TokenStore());

    nube::ClienteOAuth hJson;  // the "installed" client of client_secret.json
    bool lPrimeraVez = false;
    QString cFileName;         // full path of the archive
    QString cRealFileName;     // its file name

    // False when client_secret.json could not be read (the user was told).
    bool valido() const { return valido_; }

    bool leerJsonFile();
    // Starts the listener and opens the consent page.
    void obtenerCode();
    // lCodigo: trade the code typed or received; otherwise the stored refresh
    // token. Ok after a complete upload (the dialog then closes with 1).
    nube::Subida::Estado obtenerToken(bool lCodigo = false);

    // Opens an address in the desktop's browser; replaceable for tests.
    static std::function<bool(const QUrl&)>& abrirNavegador();

private:
    QString programa_;
    nube::Servicio servicio_;
    nube::TokenStore tokens_;
    nube::Pkce pkce_;
    std::unique_ptr<nube::Escucha> escucha_;
    QString redireccion_;     // the redirect address the consent page was given
    QString codigoRecibido_;  // from the browser's redirect, as it came
    bool valido_ = false;
    bool ocupado_ = false;
    shell::Wiring oWiring_;
};
