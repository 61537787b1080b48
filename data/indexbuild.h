// Building index files with the tag sets of the catalogue.
//
// Every builder of the program (start-up, new and selected fiscal years, client
// selection, chart import, reorganisation) writes CDX files the same way: open
// the table exclusively, so no other workstation reads an index while it is
// being built, create the tags in the given order, close. The order matters: a
// table that never selects a tag works in the first one.
//
// A table that another workstation holds open cannot be opened exclusively.
// Building a missing file (Keep), the holder is, as a rule, another workstation
// building that very file, which then serves: it is waited for with the lock
// patience (engine/patience.h). A table still held after that keeps its index
// file as it is and is reported as busy, and the builder that asked decides
// what to tell the user. Every open resets the network-error flag, so
// buildIndexes() sets it again at the end when any table was busy.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "catalog.h"

namespace indexbuild {

enum class WhenPresent {
    Keep,     // an index file that exists is left alone, even when it lacks a tag
    Replace,  // it is rebuilt, also when it cannot be read: written beside the old
              // one under the table's exclusive hold, then put in its place
};

struct Report {
    QStringList built;     // index files written, absolute paths
    QStringList kept;      // present and left alone (Keep)
    QStringList busy;      // the table was held elsewhere: nothing was done
    QStringList deferred;  // lacked tags, but the table was held elsewhere: left for a later call
};

// The index file of the table at dbfPath (".cdx" beside it), with `tags` in order.
// Returns false when the table is held by another workstation. Raises AppError
// when the table is missing or cannot be read. Files are found without regard
// to the case of their names.
bool buildIndex(const QString& dbfPath, const catalog::TagList& tags, WhenPresent mode,
                Report* report = nullptr);

// Every job of a builder, each in the folder its table lives in under `places`.
Report buildIndexes(const QVector<catalog::IndexJob>& jobs, const catalog::Places& places,
                    WhenPresent mode);

// Each index file of the jobs that exists but lacks a tag the catalogue gives its
// table (an older file, one built by a builder that leaves a tag out) gets the tags
// it lacks, probed and built under one exclusive open of the table. A table
// another workstation holds is left as it is and listed in `deferred`; its file
// still serves, and a later call adds the tags. Missing files are not built here,
// nor are files that cannot be read: the table's own opens report those.
Report addCatalogueTags(const QVector<catalog::IndexJob>& jobs, const catalog::Places& places);

// The start-up step of the main window: each missing index file of the program
// folder, with the tags in the catalogue's order. Existing files are not touched.
Report createProgramIndexes(const QString& programFolder);

}  // namespace indexbuild
