// The filter dialogs of the journal book, the ledgers and the trial balance.
// Each is run modally by the listings page and hands its choice back through the
// caller's variables when exec() returns 1.
#pragma once

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QVector>

class listaAsi : public QDialog {
public:
    listaAsi(QWidget* parent, QDate& dDesde, QDate& dHasta, const QDate& dInicio, const QDate& dFin, int& nDesde,
             int& nHasta, int nPeriodoActual, const QString& cCarpeta);

    int nPeriodoActual;
    QComboBox* combo_tipolistado;
    QDateEdit* dateEdit;
    QDateEdit* dateEdit_2;
    QLineEdit* line_desde;
    QLineEdit* line_hasta;
    QPushButton* pushButton;

    void fechas();
    void habilitar(int n);
    void lista();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QDate& dDesde_;
    QDate& dHasta_;
    int& nDesde_;
    int& nHasta_;
    QString carpeta_;
};

// The account fields shared by the ledger and trial-balance filters.
class filtroCuentas : public QDialog {
protected:
    filtroCuentas(QWidget* parent, int nCliente, int nPeriodoActual, const QString& cPrograma, bool lImputables);
    bool eventFilter(QObject* o, QEvent* e) override;
    // The account-entry rule on a field; true when it names an account.
    bool validar(QLineEdit* campo, QLabel* nombre);
    void tecla(QKeyEvent* e, QLineEdit* campo, QLabel* nombre, int nCampo);
    int indexToMonth(int indice) const;
    void llenarMeses(QComboBox* combo);

public:
    QString cUsx;
    int nPeriodoActual;

protected:
    QString carpeta_;
    bool imputables_;
    QVector<QDate> meses_;
    QLineEdit* campo1_ = nullptr;
    QLineEdit* campo2_ = nullptr;
    QLabel* nombre1_ = nullptr;
    QLabel* nombre2_ = nullptr;
    QString mensajeRango_;
};

class listaMayor : public filtroCuentas {
public:
    listaMayor(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int nPeriodoActual,
               const QString& cPrograma);
    QLineEdit* lineEdit;
    QLineEdit* lineEdit_2;
    QLabel* label_3;
    QLabel* label_4;
    QRadioButton* radioButton;
    QRadioButton* radioButton_2;
    QComboBox* comboBox;
    QPushButton* pushButton;
    void listo();

private:
    QString& cDesde_;
    QString& cHasta_;
    int& nMes_;
};

class listaBalance : public filtroCuentas {
public:
    listaBalance(QWidget* parent, int nCliente, QString& cDesde, QString& cHasta, int& nMes, int& nColumnas,
                 bool& lSinCierre, int nPeriodoActual, const QString& cPrograma);
    QLineEdit* lineDesde;
    QLineEdit* lineHasta;
    QLabel* lblDesde;
    QLabel* lblHasta;
    QComboBox* comboMes;
    QComboBox* comboColumnas;
    QCheckBox* check_omiteCierre;
    QPushButton* btnListar;
    void listo();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QString& cDesde_;
    QString& cHasta_;
    int& nMes_;
    int& nColumnas_;
    bool& lSinCierre_;
};
