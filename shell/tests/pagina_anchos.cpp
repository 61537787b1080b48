// Fields that must show their text whole, measured in the shipped font at each
// window's first size: the room a field paints its text in (the style's contents
// rect less the text margins) against the font's advance of its text; the
// sidebar's heading, whose room the layout fixes, elided with its whole text in
// the tooltip; the ledger window's columns with their headings and texts.
#include "ppal.h"

#include "altacuenta.h"
#include "anchos.h"
#include "dialogasientos.h"
#include "ejercicio.h"
#include "mayor.h"
#include "messages.h"

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

using namespace ejercicio;

namespace {

// The pixels a line edit has for its text: where its style paints the text,
// less its text margins, the two pixels it keeps on each side and its cursor.
int sitio(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.features = QStyleOptionFrame::None;
    opt.state |= QStyle::State_Sunken;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).marginsRemoved(e->textMargins());
    return r.width() - 2 * 2 - 1;
}

void mostrar(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
}

class Anchos : public Anio {
protected:
    void SetUp() override {
        asientos();
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(cli.path()));
    }
    void TearDown() override { QDir::setCurrent(previous); }
    QString previous;
    messages::ScopedHook hook{messages::MessageHook{[](const QString&, const QString&) {},
                                                    [](const QString&, const QString&, QObject*) { return false; },
                                                    {}}};
};

// Every field of the table holds its widest text at its window's first size.
TEST_F(Anchos, EveryFieldShowsItsWholeText) {
    dialogasientos asiento(nullptr, cli.path(), cli.id(), nullptr, false, 2024);
    altacuenta alta(nullptr, "111220", QString(), cli.year(2024));
    ASSERT_NO_FATAL_FAILURE(mostrar(asiento.widget()));
    ASSERT_NO_FATAL_FAILURE(mostrar(alta.widget()));
    const struct {
        const char* campo;
        QLineEdit* e;
        QStringList textos;
    } casos[] = {
        {"entry's date", asiento.fecha->findChild<QLineEdit*>(), {"15/03/2024", "28/08/2024", "20/12/2024"}},
        {"entry's number", asiento.numero, {"999999", "888888"}},
        {"account's alias", alta.alias, {"000", "888", "444"}},
        {"account's code", alta.codigo, {"1.1.1.01.01", "8.8.8.88.88", "4.4.4.44.44"}},
    };
    for (const auto& c : casos) {
        ASSERT_TRUE(c.e) << c.campo;
        for (const QString& t : c.textos)
            EXPECT_GE(sitio(c.e), c.e->fontMetrics().horizontalAdvance(t))
                << c.campo << " '" << t.toStdString() << "' in " << c.e->width() << " px";
    }
}

// The sidebar's heading ends a long name in "…" within its room and shows it
// whole in its tooltip, again after the window is resized; a short name is whole.
TEST_F(Anchos, TheSidebarHeadingElidesALongName) {
    const QString largo = QString::fromUtf8("Agropecuaria Gómez Hermanos Sociedad Anónima");
    cli.addClient(2, "AGRO", largo, 111220, {2024});
    ppal p(false);
    p.MainWindow->resize(1000, 600);
    ASSERT_NO_FATAL_FAILURE(mostrar(p.MainWindow));
    QLabel* l = p.side_lblCliente;
    for (const QString& nombre : {largo, QString("Cliente")}) {
        p.seleccionarCliente(nombre == largo ? 2 : cli.id());
        ASSERT_EQ(p.nCurCli, nombre == largo ? 2 : cli.id());
        for (int ancho : {1000, 1366}) {
            p.MainWindow->resize(ancho, 600);
            QApplication::processEvents();
            EXPECT_EQ(l->toolTip(), nombre);
            EXPECT_EQ(anchos::completo(l), nombre);
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << ancho;
            if (nombre == largo) {
                EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
                EXPECT_TRUE(largo.startsWith(l->text().chopped(1))) << l->text().toStdString();
            } else {
                EXPECT_EQ(l->text(), nombre);
            }
        }
    }
    // The list of clients, whose rows are as wide as the sidebar: the row's
    // text (its first twenty characters) shows whole, the name in its tooltip.
    QTest::mouseClick(p.side_btnSelecCliente, Qt::LeftButton);
    QApplication::processEvents();
    QPushButton* fila = p.hBotones.value(2);
    ASSERT_TRUE(fila);
    ASSERT_TRUE(fila->isVisible());
    EXPECT_EQ(fila->text(), anchos::completo(fila));
    EXPECT_EQ(fila->toolTip(), largo);
    EXPECT_LE(fila->fontMetrics().horizontalAdvance(fila->text()), fila->contentsRect().width());
}

// The settings page's range of accounts shows the chosen first-level account
// whole, code and name, at the window's first size, when the page is filled
// again after it was first shown with shorter names.
TEST_F(Anchos, TheSettingsRangeShowsItsAccountWhole) {
    ppal p(false);
    p.MainWindow->resize(1000, 600);
    ASSERT_NO_FATAL_FAILURE(mostrar(p.MainWindow));
    p.showFrame("config");
    QApplication::processEvents();
    nombres(cli, 2024, {{"1.0.0.00.00", "ACTIVO"}, {"3.0.0.00.00", "RESULTADOS NO ASIGNADOS"}});
    p.showFrame("planCuentas");
    p.showFrame("config");
    QApplication::processEvents();
    for (QComboBox* c : {p.comboPatriDesde, p.comboPatriHasta}) {
        ASSERT_GT(c->count(), 1);
        for (int i = 0; i < c->count(); ++i) {
            c->setCurrentIndex(i);
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = false;
            opt.frame = c->hasFrame();
            const QRect campo = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            EXPECT_LE(c->fontMetrics().horizontalAdvance(c->currentText()), campo.width())
                << c->currentText().toStdString();
        }
    }
}

// The ledger window at its first size shows each column whole: its heading and
// its texts inside the column, every column inside the view.
TEST_F(Anchos, TheLedgerWindowShowsEveryColumnWhole) {
    Mayor m(kCaja, cli.id(), 2024, cli.path());
    ASSERT_NO_FATAL_FAILURE(mostrar(m.widget()));
    QTreeWidget* t = m.tree_mayor;
    QHeaderView* h = t->header();
    ASSERT_GT(t->topLevelItemCount(), 2);
    const int margen = 2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int c = 0; c < t->columnCount(); ++c) {
        const QString titulo = t->headerItem()->text(c);
        EXPECT_GE(h->sectionSize(c), h->fontMetrics().horizontalAdvance(titulo) + margen) << titulo.toStdString();
        EXPECT_LE(h->sectionViewportPosition(c) + h->sectionSize(c), t->viewport()->width()) << titulo.toStdString();
        for (int r = 0; r < t->topLevelItemCount(); ++r) {
            const QString texto = t->topLevelItem(r)->text(c);
            EXPECT_GE(h->sectionSize(c), t->fontMetrics().horizontalAdvance(texto))
                << titulo.toStdString() << " '" << texto.toStdString() << "'";
        }
    }
}

}  // namespace
