// The main-window form against the tables of the main window, the client wizard
// and the migration page: the tree of objects with their classes and texts, then
// the sizes, fonts, cursors, icons and style sheets, the state after init, and how
// the window lays out and looks when shown at 1000 x 600.
#include "ui_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHash>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Shorthand for Qt's largest widget size, the default maximum in each direction, so the size
// tables below can write {Q, Q} for "no maximum" and {Q, 50} for "any width, at most 50 high".
constexpr int Q = QWIDGETSIZE_MAX;

// ---- the expected tree ---------------------------------------------------------------
// One line an object: name, class, and for labels, buttons and check boxes the text
// in quotes. Indentation gives the container: a widget holds its layout (or, without
// a layout, the widgets placed in it), a layout its items in layout order.
const char* const ExpectedTree = R"(
MainWindow QMainWindow
  centralwidget QWidget
    horizontalLayout_2 QHBoxLayout
      sidebar QFrame
        verticalLayout_4 QVBoxLayout
          frame QFrame
            label_2 QLabel "CLIENTE"
            side_lblCliente QLabel ""
            side_btnSelecCliente QPushButton ""
          frame_clientes QFrame
            verticalLayout QVBoxLayout
              side_scrollClientes QScrollArea
                side_scrollContents QWidget
              horizontalLayout_4 QHBoxLayout
                horizontalSpacer_2 QSpacerItem
                side_btnAgregarCliente QPushButton "Agregar cliente"
                horizontalSpacer_3 QSpacerItem
          horizontalLayout_5 QHBoxLayout
            side_lblPeriodo QLabel ""
            btnPeriodo QPushButton ""
          frame_periodos QFrame
            verticalLayout_27 QVBoxLayout
              scrollPeriodos QScrollArea
                scrollPeriodosContents QWidget
              horizontalLayout_23 QHBoxLayout
                horizontalSpacer_14 QSpacerItem
                side_btnAgregarPeriodo QPushButton "Abrir nuevo ejercicio"
                horizontalSpacer_15 QSpacerItem
          btnPlan QPushButton " PLAN DE CUENTAS"
          btnAsientos QPushButton " ASIENTOS"
          btnListado QPushButton "LISTADOS"
          btnConfig QPushButton " CONFIGURACIÓN"
          btnMigrar QPushButton "MIGRAR"
          verticalSpacer QSpacerItem
          lblLogo QLabel
      btnControlSidebar QPushButton ""
      mainFrame QFrame
        horizontalLayout_43 QHBoxLayout
          frame_plandecuentas QFrame
            verticalLayout_29 QVBoxLayout
              lblPlan QLabel "Plan de cuentas"
              btnImportarPlan QPushButton "Importar plan de cuentas"
              verticalLayout_3 QVBoxLayout
                horizontalLayout QHBoxLayout
                  btnAgregar QPushButton "Agregar subcuenta"
                  btnAgregarCuentaNueva QPushButton "Agregar cuenta nueva"
                  btnMayor QPushButton "Mayor"
                  btnEliminar QPushButton ""
                  btn_indicesInflacion QPushButton "Índices de ajuste"
                  btn_ajustarcuentas QPushButton "Ajustar cuentas"
                  horizontalSpacer_18 QSpacerItem
                label_47 QLabel "*Doble click en el campo que se desea modificar"
                treePlan QTreeWidget
          frame_altacliente1 QFrame
            verticalLayout_5 QVBoxLayout
              frame_3 QFrame
                horizontalLayout_11 QHBoxLayout
                  lblAltaCliente_1 QLabel "Agregar cliente"
                  horizontalSpacer_6 QSpacerItem
              frame_2 QFrame
                horizontalLayout_3 QHBoxLayout
                  label QLabel "Razón social"
                  label_4 QLabel ">"
                  label_3 QLabel "Datos fiscales"
                  label_5 QLabel ">"
                  label_7 QLabel "Datos contables"
                  horizontalSpacer_5 QSpacerItem
              frame_camposaltacliente1 QFrame
                verticalLayout_15 QVBoxLayout
                  horizontalLayout_6 QHBoxLayout
                    verticalLayout_7 QVBoxLayout
                      label_8 QLabel "Código*"
                      altaCliente_linecodigo QLineEdit
                    verticalLayout_6 QVBoxLayout
                      label_9 QLabel "Razón social*"
                      altaCliente_linenombre QLineEdit
                  verticalLayout_8 QVBoxLayout
                    label_10 QLabel "Dirección"
                    altaCliente_linedireccion QLineEdit
                  horizontalLayout_7 QHBoxLayout
                    verticalLayout_11 QVBoxLayout
                      label_11 QLabel "Provincia"
                      altaCliente_comboProvi QComboBox
                    verticalLayout_10 QVBoxLayout
                      label_12 QLabel "Localidad"
                      altaCliente_comboLocalidad QComboBox
                    verticalLayout_9 QVBoxLayout
                      label_13 QLabel "Código postal"
                      altaCliente_linecodigopostal QLineEdit
                  horizontalLayout_10 QHBoxLayout
                    verticalLayout_13 QVBoxLayout
                      label_14 QLabel "Teléfono"
                      altaCliente_linetelefono QLineEdit
                    verticalLayout_12 QVBoxLayout
                      label_15 QLabel "Celular"
                      altaCliente_linefax QLineEdit
                  verticalLayout_14 QVBoxLayout
                    label_16 QLabel "Email"
                    altaCliente_lineemail QLineEdit
                  horizontalLayout_8 QHBoxLayout
                    altaCliente1_btnVolver QPushButton "< Volver"
                    horizontalSpacer_4 QSpacerItem
                    altaCliente1_lblObligatorio QLabel ""
                    altaCliente1_btnSiguiente QPushButton "Siguiente"
          frame_asientos QFrame
            verticalLayout_2 QVBoxLayout
              lblPlan_2 QLabel "Asientos"
              horizontalLayout_22 QHBoxLayout
                btnAgregarAsiento QPushButton ""
                btnEditarAsiento QPushButton ""
                btnEliminarAsiento QPushButton ""
                btnRefreshAsientos QPushButton ""
                btnRecalcularBalance QPushButton "Recalcular balance"
                btnAsientosTipo QPushButton "Asientos tipo"
              horizontalLayout_34 QHBoxLayout
                btnRenumerar QPushButton "Renumerar asientos"
                btnAsientosCierre QPushButton "Asientos de cierre"
                btnAsientoApertura QPushButton "Asiento de apertura"
                btn_asiento_ajuste QPushButton "Asiento Ajuste por Inflación"
              treeAsientos QTreeWidget
          frame_config QFrame
            verticalLayout_37 QVBoxLayout
              horizontalLayout_21 QHBoxLayout
                label_27 QLabel "Cuentas patrimoniales:"
                verticalLayout_32 QVBoxLayout
                  horizontalLayout_25 QHBoxLayout
                    label_36 QLabel "Desde:"
                    comboPatriDesde QComboBox
                  horizontalLayout_26 QHBoxLayout
                    label_37 QLabel "Hasta:"
                    comboPatriHasta QComboBox
              horizontalLayout_27 QHBoxLayout
                label_38 QLabel "Cuenta resultado del ejercicio:"
                comboCuentaResultado QComboBox
              horizontalLayout_41 QHBoxLayout
                label_48 QLabel "Cuenta RECPAM"
                comboCuentaAjuste QComboBox
              horizontalLayout_42 QHBoxLayout
                label_49 QLabel "Asiento de apertura"
                comboAsientoApertura QComboBox
              horizontalLayout_28 QHBoxLayout
                label_46 QLabel "Tamaño del papel: "
                comboTipoPapel QComboBox
              config_checkPuntos QCheckBox "Lista cuentas sin puntos"
              btnReorganizar QPushButton "Reorganizar"
              verticalLayout_31 QVBoxLayout
                btnCopiaDeSeguridad QPushButton "Copia de seguridad"
                lblUltimaCopia QLabel ""
              horizontalLayout_40 QHBoxLayout
                horizontalSpacer_13 QSpacerItem
                btnGuardarConfig QPushButton "Guardar"
          frame_migrar QFrame
            verticalLayout_35 QVBoxLayout
              framemigrar_notfound QFrame
                verticalLayout_34 QVBoxLayout
                  label_39 QLabel "No se ha encontrado el sistema en su PC."
              framemigrar_ubicacion QFrame
                horizontalLayout_30 QHBoxLayout
                  label_40 QLabel "Ubicación del sistema:"
                  migrar_comboUbicaciones QComboBox
                  migrar_checkOtro QCheckBox "Otro"
              horizontalLayout_33 QHBoxLayout
                label_42 QLabel "Ubicación del sistema:"
                migrar_lineOtro QLineEdit
                migrar_btnExplorar QPushButton "Examinar"
              framemigrar_combos QFrame
                verticalLayout_33 QVBoxLayout
                  horizontalLayout_31 QHBoxLayout
                    label_41 QLabel "Empresa: "
                    migrar_comboClientes QComboBox
                  horizontalLayout_32 QHBoxLayout
                    horizontalSpacer_19 QSpacerItem
                    framemigrar_check QFrame
              migrar_btnmigrar QPushButton "Importar"
          frame_altacliente2 QFrame
            verticalLayout_16 QVBoxLayout
              frame_4 QFrame
                horizontalLayout_12 QHBoxLayout
                  lblAltaCliente_2 QLabel "Agregar cliente"
                  horizontalSpacer_7 QSpacerItem
              frame_5 QFrame
                horizontalLayout_9 QHBoxLayout
                  label_18 QLabel "Razón social"
                  label_19 QLabel ">"
                  label_20 QLabel "Datos fiscales"
                  label_21 QLabel ">"
                  label_22 QLabel "Datos contables"
                  horizontalSpacer_8 QSpacerItem
              frame_camposaltacliente1_2 QFrame
                verticalLayout_17 QVBoxLayout
                  horizontalLayout_13 QHBoxLayout
                    verticalLayout_18 QVBoxLayout
                      label_23 QLabel "Condición de IVA"
                      altaCliente_combocondiva QComboBox
                    verticalLayout_19 QVBoxLayout
                      label_24 QLabel "CUIT*"
                      altaCliente_linecuit QLineEdit
                  horizontalLayout_14 QHBoxLayout
                    verticalLayout_20 QVBoxLayout
                      label_25 QLabel "Fecha de incio de actividades"
                      altaCliente_linefechaact QDateEdit
                    verticalLayout_21 QVBoxLayout
                      label_26 QLabel "Número de ingresos brutos"
                      altaCliente_lineingbrutos QLineEdit
                  horizontalLayout_15 QHBoxLayout
                    altaCliente2_btnVolver QPushButton "< Volver a Razón Social"
                    horizontalSpacer QSpacerItem
                    altaCliente2_lblObligatorio QLabel ""
                    altaCliente2_btnSiguiente QPushButton "Siguiente"
          frame_altacliente3 QFrame
            verticalLayout_22 QVBoxLayout
              frame_6 QFrame
                horizontalLayout_16 QHBoxLayout
                  lblAltaCliente_3 QLabel "Agregar cliente"
                  horizontalSpacer_10 QSpacerItem
              frame_7 QFrame
                horizontalLayout_17 QHBoxLayout
                  label_28 QLabel "Razón social"
                  label_29 QLabel ">"
                  label_30 QLabel "Datos fiscales"
                  label_31 QLabel ">"
                  label_32 QLabel "Datos contables"
                  horizontalSpacer_11 QSpacerItem
              frame_camposaltacliente1_3 QFrame
                verticalLayout_23 QVBoxLayout
                  horizontalLayout_18 QHBoxLayout
                    verticalLayout_24 QVBoxLayout
                      label_33 QLabel "Fecha de inicio de ejercicio"
                      altaCliente_linefechaini QDateEdit
                    verticalLayout_25 QVBoxLayout
                      label_34 QLabel "Fecha de fin de ejercicio"
                      altaCliente_linefechafin QDateEdit
                  horizontalLayout_19 QHBoxLayout
                    verticalLayout_26 QVBoxLayout
                      label_35 QLabel "Ingrese una cuenta cualquiera con la estructura deseada, por ejemplo, 1.1.1.01.00"
                      altaCliente_linemascara QLineEdit
                  horizontalLayout_20 QHBoxLayout
                    altaCliente3_btnVolver QPushButton "< Volver a Datos Fiscales"
                    horizontalSpacer_12 QSpacerItem
                    altaCliente3_lblObligatorio QLabel ""
                    altaCliente3_btnSiguiente QPushButton "Guardar"
          frame_listados QFrame
            verticalLayout_28 QVBoxLayout
              horizontalLayout_24 QHBoxLayout
                label_6 QLabel "Seleccione listado"
                comboListados QComboBox
                horizontalSpacer_16 QSpacerItem
              horizontalLayout_29 QHBoxLayout
                label_17 QLabel "Salida por:"
                comboConfigListado QComboBox
                horizontalSpacer_9 QSpacerItem
              btnListar QPushButton "Listar"
)";

