// The index dialog offscreen: a new index, values added, changed and deleted
// through the value dialog, its proposals, the refusals of a text that is not a
// number and of a second value for a month, and the consumer-price download
// from its button against an HTTPS stand-in of the service, a slow one included.
#include "dialogIndices.h"

#include "indices.h"
#include "messages.h"
#include "programfolder.h"
#include "servidor_prueba.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class Indices : public ::testing::Test {
protected:
    void SetUp() override {
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString& title) {
            alerts << text;
            titles << title;
        };
        hook.confirmar = [this](const QString& text, const QString&, QObject*) {
            preguntas << text;
            return true;
        };
        scoped = std::make_unique<messages::ScopedHook>(hook);
    }
    // The value dialog open now, as the user sees it.
    struct Valor {
        QDialog* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QDateEdit* fecha() const { return w->findChild<QDateEdit*>("dateEdit"); }
        QLineEdit* texto() const { return w->findChild<QLineEdit*>("lineEdit"); }
        void agregar(const QString& t) const {
            texto()->setText(t);
            w->findChild<QPushButton*>("btn_agregar")->click();
        }
    };
    // Types `textos` one after the other in the value dialog that opens next,
    // pressing its button after each; what it proposed is kept.
    void enElDialogo(const QStringList& textos) {
        QTimer::singleShot(0, [this, textos] {
            const Valor v;
            ASSERT_NE(v.w, nullptr);
            propuesta = v.fecha()->date();
            valorMostrado = v.texto()->text();
            for (const QString& t : textos) {
                v.agregar(t);
                if (!v.w->isVisible()) return;
            }
            v.w->findChild<QPushButton*>("btn_cancelar")->click();
        });
    }
    QStringList filas(const DialogIndices& d) const {
        QStringList out;
        for (int i = 0; i < d.treeItems->topLevelItemCount(); ++i)
            out << d.treeItems->topLevelItem(i)->text(0) + " " + d.treeItems->topLevelItem(i)->text(1);
        return out;
    }

    testsupport::ProgramFolder folder;
    QStringList alerts, titles, preguntas;
    std::unique_ptr<messages::ScopedHook> scoped;
    QDate propuesta;
    QString valorMostrado;
};

TEST_F(Indices, CreateAddModifyAndDeleteValues) {
    DialogIndices d(folder.path());
    d.show();
    EXPECT_EQ(d.widget()->size(), QSize(380, 300));
    EXPECT_TRUE(d.frame_items->isHidden());
    EXPECT_TRUE(d.frame_nuevo_indice->isHidden());
    const int antes = d.treeIndices->topLevelItemCount();
    d.btn_agregar_indice->click();
    EXPECT_TRUE(d.frame_indices->isHidden());
    EXPECT_FALSE(d.frame_nuevo_indice->isHidden());
    d.line_indice->setText("  Mayorista ");
    d.btn_confirmar_indice->click();
    ASSERT_EQ(d.treeIndices->topLevelItemCount(), antes + 1);
    EXPECT_TRUE(d.line_indice->text().isEmpty());
    const qint64 id = d.treeIndices->topLevelItem(antes)->text(0).toLongLong();
    EXPECT_EQ(d.treeIndices->topLevelItem(antes)->text(1), "Mayorista");
    emit d.treeIndices->itemDoubleClicked(d.treeIndices->topLevelItem(antes), 0);
    EXPECT_EQ(d.nCurrentIdItem, id);
    EXPECT_FALSE(d.frame_items->isHidden());

    // No value yet: today proposed. A slip is refused, never stored as 0.
    enElDialogo({"abc", "", "100000000000", "2,5"});
    d.btn_agregar_item->click();
    EXPECT_EQ(propuesta, QDate::currentDate());
    EXPECT_EQ(alerts.size(), 3);
    const QDate primero(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    EXPECT_EQ(filas(d), QStringList{primero.toString("dd-MM-yy") + " 2.5"});

    // The next month proposed; the same month refused.
    alerts.clear();
    QTimer::singleShot(0, [&] {
        const Valor v;
        ASSERT_NE(v.w, nullptr);
        propuesta = v.fecha()->date();
        v.fecha()->setDate(primero);
        v.agregar("3");
        v.fecha()->setDate(propuesta);
        v.agregar("105");
    });
    d.btn_agregar_item->click();
    EXPECT_EQ(propuesta, primero.addMonths(1));
    EXPECT_EQ(alerts, QStringList{"Ya existe un índice para ese mes"});
    ASSERT_EQ(d.treeItems->topLevelItemCount(), 2);
    EXPECT_EQ(d.treeItems->topLevelItem(1)->text(1), "105.");

    // Modify shows every decimal; a month's own value is no refusal.
    alerts.clear();
    enElDialogo({"106.25"});
    emit d.treeItems->itemDoubleClicked(d.treeItems->topLevelItem(1), 0);
    EXPECT_EQ(valorMostrado, "105.000000");
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(d.treeItems->topLevelItem(1)->text(1), "106.25");
    // Back to the list and on to a new index: one page at a time, the window as it was.
    d.btn_go_back->click();
    EXPECT_TRUE(d.frame_items->isHidden());
    d.btn_agregar_indice->click();
    d.btn_cancelar->click();
    EXPECT_EQ(d.widget()->size(), QSize(380, 300));
    emit d.treeIndices->itemDoubleClicked(d.treeIndices->topLevelItem(antes), 0);

    // Focus on the list makes its first row current, highlighted nowhere: no row chosen.
    QApplication::setActiveWindow(d.widget());
    d.treeItems->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(d.treeItems->currentItem(), d.treeItems->topLevelItem(0));
    d.btn_eliminar_item->click();
    EXPECT_TRUE(preguntas.isEmpty());
    d.treeItems->setCurrentItem(d.treeItems->topLevelItem(0));
    d.btn_eliminar_item->click();
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].endsWith("\nValor: 2.500000")) << preguntas[0].toStdString();
    EXPECT_EQ(d.treeItems->topLevelItemCount(), 1);
    EXPECT_EQ(inflation::valoresDe(folder.path(), id).size(), 1);
}

