// The price indices and their monthly values: the index list, a new index, the
// values of one index (added and changed through DialogNuevoItemIndice), and the
// consumer-price download into index 1 (ipc.h).
#pragma once

#include "ipc.h"
#include "ui_dialogIndices.h"
#include "ui_dialogNuevoItemIndice.h"
#include "wiring.h"

#include <dataman.h>

#include <QDate>

class QTreeWidgetItem;

class DialogNuevoItemIndice : public ui_dialogNuevoItemIndice, public Dataman {
public:
    // Adds a value to index `id`, or changes the one dated `fecha` when it is valid.
    // Run, it answers the id when a value was saved and 0 otherwise.
    DialogNuevoItemIndice(const QString& programa, qint64 id, const QDate& fecha = QDate());

    qint64 nIdIndice = 0;
    bool lModificacion = false;
    QDate aFecha;

    void init(qint64 id, const QDate& fecha = QDate());
    // Stores the value and closes with the index id; a text that is not a number,
    // or a month already taken, is told and the dialog stays open.
    void agregar();

private:
    QString programa_;
    shell::Wiring oWiring_;
};

class DialogIndices : public ui_dialogIndices, public Dataman {
public:
    explicit DialogIndices(const QString& programa);

    qint64 nCurrentIdItem = 0;
    // Where the download asks; the program's settings unless set otherwise.
    ipc::Servicio servicio = ipc::Servicio::delPrograma();

    void init();
    void completarIndices();
    void crearIndice();
    // Removing an index is not offered: what would become of its values and of
    // the accounts adjusted by it is not settled.
    void eliminarIndice(qint64 id);
    void mostrarItems(qint64 id);
    void dialogNuevoItem();
    void eliminarItem();
    // The row keeps its full date (the text shows two digits of the year).
    void modificarItem(QTreeWidgetItem* fila);
    void actualizarIpc();
    QByteArray jf_Get(const QString& direccion, QString& error, const http::HeaderFields& campos);

private:
    void pagina(QFrame* visible);
    QString programa_;
    shell::Wiring oWiring_;
};
