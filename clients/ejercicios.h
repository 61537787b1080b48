// The fiscal years of one client: its periodo table in the client folder and one
// folder per year, named by the year of the end date.
//
// A new year never goes into a folder that already holds files, and the refusal
// of a second new year while the one before the newest is open is made again
// under periodo's file lock, so two workstations cannot both open the same year.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include "cambios.h"
#include "resultado.h"

namespace ejercicios {

struct Ejercicio {
    int periodo = 0;
    QDate fechaIni;
    QDate fechaFin;
    bool actual = false;
    bool abierto = false;
    bool cerrado = false;
    bool migrado = false;
};

// A client's years, or the reason they could not be read: while another
// workstation holds periodo the list is not empty but busy.
struct Lista : Resultado {
    QVector<Ejercicio> filas;
    QVector<Ejercicio>::const_iterator begin() const { return filas.begin(); }
    QVector<Ejercicio>::const_iterator end() const { return filas.end(); }
    int size() const { return filas.size(); }
    // The year flagged PERACTUAL, else the highest; 0 when there is none.
    int elegido() const;
};

// The next fiscal year as it would be opened, or the reason it cannot be.
struct Propuesta : Resultado {
    int periodo = 0;
    QDate fechaIni;
    QDate fechaFin;
    // "¿Crear ejercicio con fecha de cierre dd/mm/yyyy?"
    QString pregunta() const;
};

// The end of the year after one that ends on `fin`: the same day and month a
// year later; when that day does not exist (29 February), the last day of the
// month.
QDate finSiguiente(const QDate& fin);

class Ejercicios {
public:
    Ejercicios(const QString& programa, int cliente);

    // False when the client id is not greater than 0: no folder is named then.
    bool valido() const { return cliente_ > 0; }
    const QString& carpetaCliente() const { return carpetaCliente_; }
    QString carpeta(int periodo) const;  // empty unless both ids are greater than 0

    // Builds periodo.cdx (tags periodo, peractual) when it is missing.
    Resultado prepararIndice();
    // Rows with PERIODO greater than 0, by ascending year; the busy table's
    // message when another workstation holds periodo.
    Lista listar() const;
    // listar().elegido(): 0 also when periodo is held elsewhere.
    int elegido() const;
    // The index files of the year's tables that are missing, with the tag set of a
    // selection. Refused, and nothing selected, when a table is held elsewhere.
    // Then the catalogue's tags an existing file lacks are added, each file's when
    // its table is not held elsewhere.
    Resultado indicesFaltantes(int periodo) const;
    // Moves PERACTUAL to the year under periodo's file lock.
    Resultado marcarActual(int periodo);

    Propuesta proponerSiguiente() const;
    // Opens the proposed year: its folder with the empty tables of 0/ and the
    // newest year's chart and settings, every index file, the counters at 0, the
    // periodo row, and the dates in usuario. The year is not selected here.
    Resultado crearSiguiente(const Propuesta& propuesta);
    // Completes an opening of a year whose writer died (cambios.h): a half-built
    // folder removed, or the year's row and dates written.
    Resultado completarPendiente();

private:
    cambios::EnCurso enCurso() const;
    QString tablaPeriodo() const;
    QString programa_;
    int cliente_;
    QString carpetaCliente_;
};

extern const char* const kCerrarAntes;  // followed by the year

}  // namespace ejercicios
