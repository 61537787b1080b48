// The on-screen ledger of one account, opened from the chart page: one row per
// entry with lines on the account, its totals, the neighbouring accounts with
// lines, and the entry opened for modification on a double-click.
#pragma once

#include "ui_mayor.h"
#include "wiring.h"

#include <QTreeWidgetItem>
#include <functional>

// The window is built from the form mayor, without a parent: a window of its own.
class Mayor : public ui_mayor {
public:
    Mayor(const QString& cCuenta, int nCurCli, int nPeriodoActual, const QString& cPrograma);

    int nCurCli;
    int nPeriodoActual;

    void completarTree(const QString& cCuenta);
    void modificarAsiento(QTreeWidgetItem* item);
    void anterior();
    void siguiente();

    // How an entry is opened for modification: (parent, client, fiscal year,
    // entry id). The main window installs the entry dialog here; the dialog it
    // opens is a child of this window, so it closes with it.
    using AbrirAsiento = std::function<void(QWidget*, int, int, qint64)>;
    // Where a row keeps the id of its entry: the number shown may be shared or 0.
    static constexpr int kIdRole = Qt::UserRole + 1;
    static void setAbrirAsiento(AbrirAsiento f);

private:
    void ajustarColumnas();
    QString carpeta_;
    shell::Wiring oWiring_;
};
