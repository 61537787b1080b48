// Room for a field's text in the shipped font: a form's fixed width was chosen
// for another font, so a field that must show a code, a date or an amount whole
// is widened, by the font's advance of its widest content and the margins and
// frame the style puts around it, where its form gives it less. Where the layout
// fixes the room (the sidebar's heading), the text ends in "…" instead and shows
// whole in its tooltip.
#pragma once

#include <QString>

class QAbstractSpinBox;
class QComboBox;
class QFontMetrics;
class QLineEdit;
class QWidget;

namespace anchos {

// `muestra` with each digit as the font's widest digit: the widest text a field
// of that many digits (and those separators) shows.
QString digitosAnchos(const QFontMetrics& fm, const QString& muestra);

// The width `e` needs to show `texto` whole, its cursor after it included.
int anchoLinea(const QLineEdit* e, const QString& texto);
// The same for a spin box or a date field, its buttons included.
int anchoCaja(const QAbstractSpinBox* e, const QString& texto);
// The width a closed combo box needs to show its widest item whole.
int anchoCombo(const QComboBox* c);

// Gives `w` at least `ancho` pixels (its maximum too, when narrower); never
// narrows it.
void asegurar(QWidget* w, int ancho);
void asegurar(QLineEdit* e, const QString& texto);
void asegurar(QAbstractSpinBox* e, const QString& texto);

// Shows `texto` in a label or a button, ended in "…" when it does not fit the
// room its style gives the text, and whole in its tooltip (or `ayuda` there);
// elided again whenever the widget is resized. text() is the shown text; the
// whole one is completo().
void elidir(QWidget* w, const QString& texto, const QString& ayuda = QString());
QString completo(const QWidget* w);

}  // namespace anchos
