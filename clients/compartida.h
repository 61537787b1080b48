// A client's folder in a program folder that a group shares (setgid and
// writable by the group). Every member opens the client's tables for writing,
// so each file and folder of the client must be the group's to write, its
// folders setgid so that what is made in them stays the group's. A client folder
// copied in with its modes kept (cp -a) or moved from a home folder is its
// owner's alone, and the next member's selection would fail at its first table.
// Selecting the client first gives back to the group what this user owns there,
// and stops, naming what another member owns, before any table is opened.
#pragma once

#include <QString>
#include <QStringList>

namespace compartida {

struct Revision {
    // The group that shares the program folder, by name when it has one.
    QString grupo;
    // The client folder, as given.
    QString carpeta;
    // What another member owns, or this user could not give back, and the group
    // cannot write: paths under the program folder, and their owners by name.
    QStringList ajenos;
    QStringList duenos;
    bool ok() const { return ajenos.isEmpty(); }
};

// Checks the client folder `carpeta` of the program folder `programa`. Outside a
// folder a group shares, nothing. What this user owns is given to the group
// (chown to the group, the owner's permissions for the group too, setgid on
// folders), through descriptors: links are never followed nor changed, and what
// is not a file or a folder is left alone.
Revision revisar(const QString& programa, const QString& carpeta);

// The one command that gives the whole client folder to the group.
QString comando(const Revision& r);
// The refusal of a selection, naming what is in the way, whose it is and the command.
QString mensaje(const Revision& r);

}  // namespace compartida