// ---- the built tree, written the same way --------------------------------------------

class TreeWriter {
public:
    // Builds the reverse map from spacer pointer to member name once, before any write. A
    // QSpacerItem is not a QObject and has no objectName, so layout() can only name a spacer
    // through this map. A spacer the form does not list is written as "(unnamed)" and then cannot
    // match ExpectedTree.
    explicit TreeWriter(const ui_main& form) {
        form.forEachMember([&](const QString& name, shell::FormItem item) {
            // Only members with a spacer set are recorded here; widgets and layouts are written
            // under their own objectName.
            if (item.spacer) spacerNames_.insert(item.spacer, name);
        });
    }

    // Clears the buffer first, so one writer can be used for several writes, then walks down from
    // top at depth zero. The text has no leading line end and ends with one after the last object,
    // which is why the tree test drops the first character of ExpectedTree.
    QString write(QWidget* top) {
        out_.clear();
        widget(top, 0);
        return out_;
    }

private:
    // Appends one line in ExpectedTree's format: two spaces per depth, the name, one space, then
    // the class. With withText the text follows in double quotes even when it is empty, so a label
    // with no text writes "" while a widget written without text writes nothing. For example,
    // depth 3, "label_2", QLabel, "CLIENTE" gives six spaces, then label_2 QLabel "CLIENTE".
    void line(int depth, const QString& name, const char* cls, const QString& text = QString(),
              bool withText = false) {
        out_ += QString(depth * 2, ' ') + name + ' ' + QString::fromLatin1(cls);
        if (withText) out_ += " \"" + text + '"';
        out_ += '\n';
    }

