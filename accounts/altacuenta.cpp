/*
 * Adds accounts to a year's chart with a code the user types. The constructor limits the code
 * field to the mask's validator pattern and to the width of planctas CODIGO, sizes the fields, and
 * wires the three buttons. guardar builds a fresh Chart over the folder and mask on each press and
 * passes it the three fields. A refusal is shown and the dialog stays as it was; otherwise it
 * either closes with 1 or clears the fields with the next proposed code.
 */
#include "altacuenta.h"

#include "anchos.h"

#include "campos.h"
#include "chart.h"

#include <QDir>
#include <QRegularExpressionValidator>

altacuenta::altacuenta(QWidget* parent, const QString& cUsx, const QString& cCodigo, const QString& cCarpeta)
    : cUsx_(cUsx), cCarpeta_(cCarpeta.isEmpty() ? QDir::currentPath() : cCarpeta) {
    ui_altacuenta::init(parent);
    Dataman::init(Dialog);
    codigo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QRegularExpression::anchoredPattern(validator(cUsx_))), codigo));
    limitarAlCampo(codigo, "planctas", campos::planctas::CODIGO);
    descripcion->setMaxLength(accounts::kDetalleMax);
    alias->setInputMask(QStringLiteral("999"));
    alias->setText(QStringLiteral("000"));
    // The widest code the mask gives ("0.0.0.00.00" for 111220) and three digits.
    QStringList niveles;
    for (const QChar d : cUsx_)
        if (d.digitValue() > 0) niveles << QString(d.digitValue(), QLatin1Char('0'));
    anchos::asegurar(codigo, anchos::digitosAnchos(codigo->fontMetrics(), niveles.join(QLatin1Char('.'))));
    anchos::asegurar(alias, anchos::digitosAnchos(alias->fontMetrics(), QStringLiteral("000")));
    // A code of one character or none is not put in the field, and focus stays where init left it.
    if (cCodigo.size() > 1) {
        codigo->setText(cCodigo);
        descripcion->setFocus();
    }
    oWiring_.connect(btnguardar, "clicked()", [this] { guardar(false); });
    oWiring_.connect(btnseguir, "clicked()", [this] { guardar(true); });
    oWiring_.connect(btncancelar, "clicked()", [this] { done(0); });
}

QString altacuenta::validator(const QString& cUsx) const { return Dataman::validator(cUsx); }

void altacuenta::guardar(bool lSeguir) {
    accounts::Chart chart(cCarpeta_, cUsx_);
    const accounts::Cambio r =
        chart.alta(codigo->text(), descripcion->text().trimmed(), alias->text().trimmed().toInt());
    if (!r) {
        Alerta(r.error, QStringLiteral("Error"));
        return;
    }
    if (!lSeguir) {
        done(1);
        return;
    }
    // The proposal starts from r.codigo, the code as Chart completed it to the mask. When that
    // level is full it is empty, and so is the field.
    codigo->setText(chart.siguienteCodigo(r.codigo, checkBox->isChecked()));
    descripcion->clear();
    // Left empty here, not reset to "000" as at construction.
    alias->setText(QString());
    descripcion->setFocus();
}
