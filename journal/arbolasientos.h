// The entries page's tree filled from its rows: in batches, with painting and
// sorting held off meanwhile, each item carrying its entry's ID.
#pragma once

#include "listaasientos.h"

#include <QTreeWidget>

namespace journal {

constexpr int kIdRole = Qt::UserRole;

void llenarArbol(QTreeWidget* tree, const QVector<FilaAsiento>& filas);

}  // namespace journal