    void widget(QWidget* w, int depth) {
        // The meta-object gives the most derived class, so a push button is written as QPushButton
        // and not as QAbstractButton, and a frame subclass is written under its own class.
        const char* cls = w->metaObject()->className();
        // Labels and buttons are written with their text. lblLogo is the one label written without
        // text, matching its tree line, because its text holds the rich-text image tag that the
        // icon test checks separately.
        if (auto* label = qobject_cast<QLabel*>(w); label && w->objectName() != "lblLogo")
            line(depth, w->objectName(), cls, label->text(), true);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            line(depth, w->objectName(), cls, button->text(), true);
        else
            line(depth, w->objectName(), cls);

        // A main window writes only its central widget, and a scroll area only its content widget.
        // Both checks must come before the layout() branch, because QMainWindow has its own
        // internal layout, and the scroll area's other children, such as its viewport and scroll
        // bars, are not members of the form.
        if (auto* window = qobject_cast<QMainWindow*>(w)) {
            widget(window->centralWidget(), depth + 1);
        } else if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            widget(scroll->widget(), depth + 1);
        } else if (w->layout()) {
            layout(w->layout(), depth + 1);
        } else if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w) &&
                   !qobject_cast<QAbstractScrollArea*>(w)) {
            // Placed without a layout: the named child widgets, in creation order.
            for (QObject* child : w->children())
                if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->objectName().isEmpty() &&
                                                             !cw->objectName().startsWith("qt_"))
                    widget(cw, depth + 1);
        }
    }

    // Writes the layout's own line, then its items by index at one level deeper. Each item is
    // tried as a widget, then as a nested layout, then as a spacer, in that order. An item that is
    // none of these is left out of the text without notice.
    void layout(QLayout* l, int depth) {
        line(depth, l->objectName(), l->metaObject()->className());
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* item = l->itemAt(i);
            if (item->widget())
                widget(item->widget(), depth + 1);
            else if (item->layout())
                layout(item->layout(), depth + 1);
            else if (QSpacerItem* s = item->spacerItem())
                line(depth + 1, spacerNames_.value(s, "(unnamed)"), "QSpacerItem");
        }
    }

    // Filled only in the constructor; write never changes it.
    QHash<QSpacerItem*, QString> spacerNames_;
    // Text of the write in progress; cleared at the start of each write.
    QString out_;
};

// Each test gets a fresh form with init already run, so a test that changes the form (showing
// pages, resizing, typing into fields) leaves nothing behind for the next one.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override { form.init(); }

    // Every named widget of the form, with the name it is asked for by.
    std::map<QString, QWidget*> widgets() const {
        std::map<QString, QWidget*> all;
        form.forEachMember([&](const QString& name, shell::FormItem item) {
            if (auto* w = qobject_cast<QWidget*>(item.object)) all[name] = w;
        });
        return all;
    }

    ui_main form;
};

// Compares the whole object tree as one text. Any added, removed, renamed, reordered or retyped
// object, and any changed label or button text, fails here.
TEST_F(MainForm, TreeOfObjectsClassesAndTexts) {
    // Converting both sides to std::string lets gtest print the two multi-line trees as readable
    // text when they differ.
    const QString expected = QString::fromUtf8(ExpectedTree).mid(1);  // drop the leading line end
    EXPECT_EQ(TreeWriter(form).write(form.MainWindow).toStdString(), expected.toStdString());
}

// The form's member list must give one name per line of ExpectedTree, in the same order, spacers
// included. Each member that carries an object must also have that name as its objectName. Members
// with a null object are skipped for the second check.
TEST_F(MainForm, MembersFollowTheTreeOrderAndNamesMatchObjects) {
    QStringList fromTree;
    // SkipEmptyParts drops the empty first line and the empty piece after the last line end.
    // trimmed removes the indentation, and section(' ', 0, 0) keeps the first word, the name. For
    // example, "      side_lblCliente QLabel \"\"" gives "side_lblCliente".
    for (const QString& l : QString::fromUtf8(ExpectedTree).split('\n', Qt::SkipEmptyParts))
        fromTree << l.trimmed().section(' ', 0, 0);
    EXPECT_EQ(form.memberNames(), fromTree);
    form.forEachMember([&](const QString& name, shell::FormItem item) {
        if (item.object) {
            EXPECT_EQ(item.object->objectName(), name);
        }
    });
}

// Minimum and maximum sizes that the form sets; every other widget keeps Qt's
// defaults (0 x 0 and no maximum).
TEST_F(MainForm, MinimumAndMaximumSizes) {
    // A widget's expected minimum and maximum size, each as width by height.
    struct Bounds {
        QSize min, max;
    };
    // Entries repeat Qt's defaults where the form sets only one bound. For example,
    // btnControlSidebar is {{0, 0}, {30, Q}}: only the width is capped.
    std::map<QString, Bounds> expected = {
        {"MainWindow", {{800, 600}, {Q, Q}}},
        {"sidebar", {{250, 0}, {250, Q}}},
        {"frame", {{250, 70}, {250, 70}}},
        {"label_2", {{188, 30}, {188, 30}}},
        {"side_btnSelecCliente", {{62, 70}, {62, 70}}},
        {"frame_clientes", {{0, 0}, {Q, 50}}},
        {"side_btnAgregarCliente", {{212, 34}, {212, 84}}},
        {"side_lblPeriodo", {{188, 40}, {188, 40}}},
        {"btnPeriodo", {{62, 40}, {62, 40}}},
        {"frame_periodos", {{0, 0}, {Q, 200}}},
        {"side_btnAgregarPeriodo", {{212, 34}, {212, 84}}},
        {"btnPlan", {{250, 40}, {250, 40}}},
        {"btnAsientos", {{250, 40}, {250, 40}}},
        {"btnListado", {{250, 40}, {250, 40}}},
        {"btnConfig", {{250, 40}, {250, 40}}},
        {"btnMigrar", {{250, 40}, {250, 40}}},
        {"lblLogo", {{0, 56}, {Q, 56}}},
        {"btnControlSidebar", {{0, 0}, {30, Q}}},
        {"btnImportarPlan", {{0, 30}, {Q, Q}}},
        {"btnAgregar", {{30, 30}, {Q, 30}}},
        {"btnAgregarCuentaNueva", {{0, 30}, {Q, 30}}},
        {"btnMayor", {{0, 30}, {Q, 30}}},
        {"btnEliminar", {{30, 30}, {30, 30}}},
        {"btn_indicesInflacion", {{0, 30}, {Q, Q}}},
        {"btn_ajustarcuentas", {{0, 30}, {Q, Q}}},
        {"btnAgregarAsiento", {{40, 30}, {40, 40}}},
        {"btnEditarAsiento", {{40, 30}, {40, 40}}},
        {"btnEliminarAsiento", {{40, 30}, {40, 40}}},
        {"btnRefreshAsientos", {{40, 30}, {40, 30}}},
        {"btnRecalcularBalance", {{0, 30}, {Q, Q}}},
        {"btnAsientosTipo", {{180, 30}, {Q, Q}}},
        {"btnRenumerar", {{0, 30}, {Q, 30}}},
        {"btnAsientosCierre", {{90, 30}, {Q, Q}}},
        {"btnAsientoApertura", {{90, 30}, {Q, Q}}},
        {"btn_asiento_ajuste", {{0, 30}, {Q, Q}}},
        {"lblUltimaCopia", {{0, 0}, {Q, 30}}},
        {"altaCliente_linecodigopostal", {{0, 0}, {80, Q}}},
    };
    // The six breadcrumb and title frames of the wizard, and its three title labels, share one
    // bound: any width, and at most 50 high.
    for (const char* frame : {"frame_3", "frame_2", "frame_4", "frame_5", "frame_6", "frame_7",
                              "lblAltaCliente_1", "lblAltaCliente_2", "lblAltaCliente_3"})
        expected[frame] = {{0, 0}, {Q, 50}};
    // Every field caption of the three wizard pages is at most 15 high. The same sixteen names
    // reappear as fieldLabel in the style-sheet test.
    for (const char* caption : {"label_8", "label_9", "label_10", "label_11", "label_12", "label_13", "label_14",
                                "label_15", "label_16", "label_23", "label_24", "label_25", "label_26",
                                "label_33", "label_34", "label_35"})
        expected[caption] = {{0, 0}, {Q, 15}};

    // Widgets missing from the table must keep 0 x 0 and Q x Q exactly. A new size constraint in
    // the form therefore needs a row here. For example, a label given a maximum height of 20
    // without a row fails, because its maximum no longer equals {Q, Q}.
    for (const auto& [name, w] : widgets()) {
        // The trace puts the widget's name on every failure reported inside this iteration.
        SCOPED_TRACE(name.toStdString());
        const auto it = expected.find(name);
        const Bounds want = it == expected.end() ? Bounds{{0, 0}, {Q, Q}} : it->second;
        EXPECT_EQ(w->minimumSize(), want.min);
        EXPECT_EQ(w->maximumSize(), want.max);
    }
}

