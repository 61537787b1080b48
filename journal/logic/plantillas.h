// Template entries (asiento tipo) of a fiscal year: a description and lines with
// account and detail, no amounts. asitipo holds one record per template, movitipo
// its lines.
//
// A template's number is the highest + 1, chosen and claimed while the file lock
// of asitipo is held, so two workstations never take the same one. The header is
// written before the lines and the lines of a number are cleared before a new
// template takes it: a process killed half-way leaves at worst a template with
// fewer lines, never lines that a later template would inherit.
#pragma once

#include "resultado.h"

#include <QString>
#include <QVector>

namespace journal {

struct LineaPlantilla {
    int item = 0;  // the grid row it came from (first = 1)
    QString cuenta;
    QString detalle;
};

struct Plantilla {
    quint32 recno = 0;  // in asitipo; 0 when not found
    int numero = 0;
    QString detalle;
    QVector<LineaPlantilla> lineas;  // in item order (read by leer only)
};

class Plantillas {
public:
    explicit Plantillas(QString carpetaAnio);

    // A new template; `numero` gets its number. Lines without an account are left out.
    // Refused only when another workstation holds a table, in the data layer's words.
    ::Resultado guardar(const QString& detalle, const QVector<LineaPlantilla>& lineas, int* numero);
    // The templates in number order, without their lines. False when another
    // workstation holds the table.
    bool lista(QVector<Plantilla>* out) const;
    // One template with its lines, by number; recno 0 when there is none.
    Plantilla leer(int numero) const;
    // One template by its record number in asitipo (what the picker answers).
    Plantilla leerRegistro(quint32 recno) const;
    // Blanks the template and its lines.
    ::Resultado eliminar(int numero);

private:
    QVector<LineaPlantilla> lineasDe(int numero) const;
    QString carpeta_;
};

}  // namespace journal
