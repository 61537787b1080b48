// Dataman: the message boxes, button enabling and account-code arithmetic that the
// main window controller and several dialogs inherit as their second base, and
// that any code may create on its own just to show a message box.
//
// The arithmetic itself lives in accountcodes and datautil (no widgets); the
// methods here are the names the windows call, with the client's mask as text.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "accountcodes.h"
#include "messages.h"

class dbserver;
class QLineEdit;
class QPushButton;
class QWidget;

class Dataman {
public:
    Dataman() = default;
    virtual ~Dataman() = default;

    // Collects the line edits and push buttons of the host's form.
    //
    // A form class keeps one member per widget, named by its object name and
    // declared in the order the form lists its widgets; the generated set-up
    // creates the widgets in that same order, each under the container it sits in.
    // A depth-first walk of `form`'s children (children() keeps creation order)
    // therefore meets the form's members in their declaration order. Widgets
    // without an object name, or with Qt's internal "qt_" names (the line edit
    // inside a spin box, the buttons of a button box), are not members of the form
    // and are left out.
    Dataman& init(QWidget* form);

    QString buscaMadre(const QString& code, const QString& mask = QString(),
                       const QVariant& unused = QVariant(), bool complete = true) const;
    // The chart-reading methods look in the current fiscal year's planctas.
    QString cuentaMadreSuprema(const QString& mask) const;
    // A message box; without a parent it belongs to the host's window
    // (ventanaPrincipal()), as the questions do.
    Dataman& Alerta(const QString& text, const QString& title, QWidget* parent = nullptr);
    Dataman& enableButtons(bool lEnable);
    int sumaStr(const QString& mask) const;
    QString completaMascara(const QString& mask, bool dots = true) const;
    QString ponerPuntos(const QString& code, const QString& mask) const;
    QString validator(const QString& mask) const;
    QString validator2(const QString& mask) const;
    QString buscaHija(const QString& code, const QString& mask, bool sibling = false,
                      bool noChild = false) const;
    QString completaCuenta(const QString& code, const QString& mask, bool dots = true) const;
    int CuentaToUsx(const QString& code) const;
    bool isMother(const QString& code, dbserver& planctas) const;
    int mesesEnEjercicio(const QDate& start, const QDate& end) const;
    // A modal question with "Sí" and "No"; true for "Sí". Without a parent the box
    // belongs to the host's main window (ventanaPrincipal()).
    bool confirmar(const QString& text, const QString& title, QWidget* parent = nullptr);
    bool numberToBoolean(double n) const;
    int indexOfSubArray(const QVector<QVariantList>& rows, int col, const QVariant& value) const;
    QString codifica(const QString& text) const;
    // Makes an edit take at most what `field` of catalogue table `table` holds
    // (fieldlimits.h): its maximum length, and digits only for a whole number.
    static void limitarAlCampo(QLineEdit* edit, const QString& table, const QString& field);

    QList<QLineEdit*> aLineEdit;
    QList<QPushButton*> aButtons;
    QStringList acDatos;  // object names of aLineEdit, in the same order
    QString cAlias;

protected:
    // The window that owns the host's message and question boxes: the main
    // window of the main window controller, a dialog's own window; none for a
    // Dataman made only to show a box.
    virtual QWidget* ventanaPrincipal() const { return nullptr; }
};

namespace dataman {

// The real message boxes, for the program to install with messages::setHook at
// start, so that code without windows reaches the user too.
messages::MessageHook messageBoxes();

// The boxes themselves, as messageBoxes() shows them.
void showAlerta(const QString& text, const QString& title, QWidget* parent = nullptr);
bool showConfirmar(const QString& text, const QString& title, QWidget* parent);
messages::ErrorChoice showErrorBox(const QString& text, const QString& title, bool canRetry,
                                   bool canIgnore);

}  // namespace dataman