// frame has no layout, so its three children sit at fixed rectangles. The caption covers x 0 to
// 187 and rows 0 to 29, and the client name sits under it at rows 30 to 69. The button starts at x
// 187 and is 62 wide, so it spans x 187 to 248 inside the 250-wide frame and runs the full 70
// rows.
TEST_F(MainForm, ClientHeaderIsPlacedWithoutALayout) {
    EXPECT_EQ(form.frame->layout(), nullptr);
    EXPECT_EQ(form.label_2->geometry(), QRect(0, 0, 188, 30));
    EXPECT_EQ(form.side_lblCliente->geometry(), QRect(0, 30, 188, 40));
    EXPECT_EQ(form.side_btnSelecCliente->geometry(), QRect(187, 0, 62, 70));
}

// Point sizes and weights that the form sets; every other widget takes the
// window's font. The family is Montserrat throughout.
TEST_F(MainForm, Fonts) {
    // A widget's expected point size and weight; bold is compared as a plain bold flag.
    struct Font {
        int points;
        bool bold;
    };
    // Widgets whose fonts the form sets individually. Sizes range from 8 points on the sidebar
    // navigation to 12 points bold on the page titles.
    std::map<QString, Font> expected = {
        {"side_lblCliente", {12, false}},        {"side_btnAgregarCliente", {10, false}},
        {"btnPeriodo", {8, false}},              {"side_btnAgregarPeriodo", {10, false}},
        {"btnPlan", {8, false}},                 {"btnAsientos", {8, false}},
        {"btnListado", {8, false}},              {"btnConfig", {8, false}},
        {"lblPlan", {12, true}},                 {"label_47", {10, false}},
        {"lblPlan_2", {12, true}},               {"btnReorganizar", {10, false}},
        {"btnCopiaDeSeguridad", {10, false}},    {"lblUltimaCopia", {8, false}},
        {"lblAltaCliente_1", {12, true}},        {"lblAltaCliente_2", {12, true}},
        {"lblAltaCliente_3", {12, true}},        {"altaCliente_combocondiva", {9, false}},
    };
    // The page action buttons, the wizard's line and date edits, and the wizard's back and next
    // buttons all share 9 points, regular weight.
    for (const char* name :
         {"btnImportarPlan", "btnAgregar", "btnAgregarCuentaNueva", "btnMayor", "btnEliminar",
          "btn_indicesInflacion", "btn_ajustarcuentas", "btnAgregarAsiento", "btnEditarAsiento",
          "btnEliminarAsiento", "btnRecalcularBalance", "btnAsientosTipo", "btnRenumerar", "btnAsientosCierre",
          "btnAsientoApertura", "btn_asiento_ajuste", "altaCliente_linecodigo", "altaCliente_linenombre",
          "altaCliente_linedireccion", "altaCliente_linecodigopostal", "altaCliente_linetelefono",
          "altaCliente_linefax", "altaCliente_lineemail", "altaCliente_linecuit", "altaCliente_lineingbrutos",
          "altaCliente_linemascara", "altaCliente_linefechaact", "altaCliente_linefechaini",
          "altaCliente_linefechafin", "altaCliente1_btnVolver", "altaCliente1_btnSiguiente",
          "altaCliente2_btnVolver", "altaCliente2_btnSiguiente", "altaCliente3_btnVolver",
          "altaCliente3_btnSiguiente"})
        expected[name] = {9, false};
    // The five breadcrumb labels on each of the three wizard pages are 9 points bold, whether they
    // are shown as the current step or faded.
    for (const char* crumb : {"label", "label_4", "label_3", "label_5", "label_7", "label_18", "label_19",
                              "label_20", "label_21", "label_22", "label_28", "label_29", "label_30", "label_31",
                              "label_32"})
        expected[crumb] = {9, true};

    // The reference size for widgets missing from the table. They must both inherit it and match
    // it.
    const int windowPoints = form.MainWindow->font().pointSize();
    for (const auto& [name, w] : widgets()) {
        SCOPED_TRACE(name.toStdString());
        // The family check applies to every widget, listed or not, so the family must reach all
        // widgets, by inheritance or set directly.
        EXPECT_EQ(w->font().family(), "Montserrat");
        const auto it = expected.find(name);
        if (it == expected.end()) {
            // The resolve mask records which font attributes a widget's font sets itself. With the
            // size bit clear the size comes from the parent chain, so a widget that sets the
            // window's own size explicitly still fails here.
            EXPECT_FALSE(w->font().resolve() & QFont::SizeResolved) << "sets its own point size";
            EXPECT_EQ(w->font().pointSize(), windowPoints);
            EXPECT_FALSE(w->font().bold());
        } else {
            EXPECT_EQ(w->font().pointSize(), it->second.points);
            EXPECT_EQ(w->font().bold(), it->second.bold);
        }
    }
}

// Two rules. Buttons in noFocus take no keyboard focus and show the pointing hand. Buttons added
// to hand below show the hand but keep focus. No other widget may set a cursor of its own.
TEST_F(MainForm, PointingHandAndNoFocus) {
    const std::set<QString> noFocus = {
        "side_btnSelecCliente", "side_btnAgregarCliente", "btnPeriodo", "side_btnAgregarPeriodo", "btnPlan",
        "btnAsientos", "btnListado", "btnConfig", "btnMigrar", "btnControlSidebar", "altaCliente1_btnVolver",
        "altaCliente1_btnSiguiente", "altaCliente2_btnVolver", "altaCliente2_btnSiguiente",
        "altaCliente3_btnVolver", "altaCliente3_btnSiguiente"};
    // hand starts as a copy of noFocus, so every focus-less button must also have the hand cursor.
    std::set<QString> hand = noFocus;
    for (const char* name :
         {"btnImportarPlan", "btnAgregar", "btnAgregarCuentaNueva", "btnMayor", "btnEliminar",
          "btn_indicesInflacion", "btn_ajustarcuentas", "btnAgregarAsiento", "btnEditarAsiento",
          "btnEliminarAsiento", "btnRefreshAsientos", "btnRecalcularBalance", "btnAsientosTipo", "btnRenumerar",
          "btnAsientosCierre", "btnAsientoApertura", "btn_asiento_ajuste", "btnReorganizar",
          "btnCopiaDeSeguridad", "btnGuardarConfig", "btnListar", "migrar_btnmigrar"})
        hand.insert(name);

    for (const auto& [name, w] : widgets()) {
        SCOPED_TRACE(name.toStdString());
        // WA_SetCursor separates a cursor the widget set itself from one it merely reports. The
        // equality requires both directions: every listed widget has set the hand, and no unlisted
        // widget has set a hand cursor.
        EXPECT_EQ(w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor,
                  hand.count(name) == 1);
        // Focus is checked for listed widgets and for the other buttons only. Other buttons must
        // accept some focus; non-button widgets outside noFocus are not checked.
        if (noFocus.count(name)) {
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
        } else if (qobject_cast<QAbstractButton*>(w)) {
            EXPECT_NE(w->focusPolicy(), Qt::NoFocus);
        }
    }
}

