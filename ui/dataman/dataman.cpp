/*
 * Implements Dataman's widget collection, message boxes and button enabling, and passes its
 * account-code and data helpers straight to accountcodes and datautil. init walks a form once and
 * fills aLineEdit, acDatos and aButtons, which enableButtons later reads. Alerta and confirmar
 * choose a parent and then go through the installed messages hook when it has the matching
 * function, or show the dataman boxes otherwise. messageBoxes wraps those same boxes as a hook.
 */
#include "dataman.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QWidget>

#include "datautil.h"
#include "fieldlimits.h"

namespace {

// The recursion sits outside the name test, so it also enters unnamed and qt_-named objects, and
// it visits each child before its own children. A group box's contents therefore land between the
// widgets created before and after the group.
void collect(QObject* parent, Dataman& host) {
    for (QObject* child : parent->children()) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
            if (auto* edit = qobject_cast<QLineEdit*>(child)) {
                host.aLineEdit.append(edit);
                // Appended together with the edit, so acDatos[i] names aLineEdit[i]; only the
                // stored name is trimmed.
                host.acDatos.append(name.trimmed());
            } else if (auto* button = qobject_cast<QPushButton*>(child)) {
                host.aButtons.append(button);
            }
        }
        collect(child, host);
    }
}

}  // namespace

// A null form collects nothing. The lists are never cleared, so a second call appends the same
// widgets again.
Dataman& Dataman::init(QWidget* form) {
    if (form != nullptr) collect(form, *this);
    return *this;
}

// The QVariant argument is ignored.
QString Dataman::buscaMadre(const QString& code, const QString& mask, const QVariant&,
                            bool complete) const {
    return accountcodes::buscaMadre(code, mask, complete);
}

QString Dataman::cuentaMadreSuprema(const QString& mask) const {
    return accountcodes::cuentaMadreSuprema(mask);
}

// A real box is shown only when the hook has no alerta. The parent is the given widget, or else
// ventanaPrincipal(), which is null for a plain Dataman.
Dataman& Dataman::Alerta(const QString& text, const QString& title, QWidget* parent) {
    if (parent == nullptr) parent = ventanaPrincipal();
    if (messages::hook().alerta)
        messages::alerta(text, title, parent);
    else
        dataman::showAlerta(text, title, parent);
    return *this;
}

// Touches only the buttons init collected: before init, or for a button box's qt_ buttons, nothing
// changes.
Dataman& Dataman::enableButtons(bool lEnable) {
    for (QPushButton* button : qAsConst(aButtons))
        if (button != nullptr) button->setEnabled(lEnable);
    return *this;
}

int Dataman::sumaStr(const QString& mask) const { return accountcodes::sumaStr(mask); }

QString Dataman::completaMascara(const QString& mask, bool dots) const {
    return accountcodes::completaMascara(mask, dots);
}

QString Dataman::ponerPuntos(const QString& code, const QString& mask) const {
    return accountcodes::ponerPuntos(code, mask);
}

QString Dataman::validator(const QString& mask) const { return accountcodes::validator(mask); }

QString Dataman::validator2(const QString& mask) const { return accountcodes::validator2(mask); }

QString Dataman::buscaHija(const QString& code, const QString& mask, bool sibling,
                           bool noChild) const {
    return accountcodes::buscaHija(code, mask, sibling, noChild);
}

QString Dataman::completaCuenta(const QString& code, const QString& mask, bool dots) const {
    return accountcodes::completaCuenta(code, mask, dots);
}

int Dataman::CuentaToUsx(const QString& code) const { return accountcodes::CuentaToUsx(code); }

bool Dataman::isMother(const QString& code, dbserver& planctas) const {
    return accountcodes::isMother(code, planctas);
}

int Dataman::mesesEnEjercicio(const QDate& start, const QDate& end) const {
    return datautil::mesesEnEjercicio(start, end);
}

bool Dataman::confirmar(const QString& text, const QString& title, QWidget* parent) {
    if (parent == nullptr) parent = ventanaPrincipal();
    // The hook's answer is returned as is.
    if (messages::hook().confirmar) return messages::confirmar(text, title, parent);
    return dataman::showConfirmar(text, title, parent);
}

bool Dataman::numberToBoolean(double n) const { return datautil::numberToBoolean(n); }

int Dataman::indexOfSubArray(const QVector<QVariantList>& rows, int col,
                             const QVariant& value) const {
    return datautil::indexOfSubArray(rows, col, value);
}

QString Dataman::codifica(const QString& text) const { return datautil::codifica(text); }

namespace dataman {

void showAlerta(const QString& text, const QString& title, QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(text);
    box.setWindowTitle(title);
    box.exec();
}

bool showConfirmar(const QString& text, const QString& title, QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setText(text);
    box.setWindowTitle(title);
    // Custom buttons give the captions exactly Sí and No.
    QPushButton* si = box.addButton(QStringLiteral("Sí"), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    // Escape and the window's close button both count as "No".
    box.setEscapeButton(no);
    box.exec();
    // Compared by pointer, so Escape and closing the box return false.
    return box.clickedButton() == si;
}

messages::ErrorChoice showErrorBox(const QString& text, const QString& title, bool canRetry,
                                   bool canIgnore) {
    // Abort is always present and is the escape button. canRetry true and canIgnore false shows
    // Abort and Retry.
    QMessageBox::StandardButtons buttons = QMessageBox::Abort;
    if (canRetry) buttons |= QMessageBox::Retry;
    if (canIgnore) buttons |= QMessageBox::Ignore;
    QMessageBox box(QMessageBox::Critical, title, text, buttons);
    box.setEscapeButton(QMessageBox::Abort);
    switch (box.exec()) {
        case QMessageBox::Retry: return messages::ErrorChoice::Retry;
        case QMessageBox::Ignore: return messages::ErrorChoice::Ignore;
        // Abort, Escape and closing all land here.
        default: return messages::ErrorChoice::Abort;
    }
}

// A parent that is not a QWidget becomes null, and the box then has no owner.
messages::MessageHook messageBoxes() {
    messages::MessageHook h;
    h.alerta = [](const QString& text, const QString& title, QObject* parent) {
        showAlerta(text, title, qobject_cast<QWidget*>(parent));
    };
    h.confirmar = [](const QString& text, const QString& title, QObject* parent) {
        return showConfirmar(text, title, qobject_cast<QWidget*>(parent));
    };
    h.errorBox = showErrorBox;
    return h;
}

}  // namespace dataman

void Dataman::limitarAlCampo(QLineEdit* edit, const QString& table, const QString& field) {
    const fieldlimits::Limit limit = fieldlimits::limitOf(table, field);
    // Zero or less means no limit is known, and the edit is left as it was.
    if (limit.maxLength <= 0) return;
    edit->setMaxLength(limit.maxLength);
    // maxLength 6 gives the pattern \d{0,6}: up to six digits, empty included. The edit owns the
    // validator.
    if (limit.digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString("\\d{0,%1}").arg(limit.maxLength)), edit));
}
