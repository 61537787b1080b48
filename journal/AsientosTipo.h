// The template entries of a fiscal year: the list, the lines of one, deletion.
// Templates are known by number; the window reads and writes through
// journal::Plantillas on the year it was opened for.
#pragma once

#include "ui_asientosTipo.h"
#include "wiring.h"

#include <QString>

class AsientosTipo : public ui_asientosTipo {
public:
    // cCarpetaAnio: the fiscal year's folder (absolute).
    explicit AsientosTipo(const QString& cCarpetaAnio);

    void completarTree();
    void setHeaders();
    void visualizarAsiento(int nNumero);
    void confirmarBaja();
    void eliminar(int nNumero);
    void atras();

private:
    QString cCarpeta_;
    shell::Wiring oWiring_;
};
