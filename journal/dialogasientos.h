// The entry dialog: a journal entry typed, shown, modified and saved, then the
// next one. Modeless; one window serves for many entries.
//
// The window keeps the client and fiscal year it was opened for: every read and
// write goes to that year's folder (absolute), whatever the main window selects
// meanwhile. Entries are known by ID; the number field only finds one. Every
// write goes through journal::Diario and journal::Plantillas.
#pragma once

#include "diario.h"
#include "ui_asientos.h"
#include "wiring.h"

#include <dataman.h>
#include <selectores.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVector>
#include <functional>

class dialogasientos : public ui_asientos, public Dataman {
public:
    // One editable grid row: account, account name, detail, debit, credit.
    struct Fila {
        QLineEdit* cuenta = nullptr;
        QLineEdit* nombre = nullptr;
        QPlainTextEdit* detalle = nullptr;
        QLineEdit* debe = nullptr;
        QLineEdit* haber = nullptr;
    };

    // parent: the window it belongs to; cPrograma: the program folder; oTree: the
    // entries list to keep up to date after a save, or null; lModifica: opened to
    // modify an entry (the caller shows it with mostrarId and modificar).
    dialogasientos(QWidget* parent, const QString& cPrograma, int nCurCli, QTreeWidget* oTree, bool lModifica,
                   int nPeriodo);

    // A window that deletes itself once closed; the callers of the main window
    // and the ledger open it this way.
    static dialogasientos* abrir(QWidget* parent, const QString& cPrograma, int nCurCli, QTreeWidget* oTree,
                                 bool lModifica, int nPeriodo);
    // Such a window shown on entry nId to modify it, for the entries page and
    // the ledger. An entry another workstation has deleted is told at once
    // instead, over `parent`, and the list (when given) is filled again: null then.
    static dialogasientos* abrirModificacion(QWidget* parent, const QString& cPrograma, int nCurCli,
                                             QTreeWidget* oTree, int nPeriodo, qint64 nId);

    void nuevo();
    void mostrarId(qint64 nId);  // makes nId the entry shown, then mostrar
    void mostrar();
    void buscaAsi();
    // False, and nothing made editable, when the entry shown no longer exists.
    bool modificar();
    void guardar();
    void graba();
    void insertRow(int nPos, bool lEditable, const QStringList& aTextos = {});
    void calcula();
    bool control(int nRow, bool lImportes = true) const;
    void controlarLongitud(int nRow);
    void delrow();
    void agregamovi();
    void guardatipo();
    void carga();
    void importar(quint32 nRegistro);

    QVector<Fila> aTextEdit;
    bool lEdit = false;
    bool lCtrl = false;
    QString cUsx;
    int nCurCli = 0;
    bool lHuboCambios = false;
    QTreeWidget* oTreeAsientos = nullptr;
    bool lModifica = false;
    int nPeriodoActual = 0;

    const QString& carpetaAnio() const { return oDiario_.carpeta(); }
    qint64 idMostrado() const { return nIdActual_; }

    // How a picker is run (the one handed over, over this window, by default);
    // tests choose for the user.
    std::function<quint32(const selectores::Registros&)> elegirRegistro;
    // The question when a text is both a code and an alias: 0 takes the code, 1 the alias.
    std::function<int(const QString& codigo, int alias)> elegirModo;

    static const char* const kEstiloAviso;

protected:
    // The dialog's messages and questions belong to it, not to the main window.
    QWidget* ventanaPrincipal() const override { return Dialog; }

private:
    int filaDe(const QObject* celda) const;
    bool focus(QKeyEvent* e, const QObject* celda, int nCol);
    void buscarCuenta(int nRow);
    void pickerCuentas(int nRow);
    void importeIngresado(int nRow, bool lDebe);
    void importeDejado(QLineEdit* celda, Qt::FocusReason razon);
    void edit(int nRow, bool lDebe);
    void vaciarGrilla();
    void ajustarColumnas();
    bool ignore(QKeyEvent* e);
    bool teclaFecha(QKeyEvent* e);
    bool teclaDetalle(QKeyEvent* e);
    void f1(QKeyEvent* e);
    bool cerrarVentana(QEvent* e);
    void pickerAsientos();
    void pickerPlantillas();
    void actualizarLista(const journal::Guardado& g, bool lNuevo);
    void ensancharColumnas(const QTreeWidgetItem* item);
    journal::Linea lineaDe(int nRow) const;
    // A refusal of the journal, in its words (textos.h).
    void alerta(const journal::Razon& razon);
    void alerta(journal::Razon::Tipo tipo);

    journal::Diario oDiario_;
    qint64 nIdActual_ = 0;    // the entry shown in browse mode (0: none)
    qint64 nIdModifica_ = 0;  // the entry being modified
    shell::Wiring oWiring_;
};