// The image an icon shows at the image's own size, and the image itself, in one
// pixel format so that they compare pixel by pixel.
QImage shown(const QIcon& icon, const QString& path) {
    // Requests a pixmap at the file's own size, so the icon's image is not scaled, then converts
    // it to the same premultiplied format that file() uses. QImage's equality can then compare
    // pixel data directly.
    return icon.pixmap(QImage(path).size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
// The reference image: the file itself, converted to the format shown() produces.
QImage file(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// For every widget: a button with an icon must show exactly the file listed, and every other
// button must have a null icon. The tool tip must be the listed text or empty. Only the three
// listed buttons may be disabled; every other widget, button or not, must be enabled.
TEST_F(MainForm, IconsToolTipsAndDisabledButtons) {
    const std::map<QString, QString> icons = {
        {"side_btnSelecCliente", "icon-flechita.png"},    {"btnPeriodo", "icon-flechita.png"},
        {"side_btnAgregarCliente", "icon-mas-blanco-copy-3.png"},
        {"side_btnAgregarPeriodo", "icon-mas-blanco-copy-3.png"},
        {"btnPlan", "icon-plan-de-cuentas.png"},          {"btnAsientos", "icon-asientos.png"},
        {"btnListado", "icon-exportar-listado.png"},      {"btnConfig", "icon-configuracion.png"},
        {"btnControlSidebar", "icon-flechita4.png"},      {"btnAgregar", "icon-mas.png"},
        {"btnAgregarCuentaNueva", "icon-mas.png"},        {"btnEliminar", "icon-tachito.png"},
        {"btnAgregarAsiento", "icon-mas.png"},            {"btnEditarAsiento", "icon-editar.png"},
        {"btnEliminarAsiento", "icon-tachito.png"},       {"btnRefreshAsientos", "refresh.png"},
    };
    const std::map<QString, QString> toolTips = {
        {"btnAgregar", "Agregar"},
        {"btnEliminar", "Eliminar"},
        {"btn_ajustarcuentas", "Permite aplicar ajuste por inflación a varias cuentas"},
        {"btnAgregarAsiento", "Agregar"},
        {"btnEditarAsiento", "Editar"},
        {"btnEliminarAsiento", "Eliminar"},
        {"btnRefreshAsientos", "Volver a cargar"},
    };
    const std::set<QString> disabled = {"btnEliminar", "btnEditarAsiento", "btnEliminarAsiento"};

    for (const auto& [name, w] : widgets()) {
        SCOPED_TRACE(name.toStdString());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const auto icon = icons.find(name);
            if (icon == icons.end()) {
                EXPECT_TRUE(button->icon().isNull());
            } else {
                // Paths starting with ":" are Qt resource paths, so these images must be in the
                // resources linked into the test, under the /logo/img prefix.
                const QString path = ":/logo/img/" + icon->second;
                // The file name is streamed into the failure message, because the trace above
                // gives only the widget's name.
                EXPECT_TRUE(shown(button->icon(), path) == file(path)) << icon->second.toStdString();
            }
        }
        const auto tip = toolTips.find(name);
        EXPECT_EQ(w->toolTip(), tip == toolTips.end() ? QString() : tip->second);
        EXPECT_EQ(w->isEnabled(), disabled.count(name) == 0);
    }
    // The four page navigation buttons use 16 x 16 icons. btnMigrar has no icon and is left out.
    for (QPushButton* nav : {form.btnPlan, form.btnAsientos, form.btnListado, form.btnConfig})
        EXPECT_EQ(nav->iconSize(), QSize(16, 16));

    // The window icon is compared the same way, at the file's own size.
    EXPECT_TRUE(shown(form.MainWindow->windowIcon(), ":/logo/img/favicon-32x32.png") ==
                file(":/logo/img/favicon-32x32.png"));
    // The logo is drawn from rich text in the label's text, not from a pixmap set on the label, so
    // only the image tag is checked.
    EXPECT_TRUE(form.lblLogo->text().contains(R"(<img src=":/logo/img/logo-numerova.png")"));
    EXPECT_EQ(form.lblLogo->alignment(), Qt::AlignCenter);
    EXPECT_EQ(form.lblUltimaCopia->alignment(), Qt::AlignCenter);
}

// ---- style sheets ------------------------------------------------------------------

QString rules(const QString& css) { return css.simplified(); }

// Builds the navigation button sheet for one selector: the base rule, then a hover rule that
// changes the left border and the text color. For example, nav("#btnPlan") gives "#btnPlan {
// background: ... } #btnPlan:hover { border-left: ...; color: #fff; }".
QString nav(const QString& selector) {
    return selector +
           " { background: #52277f; color: rgba(255,255,255,0.5); text-align: left; border-top: none; "
           "border-bottom: 1px solid #694194; border-left: 3px solid transparent; padding-left: 13px; } " +
           selector + ":hover { border-left: 3px solid #6FF8B1; color: #fff; }";
}

// Compares each widget's own styleSheet() with the table, after simplified on both sides. Widgets
// missing from the table must have an empty sheet of their own. A sheet set on a parent and
// applied through the cascade is not part of styleSheet(), so only what the form sets on each
// widget is checked here.
TEST_F(MainForm, StyleSheets) {
    // The header frame and the client list frame share this sheet.
    const QString darkFrame = "QFrame { background: #31174c; border-bottom: 3px solid #52277f; }";
    // The two sidebar add buttons, one for clients and one for periods, share this sheet.
    const QString sideAdd =
        "QPushButton { background: #31174c; color: #fff; border-radius: 5px; border: 3px solid #6FF8B1; "
        "padding-top: 5px; padding-bottom: 5px; } "
        "QPushButton:hover { background: #28133f; border: 3px solid #5dd898; }";
    // The page buttons' sheet. It appears alone on btnReorganizar and btnCopiaDeSeguridad, and
    // joined with tooltip on the chart-of-accounts and entries pages.
    const QString pageButtons =
        "QPushButton { background: #f5f5f5; border-radius: 6px; border: 3px solid #bbf1d9; } "
        "QPushButton:hover { border: 3px solid #0ce072; }";
    const QString tooltip =
        "QToolTip { color: #ffffff; background-color: #333333; border: 1px solid #333333; "
        "font-family: Montserrat; font-size: 12px; font-weight: 300; }";
    const QString greyPage = "QFrame { background: #f5f5f5; }";
    // The green sheet of the save, list and import buttons on the config, listings and migration
    // pages.
    const QString green =
        "QPushButton { background-color: #4caf50; color: #fff; border-color: #5cb860; cursor: pointer; "
        "text-transform: uppercase; border-radius: 3px; padding: 12px 30px; box-shadow: 0 2px 2px 0; } "
        "QPushButton:hover { background-color: #47a44b; box-shadow: 0 14px 26px -12px; }";
    // The same sheet on each of the three wizard pages.
    const QString wizardPage = "QFrame { background: #f5f5f5; } QLineEdit { height: 25px; }";
    const QString whitePanel = "QFrame { background: #fff; }";
    const QString fieldLabel = "QLabel { color: #333333; }";
    const QString field = "QLineEdit { border: 1px solid #dedede; }";
    // stepCurrent and fieldLabel hold the same text but are kept as two names, one per role in the
    // table.
    const QString stepCurrent = "QLabel { color: #333333; }";
    const QString stepFaded = "QLabel { color: rgba(0,0,0,0.2); }";
    const QString backLink = "QPushButton { background-color: #fff; border: none; color: #52277f; }";
    const QString nextButton =
        "QPushButton { border-radius: 5px; background-color: #6ff8b1; padding-top: 9px; padding-bottom: 9px; "
        "padding-left: 12px; padding-right: 12px; color: #333333; }";

    // btnMigrar's sheet is built with the plain QPushButton selector, while the other four
    // navigation buttons use their own ID selectors. The comparison is textual, so the selector
    // has to match too. altaCliente_linecodigo is the only field whose sheet adds a QToolTip rule
    // to the field rule.
    std::map<QString, QString> expected = {
        {"sidebar", "#sidebar { background: #52277f; }"},
        {"frame", darkFrame},
        {"frame_clientes", darkFrame},
        {"label_2", "QLabel { background: #31174c; color: #fff; padding-left: 14px; padding-top: 10px; "
                    "border: none; }"},
        {"side_lblCliente", "QLabel { background: #31174c; color: #fff; padding-left: 13px; "
                            "padding-bottom: 5px; }"},
        {"side_btnSelecCliente",
         "#side_btnSelecCliente { background: #31174c; color: #fff; border-top: none; border-bottom: 2px "
         "solid #52277f; } #side_btnSelecCliente:hover { background: #28133f; }"},
        {"side_scrollClientes", "QScrollArea { background: #31174c; border: none; }"},
        {"side_scrollContents", "QWidget { background: #31174c; border: none; }"},
        {"side_btnAgregarCliente", sideAdd},
        {"side_lblPeriodo", "QLabel { background: #411f65; color: #fff; padding-left: 16px; border: none; }"},
        {"btnPeriodo", "#btnPeriodo { background: #411f65; color: #fff; border: 0; } "
                       "#btnPeriodo:hover { background: #391b58 }"},
        {"frame_periodos", "QFrame { background: #411f65; border-bottom: 1px solid #52277f; "
                           "border-top: 1px solid #52277f; }"},
        {"scrollPeriodos", "QScrollArea { background: #411f65; border: none; } "
                           "QScrollArea > QScrollBar { background: #411f65; color: #31174c; }"},
        {"scrollPeriodosContents", "QWidget { background: #411f65; border: none; }"},
        {"side_btnAgregarPeriodo", sideAdd},
        {"btnPlan", nav("#btnPlan")},
        {"btnAsientos", nav("#btnAsientos")},
        {"btnListado", nav("#btnListado")},
        {"btnConfig", nav("#btnConfig")},
        {"btnMigrar", nav("QPushButton")},
        {"lblLogo", "#lblLogo { margin-bottom: 20px; }"},
        {"btnControlSidebar", "QPushButton { background: #52277f; border: 1px solid #31174c; }"},
        {"mainFrame", "#mainFrame { background: #f5f5f5; }"},
        {"frame_plandecuentas",
         "#frame_plandecuentas { background: #f5f5f5; } " + pageButtons + " " + tooltip},
        {"lblPlan", "#lblPlan { margin-top: 20px; margin-bottom: 20px; }"},
        {"treePlan",
         "QTreeWidget { text-align: center; border: none; } QTreeWidget::item { padding-top: 5px; "
         "padding-bottom: 5px; } QTreeWidget::item:!selected { border-bottom: 1px solid gainsboro; } "
         "QTreeWidget::item:selected {} QHeaderView::section { background-color: #f5f5f5; border: none; }"},
        {"frame_asientos", pageButtons + " " + tooltip},
        {"lblPlan_2", "QLabel { margin-top: 20px; margin-bottom: 20px; }"},
        {"treeAsientos",
         "QTreeWidget { text-align: center; border: none; } QTreeWidget::item:!selected { border: 1px solid "
         "gainsboro; border-left: none; border-top: none; } QTreeWidget::item:selected {} "
         "QHeaderView::section { background-color: #f5f5f5; border: none; }"},
        {"frame_config", greyPage},
        {"btnReorganizar", pageButtons},
        {"btnCopiaDeSeguridad", pageButtons},
        {"btnGuardarConfig", green},
        {"frame_listados", greyPage},
        {"btnListar", green},
        {"frame_migrar", greyPage},
        {"migrar_btnmigrar", green},
        {"altaCliente_linecodigo", field + " QToolTip { color: red; }"},
    };
    // All three wizard pages use the grey page sheet with the line-edit height rule.
    for (const char* page : {"frame_altacliente1", "frame_altacliente2", "frame_altacliente3"})
        expected[page] = wizardPage;
    // The field panel inside each wizard page is white; the render test checks this for the first
    // page.
    for (const char* panel : {"frame_camposaltacliente1", "frame_camposaltacliente1_2", "frame_camposaltacliente1_3"})
        expected[panel] = whitePanel;
    for (const char* caption : {"label_8", "label_9", "label_10", "label_11", "label_12", "label_13", "label_14",
                                "label_15", "label_16", "label_23", "label_24", "label_25", "label_26",
                                "label_33", "label_34", "label_35"})
        expected[caption] = fieldLabel;
    // Every wizard line edit except altaCliente_linecodigo, which has its own row above, uses the
    // plain border rule.
    for (const char* edit : {"altaCliente_linenombre", "altaCliente_linedireccion", "altaCliente_linecodigopostal",
                             "altaCliente_linetelefono", "altaCliente_linefax", "altaCliente_lineemail",
                             "altaCliente_linecuit", "altaCliente_lineingbrutos", "altaCliente_linemascara"})
        expected[edit] = field;
    // The current step is dark: on page one "Razón social" and the ">" after it, on page two
    // "Datos fiscales" and the ">" after it, on page three only "Datos contables". These match the
    // index sets {0, 1}, {2, 3} and {4} in the breadcrumb render test.
    for (const char* current : {"label", "label_4", "label_20", "label_21", "label_32"}) expected[current] = stepCurrent;
    // The remaining ten breadcrumb labels, across the three pages, take the 20 % black text.
    for (const char* faded : {"label_3", "label_5", "label_7", "label_18", "label_19", "label_22", "label_28",
                              "label_29", "label_30", "label_31"})
        expected[faded] = stepFaded;
    // The back links on all three wizard pages share one sheet.
    for (const char* back : {"altaCliente1_btnVolver", "altaCliente2_btnVolver", "altaCliente3_btnVolver"})
        expected[back] = backLink;
    // The next buttons, including the third page's "Guardar", share one sheet.
    for (const char* next : {"altaCliente1_btnSiguiente", "altaCliente2_btnSiguiente", "altaCliente3_btnSiguiente"})
        expected[next] = nextButton;

    for (const auto& [name, w] : widgets()) {
        SCOPED_TRACE(name.toStdString());
        const auto it = expected.find(name);
        // An unlisted widget is compared with an empty string, so any sheet the form adds to it
        // fails with the sheet's text shown.
        EXPECT_EQ(rules(w->styleSheet()).toStdString(),
                  it == expected.end() ? std::string() : rules(it->second).toStdString());
    }
}

// ---- layouts, spacers, frames -----------------------------------------------------

TEST_F(MainForm, LayoutSpacingAndMarginsThatTheFormSets) {
    // A layout's expected spacing and contents margins, looked up by the layout's name.
    struct Box {
        const char* layout;
        int spacing;             // -2: not set by the form
        int left, top, right, bottom;  // -2: not set by the form
    };
    // Rows with a value set check only that value. For example, horizontalLayout_4 checks spacing
    // 0 and a bottom margin of 10, and leaves the other three margins unchecked.
    const Box boxes[] = {
        {"horizontalLayout_2", 0, 0, 0, 0, 0},   {"verticalLayout_4", 0, 0, 0, 0, 0},
        {"verticalLayout", 0, 0, 0, 0, 0},       {"horizontalLayout_4", 0, -2, -2, -2, 10},
        {"horizontalLayout_5", 0, -2, 0, -2, -2}, {"verticalLayout_29", 0, 0, 0, 0, 0},
        {"verticalLayout_3", 30, -2, -2, -2, -2}, {"horizontalLayout", 7, -2, -2, -2, -2},
        {"verticalLayout_31", 0, -2, -2, -2, -2}, {"horizontalLayout_11", -2, 0, -2, -2, -2},
        {"horizontalLayout_3", -2, 0, -2, -2, -2}, {"horizontalLayout_12", -2, 0, -2, -2, -2},
        {"horizontalLayout_9", -2, 0, -2, -2, -2}, {"horizontalLayout_16", -2, 0, -2, -2, -2},
        {"horizontalLayout_17", -2, 0, -2, -2, -2},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.layout);
        auto* l = form.Q_<QLayout>(QString::fromLatin1(b.layout));
        // An unchecked spacing is skipped, not compared with a default.
        if (b.spacing != -2) {
            EXPECT_EQ(l->spacing(), b.spacing);
        }
        // Each margin side is compared on its own, so a row can check a single side, such as the
        // left margin of 0 on the breadcrumb rows.
        const QMargins m = l->contentsMargins();
        if (b.left != -2) {
            EXPECT_EQ(m.left(), b.left);
        }
        if (b.top != -2) {
            EXPECT_EQ(m.top(), b.top);
        }
        if (b.right != -2) {
            EXPECT_EQ(m.right(), b.right);
        }
        if (b.bottom != -2) {
            EXPECT_EQ(m.bottom(), b.bottom);
        }
    }
    // Each field of the wizard: its caption 3 pixels above it.
    for (int n : {6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 24, 25, 26})
        EXPECT_EQ(form.Q_<QLayout>(QStringLiteral("verticalLayout_%1").arg(n))->spacing(), 3) << n;
}

// Each spacer must report a 40 x 20 size hint and expand horizontally only, unless the table below
// gives other values. verticalSpacer is the only one that expands vertically.
TEST_F(MainForm, SpacersAreExpandingHorizontal40x20UnlessTheFormSaysOtherwise) {
    struct Hint {
        QSize size;
        Qt::Orientations expanding;
    };
    const std::map<QString, Hint> special = {
        {"verticalSpacer", {{20, 229}, Qt::Vertical}},
        {"horizontalSpacer_16", {{13, 17}, Qt::Horizontal}},
        {"horizontalSpacer_6", {{43, 20}, Qt::Horizontal}},
        {"horizontalSpacer_7", {{43, 20}, Qt::Horizontal}},
        {"horizontalSpacer_10", {{43, 20}, Qt::Horizontal}},
    };
    int spacers = 0;
    form.forEachMember([&](const QString& name, shell::FormItem item) {
        // Members that are not spacers are skipped and not counted.
        if (!item.spacer) return;
        ++spacers;
        SCOPED_TRACE(name.toStdString());
        const auto it = special.find(name);
        // Unlisted spacers take the default hint. For example, horizontalSpacer_2 must report 40 x
        // 20 and Qt::Horizontal.
        const Hint want = it == special.end() ? Hint{{40, 20}, Qt::Horizontal} : it->second;
        EXPECT_EQ(item.spacer->sizeHint(), want.size);
        EXPECT_EQ(item.spacer->expandingDirections(), want.expanding);
    });
    // The number of spacers visited must equal the number of " QSpacerItem" lines in ExpectedTree,
    // so a spacer missing from the member list fails here even when every listed spacer's hint is
    // right.
    EXPECT_EQ(spacers, QString::fromUtf8(ExpectedTree).count(" QSpacerItem"));
}

// Every widget whose exact class is QFrame must be a raised styled panel.
TEST_F(MainForm, EveryFrameIsARaisedStyledPanel) {
    for (const auto& [name, w] : widgets()) {
        // The class name is compared exactly, not with qobject_cast, because QLabel, QScrollArea
        // and the tree widgets also derive from QFrame and are not held to this rule.
        if (qstrcmp(w->metaObject()->className(), "QFrame") != 0) continue;
        auto* frame = static_cast<QFrame*>(w);
        EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel) << name.toStdString();
        EXPECT_EQ(frame->frameShadow(), QFrame::Raised) << name.toStdString();
    }
}

