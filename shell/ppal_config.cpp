// The settings page of the main window. What it shows, checks and saves is in
// clients/configuracion.h; here the combos are filled and read. Each combo keeps
// its account code (or entry id) in the item data, so a choice is never found
// again from the text shown.
#include "ppal.h"

#include "anchos.h"

#include <archivos.h>
#include <configuracion.h>
#include <sesion.h>

namespace {

void llenar(QComboBox* combo, const QVector<configuracion::Cuenta>& cuentas, const QString& elegida) {
    combo->clear();
    for (const configuracion::Cuenta& c : cuentas) combo->addItem(c.texto, c.codigo);
    // A stored code that is not in the list leaves the combo without a choice.
    combo->setCurrentIndex(elegida.isEmpty() ? -1 : combo->findData(elegida));
}

QString elegido(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
}

}  // namespace

void ppal::completarConfig() {
    const configuracion::Pagina p = configuracion::leer(cDefaultPath, nCurCli, nPeriodoActual);
    comboTipoPapel->clear();
    comboTipoPapel->addItems({"A4", "Carta", "Oficio"});
    comboTipoPapel->setCurrentIndex(p.tipoHoja >= 0 && p.tipoHoja < 3 ? p.tipoHoja : 0);
    lblUltimaCopia->setText(p.textoUltimaCopia());
    llenar(comboPatriDesde, p.nivel1, p.desde);
    llenar(comboPatriHasta, p.nivel1, p.hasta);
    // The range's combos get only the room they ask for: as much as their
    // longest account's text, up to a third of the window.
    for (QComboBox* c : {comboPatriDesde, comboPatriHasta})
        c->setMinimumWidth(std::min(anchos::anchoCombo(c), MainWindow->width() / 3));
    llenar(comboCuentaResultado, p.imputables, p.resultado);
    llenar(comboCuentaAjuste, p.imputables, p.ajuste);
    comboAsientoApertura->clear();
    for (const configuracion::Asiento& a : p.asientos) comboAsientoApertura->addItem(a.texto, a.id);
    comboAsientoApertura->setCurrentIndex(
        p.idApertura > 0 ? comboAsientoApertura->findData(p.idApertura) : -1);
    config_checkPuntos->setChecked(p.sinPuntos);
}

void ppal::guardarConfig() {
    // The page is filled for the current year whenever it is shown, and only then:
    // hidden, it may hold another year's choices or none, and an opening entry left
    // out would be saved as none.
    if (!frame_config->isVisibleTo(MainWindow)) return;
    configuracion::Eleccion e;
    e.desde = elegido(comboPatriDesde);
    e.hasta = elegido(comboPatriHasta);
    e.resultado = elegido(comboCuentaResultado);
    e.ajuste = elegido(comboCuentaAjuste);
    e.idApertura = comboAsientoApertura->currentIndex() < 0
                       ? 0
                       : comboAsientoApertura->currentData().toLongLong();
    e.tipoHoja = qMax(0, comboTipoPapel->currentIndex());
    e.sinPuntos = config_checkPuntos->isChecked();

    // The chart as it is now, not as the page was filled: another workstation may
    // have added, renamed or deleted a level-1 account meanwhile, which changes
    // whether the range starts at the first account or ends at the last.
    const QVector<configuracion::Cuenta> nivel1 = configuracion::nivel1(cDefaultPath, nCurCli, nPeriodoActual);
    // A range was chosen from a chart that had level-1 accounts: none now means the
    // chart could not be read (another workstation holds it), not a wrong range.
    if (nivel1.isEmpty() && !e.desde.isEmpty()) {
        Alerta(tablaOcupada(), "Error");
        return;
    }
    // Without the client's mask no account's level-1 ancestor can be found, and
    // every check on the result and adjustment accounts would answer wrongly.
    const auto ficha = oSesion->clientes().ficha(nCurCli);
    if (!ficha) {
        Alerta(tablaOcupada(), "Error");
        return;
    }
    const QStringList errores = configuracion::validar(nivel1, e, QString::number(ficha->usx));
    for (const QString& error : errores) Alerta(error, "Error");
    if (!errores.isEmpty()) return;

    const Resultado r = configuracion::guardar(cDefaultPath, nCurCli, nPeriodoActual, e);
    if (!r.ok()) {
        Alerta(r.error, "Error");
        return;
    }
    desplegarSnackbar(configuracion::kGuardado, 282);
}
