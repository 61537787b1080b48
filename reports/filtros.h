// The filter dialogs of the journal book, the ledgers and the trial balance.
// Each is run modally by the listings page and hands its choice back through the
// caller's variables when exec() returns 1. Their widgets come from the forms
// listaasi, listamayor and balance.
#pragma once

#include "ui_balance.h"
#include "ui_listaasi.h"
#include "ui_listamayor.h"
#include "wiring.h"

#include <dataman.h>

#include <QDate>
#include <QKeyEvent>
#include <QString>
#include <QVector>

class listaAsi : public ui_listaasi {
public:
    listaAsi(QWidget* parent, QDate& dDesde, QDate& dHasta, const QDate& dInicio, const QDate& dFin, int& nDesde,
             int& nHasta, int nPeriodoActual, const QString& cCarpeta);

    int nPeriodoActual;

    void fechas();
    void habilitar(int n);
    void lista();

private:
    bool botones(QKeyEvent* e, QWidget* campo);

    QDate& dDesde_;
    QDate& dHasta_;
    int& nDesde_;
    int& nHasta_;
    QString carpeta_;
    shell::Wiring oWiring_;
};

// The two account fields shared by the ledger and trial-balance filters: the
// year's folder and months, the client's mask and the account-entry rule. The
// dialog that holds it names its fields and labels and receives the Tab presses
// by which a field moves the focus on.
class filtroCuentas {
public:
    filtroCuentas(int nCliente, int nPeriodoActual, const QString& cPrograma, bool lImputables,
                  QString mensajeRango);

    void atar(shell::Wiring& w, QDialog* dialogo, QLineEdit* campo1, QLabel* nombre1, QLineEdit* campo2,
              QLabel* nombre2);
    // The account-entry rule on a field; true when it names an account.
    bool validar(QLineEdit* campo, QLabel* nombre) const;
    void tecla(QKeyEvent* e, QLineEdit* campo, QLabel* nombre, int nCampo);
    int indexToMonth(int indice) const;
    void llenarMeses(QComboBox* combo) const;

    QString cUsx;
    QString carpeta;

private:
    bool imputables_;
    QString mensajeRango_;
    QVector<QDate> meses_;
    QDialog* dialogo_ = nullptr;
    QLineEdit* campo1_ = nullptr;
};

class listaMayor : public ui_listamayor, public Dataman {
public:
    listaMayor(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int nPeriodoActual,
               const QString& cPrograma);

private:
    filtroCuentas cuentas_;

public:
    // The client's mask, the one the account fields are read with.
    QString& cUsx;
    int nPeriodoActual;

    void tecla(QKeyEvent* e, QLineEdit* campo, QLabel* nombre, int nCampo) { cuentas_.tecla(e, campo, nombre, nCampo); }
    void listo();
    int indexToMonth(int indice) const { return cuentas_.indexToMonth(indice); }

private:
    QString& cDesde_;
    QString& cHasta_;
    int& nMes_;
    shell::Wiring oWiring_;
};

class listaBalance : public ui_balance, public Dataman {
public:
    listaBalance(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int& nColumnas,
                 bool& lSinCierre, int nPeriodoActual, const QString& cPrograma);

private:
    filtroCuentas cuentas_;

public:
    // The client's mask, the one the account fields are read with.
    QString& cUsx;
    int nPeriodoActual;

    void listo();
    int indexToMonth(int indice) const { return cuentas_.indexToMonth(indice); }
    void tecla(QKeyEvent* e, QLineEdit* campo, QLabel* nombre, int nCampo) { cuentas_.tecla(e, campo, nombre, nCampo); }

private:
    QString& cDesde_;
    QString& cHasta_;
    int& nMes_;
    int& nColumnas_;
    bool& lSinCierre_;
    shell::Wiring oWiring_;
};
