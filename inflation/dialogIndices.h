// The price indices and their monthly values: the index list, a new index, the
// values of one index (added and changed through DialogNuevoItemIndice).
#pragma once

#include <dataman.h>

#include <QDate>
#include <QDialog>

class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class DialogNuevoItemIndice : public QDialog, public Dataman {
public:
    // Adds a value to index `id`, or changes the one dated `fecha` when it is valid.
    DialogNuevoItemIndice(const QString& programa, qint64 id, const QDate& fecha = QDate(), QWidget* parent = nullptr);

    qint64 nIdIndice = 0;
    bool lModificacion = false;
    QDate aFecha;
    QDateEdit* dateEdit = nullptr;
    QLineEdit* lineEdit = nullptr;
    QPushButton* btn_agregar = nullptr;

    // Stores the value and closes with the index id; a text that is not a number,
    // or a month already taken, is told and the dialog stays open.
    void agregar();

private:
    QString programa_;
};

class DialogIndices : public QDialog, public Dataman {
public:
    explicit DialogIndices(const QString& programa, QWidget* parent = nullptr);

    qint64 nCurrentIdItem = 0;
    QFrame *frame_indices = nullptr, *frame_items = nullptr, *frame_nuevo_indice = nullptr;
    QTreeWidget *treeIndices = nullptr, *treeItems = nullptr;
    QLineEdit* line_indice = nullptr;

    void completarIndices();
    void crearIndice();
    void mostrarItems(qint64 id);
    void dialogNuevoItem();
    void eliminarItem();
    void modificarItem(QTreeWidgetItem* fila);

private:
    void pagina(QFrame* visible);
    QString programa_;
};
