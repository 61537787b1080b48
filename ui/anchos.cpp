/*
 * Measures the widths fields need in the current font and style, and shortens label and button
 * texts to the room they have. Each measuring function adds the font's advance of a text to the
 * margins around it, then lets the style add its frame and buttons through sizeFromContents.
 * asegurar raises a widget's bounds to such a width. elidir stores the whole text in a dynamic
 * property and attaches one Elision child per widget, which rebuilds the shown text from that
 * property.
 */
#include "anchos.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>

namespace anchos {

namespace {

// QLineEdit's own room around its text: two pixels each side, one for the cursor.
constexpr int kMargenLinea = 2 * 2 + 1;

// The property name holding the whole text, and the object name by which elidir finds a widget's
// existing Elision.
const char* const kCompleto = "numerovaTextoCompleto";
const char* const kElision = "numerovaElision";

// The pixels a label or a button has for its text.
int sitio(QWidget* w) {
    // A label loses its margin on both sides and any positive indent (a negative indent counts as
    // none). A button loses its icon plus 4 pixels of spacing. Other widgets keep their contents
    // width.
    if (auto* l = qobject_cast<QLabel*>(w)) return l->contentsRect().width() - 2 * l->margin() - qMax(0, l->indent());
    auto* b = qobject_cast<QPushButton*>(w);
    if (!b) return w->contentsRect().width();
    // The option is filled as the button paints with, so the style returns the contents rect the
    // text really gets.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.features = b->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    int ancho = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    if (!b->icon().isNull()) ancho -= b->iconSize().width() + 4;
    return ancho;
}

// Elides its widget's text again when the widget's room changes.
class Elision : public QObject {
public:
    // Parented to the widget, so it is deleted with it.
    explicit Elision(QWidget* w) : QObject(w) {
        setObjectName(QLatin1String(kElision));
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            aplicar(static_cast<QWidget*>(o));
        // Returning false lets the widget still handle the event itself.
        return false;
    }
    static void aplicar(QWidget* w) {
        // Negative room is clamped to 0. Widgets that are neither labels nor buttons are left
        // unchanged.
        const QString visto = w->fontMetrics().elidedText(completo(w), Qt::ElideRight, qMax(0, sitio(w)));
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text() != visto) l->setText(visto);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text() != visto) b->setText(visto);
        }
    }
};

}  // namespace

QString digitosAnchos(const QFontMetrics& fm, const QString& muestra) {
    QChar ancho = QLatin1Char('0');
    // The strict comparison keeps the earlier digit on ties. If '8' is widest, "12/31" becomes
    // "88/88"; non-digits stay as they are.
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(ancho)) ancho = QLatin1Char(c);
    QString r = muestra;
    for (QChar& c : r)
        if (c.isDigit()) c = ancho;
    return r;
}

int anchoLinea(const QLineEdit* e, const QString& texto) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (e->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    const QMargins t = e->textMargins(), c = e->contentsMargins();
    // For example, a 60-pixel text with no text or contents margins gives 65. The style then adds
    // its frame to that.
    const int w = e->fontMetrics().horizontalAdvance(texto) + kMargenLinea + t.left() + t.right() + c.left() + c.right();
    return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, e->sizeHint().height()), e).width();
}

int anchoCaja(const QAbstractSpinBox* e, const QString& texto) {
    QStyleOptionSpinBox opt;
    opt.initFrom(e);
    opt.buttonSymbols = e->buttonSymbols();
    opt.frame = e->hasFrame();
    // The arrow sub-controls are listed only when buttons are shown, so the style counts their
    // width only then.
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (e->buttonSymbols() != QAbstractSpinBox::NoButtons)
        opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const int w = e->fontMetrics().horizontalAdvance(texto) + kMargenLinea;
    return e->style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(w, e->sizeHint().height()), e).width();
}

int anchoCombo(const QComboBox* c) {
    int ancho = 0;
    // An empty combo gives 0, leaving only the style's frame and arrow.
    for (int i = 0; i < c->count(); ++i) ancho = qMax(ancho, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(ancho, c->sizeHint().height()), c).width();
}

void asegurar(QWidget* w, int ancho) {
    // Only raises, never lowers. With min 80, max 100 and ancho 120, both become 120; with max 200
    // only the minimum moves.
    if (w->maximumWidth() < ancho) w->setMaximumWidth(ancho);
    if (w->minimumWidth() < ancho) w->setMinimumWidth(ancho);
}

void asegurar(QLineEdit* e, const QString& texto) { asegurar(e, anchoLinea(e, texto)); }
void asegurar(QAbstractSpinBox* e, const QString& texto) { asegurar(e, anchoCaja(e, texto)); }

void elidir(QWidget* w, const QString& texto, const QString& ayuda) {
    w->setProperty(kCompleto, texto);
    w->setToolTip(ayuda.isEmpty() ? texto : ayuda);
    // Later calls reuse the filter found among direct children. The text is applied at once, since
    // no resize may follow.
    if (!w->findChild<QObject*>(QLatin1String(kElision), Qt::FindDirectChildrenOnly)) new Elision(w);
    Elision::aplicar(w);
}

// Empty when elidir was never called on the widget.
QString completo(const QWidget* w) { return w->property(kCompleto).toString(); }

}  // namespace anchos
