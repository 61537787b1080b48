#include "anchos.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>

namespace anchos {

namespace {

// QLineEdit's own room around its text: two pixels each side, one for the cursor.
constexpr int kMargenLinea = 2 * 2 + 1;

const char* const kCompleto = "numerovaTextoCompleto";
const char* const kElision = "numerovaElision";

// Elides its label's text again when the label's room changes.
class Elision : public QObject {
public:
    explicit Elision(QLabel* l) : QObject(l) {
        setObjectName(QLatin1String(kElision));
        l->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            aplicar(static_cast<QLabel*>(o));
        return false;
    }
    static void aplicar(QLabel* l) {
        const QString texto = completo(l);
        const int sitio = l->contentsRect().width() - 2 * l->margin() - qMax(0, l->indent());
        const QString visto = l->fontMetrics().elidedText(texto, Qt::ElideRight, qMax(0, sitio));
        if (l->text() != visto) l->setText(visto);
    }
};

}  // namespace

QString digitosAnchos(const QFontMetrics& fm, const QString& muestra) {
    QChar ancho = QLatin1Char('0');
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
    const int w = e->fontMetrics().horizontalAdvance(texto) + kMargenLinea + t.left() + t.right() + c.left() + c.right();
    return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, e->sizeHint().height()), e).width();
}

int anchoCaja(const QAbstractSpinBox* e, const QString& texto) {
    QStyleOptionSpinBox opt;
    opt.initFrom(e);
    opt.buttonSymbols = e->buttonSymbols();
    opt.frame = e->hasFrame();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (e->buttonSymbols() != QAbstractSpinBox::NoButtons)
        opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const int w = e->fontMetrics().horizontalAdvance(texto) + kMargenLinea;
    return e->style()->sizeFromContents(QStyle::CT_SpinBox, &opt, QSize(w, e->sizeHint().height()), e).width();
}

void asegurar(QWidget* w, int ancho) {
    if (w->maximumWidth() < ancho) w->setMaximumWidth(ancho);
    if (w->minimumWidth() < ancho) w->setMinimumWidth(ancho);
}

void asegurar(QLineEdit* e, const QString& texto) { asegurar(e, anchoLinea(e, texto)); }
void asegurar(QAbstractSpinBox* e, const QString& texto) { asegurar(e, anchoCaja(e, texto)); }

void elidir(QLabel* l, const QString& texto) {
    l->setProperty(kCompleto, texto);
    l->setToolTip(texto);
    if (!l->findChild<QObject*>(QLatin1String(kElision), Qt::FindDirectChildrenOnly)) new Elision(l);
    Elision::aplicar(l);
}

QString completo(const QLabel* l) {
    const QVariant v = l->property(kCompleto);
    return v.isValid() ? v.toString() : l->text();
}

}  // namespace anchos