// Both sidebar scroll areas resize their content widget to the viewport. The edit and delete entry
// buttons use a fixed vertical size policy, so their height stays at the size hint.
TEST_F(MainForm, ScrollAreasResizeTheirContentsAndEntryButtonsKeepTheirHeight) {
    for (QScrollArea* area : {form.side_scrollClientes, form.scrollPeriodos}) EXPECT_TRUE(area->widgetResizable());
    for (QPushButton* b : {form.btnEditarAsiento, form.btnEliminarAsiento})
        EXPECT_EQ(b->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// ---- state after init ---------------------------------------------------------------

TEST_F(MainForm, StateAfterInit) {
    // The window title is compared exactly, version text included.
    EXPECT_EQ(form.MainWindow->windowTitle(), "Numerova v2.33");
    EXPECT_EQ(form.MainWindow->centralWidget(), form.centralwidget);
    // The accessible name and description of the window are both left empty.
    EXPECT_TRUE(form.MainWindow->accessibleName().isEmpty());
    EXPECT_TRUE(form.MainWindow->accessibleDescription().isEmpty());

    // After init all eight pages are still visible relative to the window, and the three migration
    // frames are too. init hides none of them, so a page switch must hide the other pages itself,
    // as showPage does. isVisibleTo works before the window is shown.
    for (const char* page : {"frame_plandecuentas", "frame_altacliente1", "frame_asientos", "frame_config",
                             "frame_migrar", "frame_altacliente2", "frame_altacliente3", "frame_listados"})
        EXPECT_TRUE(form.Q_<QWidget>(QString::fromLatin1(page))->isVisibleTo(form.MainWindow)) << page;
    for (QWidget* w : {form.framemigrar_notfound, form.framemigrar_ubicacion, form.framemigrar_combos})
        EXPECT_TRUE(w->isVisibleTo(form.MainWindow));

    // Both trees have one column, the header label Qt gives column one, and no items yet.
    for (QTreeWidget* tree : {form.treePlan, form.treeAsientos}) {
        EXPECT_EQ(tree->columnCount(), 1);
        EXPECT_EQ(tree->headerItem()->text(0), "1");
        EXPECT_EQ(tree->topLevelItemCount(), 0);
    }
    // Every combo box starts with no items, so they are filled after init.
    for (const auto& [name, w] : widgets()) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(combo->count(), 0) << name.toStdString();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Empty text is allowed, or "--": that is what text() returns for the CUIT field,
            // which has an input mask and no digits yet, because only the two fixed hyphens
            // remain.
            EXPECT_TRUE(edit->text().isEmpty() || edit->text() == "--") << name.toStdString();
            // With an input mask, the maximum length follows the mask. Only edits without a mask
            // are held to Qt's default of 32767.
            if (edit->inputMask().isEmpty()) {
                EXPECT_EQ(edit->maxLength(), 32767) << name.toStdString();
            }
            // No line edit has a validator or a placeholder text after init, so any input rule
            // other than the CUIT mask is not set by the form.
            EXPECT_EQ(edit->validator(), nullptr) << name.toStdString();
            EXPECT_TRUE(edit->placeholderText().isEmpty()) << name.toStdString();
        }
    }
    // The three date edits keep Qt's default date of 1 January 2000 and open a calendar pop-up.
    for (QDateEdit* d : {form.altaCliente_linefechaact, form.altaCliente_linefechaini, form.altaCliente_linefechafin}) {
        EXPECT_EQ(d->date(), QDate(2000, 1, 1));
        EXPECT_TRUE(d->calendarPopup());
    }
}

