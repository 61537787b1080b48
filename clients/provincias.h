// The provinces and their localities of the program folder (codprovi and
// localidades), as the client wizard offers them.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace provincias {

struct Provincia {
    QString codigo;
    QString nombre;
};

// The provinces in the Spanish order of their names (not the byte order of
// their index); nothing when codprovi cannot be
// opened (another workstation holds it).
std::optional<QVector<Provincia>> provincias(const QString& programa);

// The localities of one province in the Spanish order of their names; empty when the
// table cannot be opened.
QStringList localidades(const QString& programa, const QString& codProvi);

}  // namespace provincias
