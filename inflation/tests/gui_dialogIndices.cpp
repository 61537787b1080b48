// The index dialog offscreen: a new index, values added, changed and deleted
// through the value dialog, its proposals, and the refusals of a text that is
// not a number and of a second value for a month.
#include "dialogIndices.h"

#include "indices.h"
#include "messages.h"
#include "programfolder.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class Indices : public ::testing::Test {
protected:
    void SetUp() override {
        messages::MessageHook hook;
        hook.alerta = [this](const QString& text, const QString&) { alerts << text; };
        hook.confirmar = [this](const QString& text, const QString&, QObject*) {
            preguntas << text;
            return true;
        };
        scoped = std::make_unique<messages::ScopedHook>(hook);
    }
    // Types `textos` one after the other in the value dialog that opens next,
    // pressing its button after each; what it proposed is kept.
    void enElDialogo(const QStringList& textos) {
        QTimer::singleShot(0, [this, textos] {
            auto* d = dynamic_cast<DialogNuevoItemIndice*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            propuesta = d->dateEdit->date();
            valorMostrado = d->lineEdit->text();
            for (const QString& t : textos) {
                d->lineEdit->setText(t);
                d->agregar();
                if (!d->isVisible()) return;
            }
            d->reject();
        });
    }
    QStringList filas(const DialogIndices& d) const {
        QStringList out;
        for (int i = 0; i < d.treeItems->topLevelItemCount(); ++i)
            out << d.treeItems->topLevelItem(i)->text(0) + " " + d.treeItems->topLevelItem(i)->text(1);
        return out;
    }

    testsupport::ProgramFolder folder;
    QStringList alerts, preguntas;
    std::unique_ptr<messages::ScopedHook> scoped;
    QDate propuesta;
    QString valorMostrado;
};

TEST_F(Indices, CreateAddModifyAndDeleteValues) {
    DialogIndices d(folder.path());
    const int antes = d.treeIndices->topLevelItemCount();
    d.line_indice->setText("  Mayorista ");
    d.crearIndice();
    ASSERT_EQ(d.treeIndices->topLevelItemCount(), antes + 1);
    const qint64 id = d.treeIndices->topLevelItem(antes)->text(0).toLongLong();
    EXPECT_EQ(d.treeIndices->topLevelItem(antes)->text(1), "Mayorista");
    d.mostrarItems(id);
    EXPECT_FALSE(d.frame_items->isHidden());

    // No value yet: today proposed. A slip is refused, never stored as 0.
    enElDialogo({"abc", "", "2,5"});
    d.dialogNuevoItem();
    EXPECT_EQ(propuesta, QDate::currentDate());
    EXPECT_EQ(alerts.size(), 2);
    const QDate primero(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    EXPECT_EQ(filas(d), QStringList{primero.toString("dd-MM-yy") + " 2.5"});

    // The next month proposed; the same month refused.
    alerts.clear();
    QTimer::singleShot(0, [&] {
        auto* v = dynamic_cast<DialogNuevoItemIndice*>(QApplication::activeModalWidget());
        ASSERT_NE(v, nullptr);
        propuesta = v->dateEdit->date();
        v->dateEdit->setDate(primero);
        v->lineEdit->setText("3");
        v->agregar();
        v->dateEdit->setDate(propuesta);
        v->lineEdit->setText("105");
        v->agregar();
    });
    d.dialogNuevoItem();
    EXPECT_EQ(propuesta, primero.addMonths(1));
    EXPECT_EQ(alerts, QStringList{"Ya existe un índice para ese mes"});
    ASSERT_EQ(d.treeItems->topLevelItemCount(), 2);
    EXPECT_EQ(d.treeItems->topLevelItem(1)->text(1), "105.");

    // Modify shows every decimal; a month's own value is no refusal.
    alerts.clear();
    enElDialogo({"106.25"});
    d.modificarItem(d.treeItems->topLevelItem(1));
    EXPECT_EQ(valorMostrado, "105.000000");
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(d.treeItems->topLevelItem(1)->text(1), "106.25");

    d.treeItems->setCurrentItem(d.treeItems->topLevelItem(0));
    d.eliminarItem();
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_TRUE(preguntas[0].endsWith("\nValor: 2.500000")) << preguntas[0].toStdString();
    EXPECT_EQ(d.treeItems->topLevelItemCount(), 1);
    EXPECT_EQ(inflation::valoresDe(folder.path(), id).size(), 1);
}

}  // namespace