TEST_F(Indices, IpcButtonDownloadsAndTellsHowItWent) {
    prueba::Servidor s;
    ASSERT_TRUE(s.iniciar({prueba::ruta("GET", ipc::kRuta,
                                        {prueba::respuesta(200, R"([{"date": "20240301", "value": "1"}, {"date": "2024"}])"),
                                         prueba::respuesta(200, R"([{"date": "20240301", "value": "103.5"}])")})}));
    DialogIndices d(folder.path());
    d.servicio.direccion = s.url();
    d.servicio.autoridades = {prueba::Material::uno().certificado()};
    ASSERT_TRUE(d.btn_actualizar_ipc->isEnabled());

    const struct {
        const char* caso;
        QString direccion;
        const char* texto;  // the start of what the user is told
        const char* titulo;
    } casos[] = {
        {"no address", "", "No está configurada la dirección del servicio del IPC", "Actualizar IPC"},
        {"a bad reply", s.url(), "La respuesta del servicio del IPC no se pudo leer", "Actualizar IPC"},
        {"a good reply", s.url(), "IPC actualizado con éxito", "IPC Actualizado"},
    };
    for (const auto& c : casos) {
        alerts.clear();
        titles.clear();
        d.servicio.direccion = c.direccion;
        d.btn_actualizar_ipc->click();
        ASSERT_EQ(alerts.size(), 1) << c.caso;
        EXPECT_TRUE(alerts[0].startsWith(QString::fromUtf8(c.texto))) << c.caso << ": " << alerts[0].toStdString();
        EXPECT_EQ(titles[0], c.titulo) << c.caso;
        const QVector<inflation::ValorIndice> uno = inflation::valoresDe(folder.path(), 1);
        EXPECT_EQ(inflation::valorEn(uno, QDate(2024, 3, 1)), QString(c.caso) == "a good reply" ? 103500000 : 0)
            << c.caso;
    }
    EXPECT_EQ(s.pedidos().size(), 2);
}

// A service that answers one byte a second: the download gives up at its
// deadline and says so. Meanwhile the window keeps painting under the wait
// cursor, and a second press of the button does nothing.
TEST_F(Indices, SlowServiceEndsAtTheDeadlineWhileTheWindowPaints) {
    QJsonObject lenta = prueba::respuesta(200, R"([{"date": "20240301", "value": "103.5"}])");
    lenta["drip"] = 1.0;
    prueba::Servidor s;
    ASSERT_TRUE(s.iniciar({prueba::ruta("GET", ipc::kRuta, {lenta})}));
    DialogIndices d(folder.path());
    d.servicio.direccion = s.url();
    d.servicio.autoridades = {prueba::Material::uno().certificado()};
    d.servicio.plazoMs = 3000;
    d.show();

    struct Pinturas : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            n += e->type() == QEvent::Paint;
            return false;
        }
    } pinturas;
    d.treeIndices->viewport()->installEventFilter(&pinturas);
    int vueltas = 0, pintadas = 0;
    bool cursorDeEspera = true;
    QTimer reloj;
    reloj.setInterval(200);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        ++vueltas;
        pintadas = pinturas.n;
        cursorDeEspera = cursorDeEspera && QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        d.treeIndices->viewport()->update();
        QTest::mouseClick(d.btn_actualizar_ipc, Qt::LeftButton);
    });
    reloj.start();
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(d.btn_actualizar_ipc, Qt::LeftButton);
    const qint64 ms = t.elapsed();
    reloj.stop();

    EXPECT_GE(ms, 2500);
    EXPECT_LE(ms, 6000);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("No se pudo conectar. El servidor no respondió a tiempo")) << alerts[0].toStdString();
    EXPECT_EQ(s.pedidos().size(), 1);
    EXPECT_GE(vueltas, 8);
    EXPECT_GE(pintadas, 5);
    EXPECT_TRUE(cursorDeEspera);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(d.btn_actualizar_ipc->isEnabled());
    EXPECT_EQ(inflation::valorEn(inflation::valoresDe(folder.path(), 1), QDate(2024, 3, 1)), 0);
}

}  // namespace
