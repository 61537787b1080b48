/*
 * Translates the generated forms' texts under the two fixed contexts "MainWindow" and "Dialog",
 * and implements FormIndex. FormIndex is the name index that a FormClass builds from its member
 * table and searches without regard to letter case. A failed lookup becomes a GUI AppError that
 * engine::decide settles, and it is thrown only when the decision is Raise. Position 0 of the
 * index is always the top widget, and position i + 1 is entry i of the table, which is the
 * numbering FormClass::itemAt expects.
 */
#include "formclass.h"

#include "engine/error.h"

#include <QCoreApplication>

namespace shell {

QString trMainWindow(const char* text, const char* disambiguation) {
    return QCoreApplication::translate("MainWindow", text, disambiguation);
}

QString trDialog(const char* text, const char* disambiguation) {
    return QCoreApplication::translate("Dialog", text, disambiguation);
}

namespace {
// The subsystem tag of the errors the forms raise.
const QString GuiSubsystem = QStringLiteral("GUI");

// Both the stored keys and the searched names pass through the same case folding, so "BtnPlan" and
// "btnplan" reach one entry.
QString folded(QStringView name) { return name.toString().toCaseFolded(); }
}  // namespace

FormIndex::FormIndex(const char* formName, const char* topName, std::vector<const char*> names)
    : formName_(QString::fromUtf8(formName)), topName_(QString::fromUtf8(topName)) {
    // The extra slot is for the top widget's name, which comes before every table name.
    names_.reserve(static_cast<int>(names.size()) + 1);
    names_ << topName_;
    // Appended in table order, so the name at position i + 1 belongs to table entry i.
    for (const char* n : names) names_ << QString::fromUtf8(n);
    // Names that differ only in letter case: the first in the form's order wins,
    // as a search from the top would find it.
    for (int i = names_.size() - 1; i >= 0; --i) byFoldedName_.insert(folded(names_[i]), i);
}

QStringList FormIndex::memberNames() const { return names_; }

// An absent key falls back to -1, the "none" value that Q_ and member() check for.
int FormIndex::position(QStringView name) const { return byFoldedName_.value(folded(name), -1); }

void FormIndex::missing(QStringView name) const {
    const QString n = name.toString();
    engine::AppError error(engine::KindArgument, GuiSubsystem, SubcodeNoControl,
                           QStringLiteral("Control <%1> does not exist").arg(n), QString(),
                           QStringLiteral("Q_") + n);
    // When the decision is not Raise, this returns normally and the caller gives back nullptr.
    if (engine::decide(error) == engine::ErrorAction::Raise) throw error;
}

void FormIndex::wrongClass(QStringView name, const char* expected, const QObject* found) const {
    const QString n = name.toString();
    // Q_ passes a null `found` only when the member is a spacer item, which has no meta-object to
    // name its class.
    const QString actual = found ? QString::fromUtf8(found->metaObject()->className())
                                 : QStringLiteral("QSpacerItem");
    engine::AppError error(engine::KindArgument, GuiSubsystem, SubcodeWrongClass,
                           QStringLiteral("Control <%1> is a %2, not a %3")
                               .arg(n, actual, QString::fromUtf8(expected)),
                           QString(), QStringLiteral("Q_") + n);
    if (engine::decide(error) == engine::ErrorAction::Raise) throw error;
}

}  // namespace shell