// Types into the CUIT field and reads back the masked text. Each case starts from an empty field
// with focus and the cursor at position zero, so keys land from the first digit.
TEST_F(MainForm, CuitFieldTakesDigitsBetweenFixedHyphensAndAcceptsAnIncompleteNumber) {
    QLineEdit* cuit = form.altaCliente_linecuit;
    // In a Qt input mask, '0' allows a digit without requiring one, and '-' is a fixed separator.
    // That is why a partly typed number still counts as acceptable input below.
    EXPECT_EQ(cuit->inputMask(), "00-00000000-0");
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"20123456789", "20-12345678-9"},
        {"2a0b1c", "20-1-"},         // letters are refused
        {"20-12", "20-12-"},         // a typed hyphen lands on the fixed one
        {"201234567890", "20-12345678-9"},  // no room past the last digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // clear and home reset the text and the cursor, so the previous case's digits do not carry
        // over.
        cuit->clear();
        cuit->setFocus();
        cuit->home(false);
        // keyClicks sends one key event per character, as typing would. For example, "2a0b1c": 2
        // and 0 fill the first group, the letters are refused, and 1 lands after the fixed hyphen.
        QTest::keyClicks(cuit, QString::fromLatin1(c.typed));
        EXPECT_EQ(cuit->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(cuit->hasAcceptableInput());  // the completeness check is the wizard's
    }
}

