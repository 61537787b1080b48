/*
 * Implements the range-assignment dialog: the two code fields start at the chart's first and last
 * postable accounts, a search action beside each field fills it from the account picker, and the
 * apply button hands the range and the chosen index to accounts::Chart.
 */
#include "dialogAjustarCuentas.h"

#include "anchos.h"
#include "chart.h"
#include "selectores.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QLineEdit>

namespace {

// The range's changes need no mask: no code is chosen or checked against it.
accounts::Chart planDe(const QString& carpeta) { return accounts::Chart(carpeta, QString()); }

}  // namespace

DialogAjustarCuentas::DialogAjustarCuentas(const QString& programa, const QString& carpetaAnio, QWidget* parent)
    : programa_(programa), carpeta_(carpetaAnio) {
    init(parent);
}

// The generated widgets must exist before completarLines and the actions reach the fields.
void DialogAjustarCuentas::init(QWidget* parent) {
    ui_dialogAjustarCuentas::init(parent);
    Dataman::init(Dialog);
    completarLines();
    line_cta_hasta->setFocus();
    const QIcon lupa(QStringLiteral(":/logo/search.png"));
    actionDesde = line_cta_desde->addAction(lupa, QLineEdit::TrailingPosition);
    actionHasta = line_cta_hasta->addAction(lupa, QLineEdit::TrailingPosition);
    oWiring_.connect(actionDesde, "triggered()", [this] { buscarCuentas(line_cta_desde); });
    oWiring_.connect(actionHasta, "triggered()", [this] { buscarCuentas(line_cta_hasta); });
    oWiring_.connect(btn_aplicar_indice, "clicked()", [this] { ajustarCuentas(); });
    // "Ninguno" carries no data, so it reads as index 0 when applied.
    combo_indices->addItem(QStringLiteral("Ninguno"));
    for (const accounts::IndicePrecios& i : accounts::indicesPorId(programa_))
        combo_indices->addItem(i.nombre, QString::number(i.id));
    // The first index; with none defined the combo starts without a choice.
    combo_indices->setCurrentIndex(combo_indices->count() > 1 ? 1 : -1);
    // An index's name, up to twenty characters, shows whole once chosen.
    anchos::asegurar(combo_indices, anchos::anchoCombo(combo_indices));
}

void DialogAjustarCuentas::completarLines() {
    const accounts::Chart::Extremos e = planDe(carpeta_).extremosImputables();
    line_cta_desde->setText(e.primera);
    line_cta_hasta->setText(e.ultima);
}

void DialogAjustarCuentas::buscarCuentas(QLineEdit* linea) {
    const quint32 recno = selectores::elegirCuenta(Dialog, QDir(carpeta_).filePath(QStringLiteral("planctas")));
    // A recno of 0 means the picker was closed without a choice, and the field is left as it was.
    if (recno == 0) return;
    const accounts::Cuenta c = planDe(carpeta_).cuentaEn(recno);
    // A zero recno from cuentaEn leaves the field unchanged.
    if (c.recno) linea->setText(c.codigo);
}

void DialogAjustarCuentas::ajustarCuentas() {
    // The item's data is the id as text. "Ninguno", with no data, converts to 0.
    const int indice = combo_indices->currentData().toString().toInt();
    const Resultado r = planDe(carpeta_).asignarIndice(line_cta_desde->text(), line_cta_hasta->text(), indice);
    if (!r) {
        Alerta(r.error, QStringLiteral("Error"));
        return;
    }
    // The result is 1 only after the chart accepted the assignment; a refusal keeps the dialog
    // open.
    done(1);
}