// The end-of-year date is capped at 31 December 7999. A later date set through setDate is clamped
// to that maximum and does not keep the earlier date.
TEST_F(MainForm, EndOfYearTakesNoDateAfter7999) {
    QDateEdit* end = form.altaCliente_linefechafin;
    EXPECT_EQ(end->maximumDate(), QDate(7999, 12, 31));
    end->setDate(QDate(8000, 1, 1));
    EXPECT_EQ(end->date(), QDate(7999, 12, 31));
    // The other two keep Qt's range.
    EXPECT_GT(form.altaCliente_linefechaini->maximumDate(), QDate(7999, 12, 31));
}

// ---- shown at 1000 x 600 ----------------------------------------------------------------

class ShownMainForm : public MainForm {
protected:
    // The fixture's fresh form is sized 1000 x 600 before any test shows it; tests may resize it
    // again.
    void SetUp() override {
        MainForm::SetUp();
        form.resize(1000, 600);
    }

    // Shows one page, as the page switch does: its frame visible, the others not.
    void showPage(QWidget* page) {
        // Exactly one of the eight pages is visible afterwards; the others are hidden, so the main
        // frame's layout gives the whole width to that page.
        for (QWidget* p : {form.frame_plandecuentas, form.frame_altacliente1, form.frame_asientos, form.frame_config,
                           form.frame_migrar, form.frame_altacliente2, form.frame_altacliente3, form.frame_listados})
            p->setVisible(p == page);
        // The client and period lists are hidden, so the sidebar shows the header, the period row,
        // the navigation buttons, the spacer and the logo. The pixel positions in the render test
        // assume this state.
        form.frame_clientes->hide();
        form.frame_periodos->hide();
        form.show();
        // Lets pending show, layout and paint events run, so geometries are final before the
        // window is checked or grabbed.
        QApplication::processEvents();
        // A failing ASSERT inside this helper returns from showPage only; the calling test goes on
        // with its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.MainWindow));
    }

    // Renders the main window to an image, saves it as a PNG under the build directory's
    // shell/screens folder (mkpath creates missing folders), and returns the image for pixel
    // checks. A failed save is not checked.
    QImage grab(const QString& name) {
        const QImage image = form.MainWindow->grab().toImage();
        const QString dir = QStringLiteral(NUMEROVA_BINARY_DIR "/shell/screens");
        QDir().mkpath(dir);
        image.save(dir + "/" + name + ".png");
        return image;
    }
};

// For each window width the sidebar stays 250 wide, the toggle button stays at most 30 wide, and
// the main frame fills the rest. For example, at 1400 the main frame's right edge is column 1399.
TEST_F(ShownMainForm, SidebarKeepsItsWidthAndTheMainFrameTakesTheRest) {
    showPage(form.frame_plandecuentas);
    for (int width : {1000, 1400, 800}) {
        SCOPED_TRACE(width);
        form.resize(width, 600);
        QApplication::processEvents();
        EXPECT_EQ(form.sidebar->width(), 250);
        EXPECT_LE(form.btnControlSidebar->width(), 30);
        EXPECT_EQ(form.mainFrame->geometry().right(), width - 1);
        // geometry().right() is the last column the button covers, so right() + 1 is the first
        // column after it. The main frame must start there, with no gap.
        EXPECT_EQ(form.btnControlSidebar->geometry().right() + 1, form.mainFrame->x());
        // The spacer takes the room below the navigation; the logo sits at the bottom.
        EXPECT_EQ(form.lblLogo->geometry().bottom(), form.sidebar->contentsRect().bottom());
    }
    // 500 x 300 is below the window's 800 x 600 minimum, so the window keeps 800 x 600. Layout
    // work is not waited for here because only the window size is read.
    form.resize(500, 300);
    EXPECT_EQ(form.MainWindow->size(), QSize(800, 600));
}

// At 1000 and 1600 wide the postal code field stays within its 80-pixel maximum while the other
// fields take the extra width.
TEST_F(ShownMainForm, PostalCodeIsNeverWiderThan80) {
    showPage(form.frame_altacliente1);
    for (int width : {1000, 1600}) {
        form.resize(width, 700);
        QApplication::processEvents();
        EXPECT_LE(form.altaCliente_linecodigopostal->width(), 80);
    }
}

// Checks the text color each breadcrumb label ends up with once its page is shown and its style
// sheet is applied, read from the palette's WindowText.
TEST_F(ShownMainForm, BreadcrumbShowsTheCurrentStepDarkAndTheOthersFaded) {
    const QColor dark(0x33, 0x33, 0x33);
    const struct {
        QWidget* page;
        // Indices 0 to 4 follow the order of the existing comment; current lists the dark indices
        // per page.
        std::vector<QLabel*> steps;  // Razón social, >, Datos fiscales, >, Datos contables
        std::set<int> current;
    } pages[] = {
        {form.frame_altacliente1, {form.label, form.label_4, form.label_3, form.label_5, form.label_7}, {0, 1}},
        {form.frame_altacliente2, {form.label_18, form.label_19, form.label_20, form.label_21, form.label_22}, {2, 3}},
        {form.frame_altacliente3, {form.label_28, form.label_29, form.label_30, form.label_31, form.label_32}, {4}},
    };
    for (const auto& p : pages) {
        showPage(p.page);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(p.steps[i]->objectName().toStdString());
            // The palette carries the style sheet's text color after the page has been shown and
            // polished, which is why showPage comes first.
            const QColor color = p.steps[i]->palette().color(QPalette::WindowText);
            if (p.current.count(i)) {
                EXPECT_EQ(color, dark);
            } else {
                // rgb() & 0xffffff drops the alpha byte, so the color must be pure black. Its
                // alpha must be 51, from rgba(0,0,0,0.2): 0.2 x 255 = 51.
                EXPECT_EQ(color.rgb() & 0xffffff, 0u);
                EXPECT_EQ(color.alpha(), 51);  // 20 % black
            }
        }
    }
}

// Renders four pages and samples three points on each: the sidebar below the navigation buttons,
// the main frame left of the page, and the client header.
TEST_F(ShownMainForm, RendersTheSidebarVioletAndThePagesLightGrey) {
    const QColor violet(0x52, 0x27, 0x7f), light(0xf5, 0xf5, 0xf5), white(0xff, 0xff, 0xff);
    const struct {
        QWidget* page;
        const char* file;
    } pages[] = {
        {form.frame_plandecuentas, "main-planCuentas"},
        {form.frame_asientos, "main-asientos"},
        {form.frame_altacliente1, "main-altaCliente1"},
        {form.frame_config, "main-config"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        showPage(p.page);
        // Each grab is also saved as a PNG under the page's file name, so the rendered window can
        // be inspected after the run.
        const QImage image = grab(QString::fromLatin1(p.file));
        // Dividing by the device pixel ratio compares the size in device-independent pixels, so a
        // high-density screen still gives 1000 x 600.
        ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(1000, 600));
        // Between the navigation buttons and the logo: the sidebar's own violet.
        const int y = (form.btnMigrar->geometry().bottom() + form.lblLogo->y()) / 2;
        // x 125 is the middle of the 250-wide sidebar.
        EXPECT_EQ(image.pixelColor(125, y), violet);
        // Inside the main frame, left of the page.
        const QPoint inFrame = form.mainFrame->mapTo(form.MainWindow, QPoint(5, 300));
        EXPECT_EQ(image.pixelColor(inFrame), light);
        // The client header's dark violet, at the "CLIENTE" label's left padding.
        EXPECT_EQ(image.pixelColor(5, 5), QColor(0x31, 0x17, 0x4c));
    }
    // The wizard's field panel is white.
    showPage(form.frame_altacliente1);
    const QImage wizard = grab("main-altaCliente1");
    // A point 4 pixels in from the field panel's top-left corner, mapped into window coordinates.
    const QPoint inPanel = form.frame_camposaltacliente1->mapTo(form.MainWindow, QPoint(4, 4));
    EXPECT_EQ(wizard.pixelColor(inPanel), white);
}

}  // namespace
