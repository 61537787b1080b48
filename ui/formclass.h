// The common shape of the form classes (ui_main, ui_asientos, ...).
//
// A form class is generated from a Qt Designer form by numerova-formgen: it
// derives from the uic class, so every widget, layout and spacer of the form is a
// member named by its object name (form.btnPlan, form.verticalLayout_4), and from
// FormClass, which adds what the window classes rely on:
//
//   init(parent)   creates the top widget (a QMainWindow or a QDialog) with that
//                  parent and builds the whole tree under it; texts last.
//   widget()       the top widget, also reachable as oWidget and under its form
//                  name (MainWindow, Dialog).
//   retranslate()  sets every text of the form again.
//   destroy()      drops the widget tree; every member is empty afterwards.
//   Q_(name)       the member of that name, letter case ignored; a name that is no
//                  member raises AppError GUI/1001 "Control <name> does not exist"
//                  through the program's error handler. Q_<QLineEdit>(name) also
//                  checks the member's class.
//   show(), exec(), resize(w, h), ...
//                  forwarded to the top widget; before init they do nothing.
//
// A form class builds and names widgets only: it connects no signal and fills no
// list; the window class derived from it does that.
#pragma once

#include "formtr.h"

#include <QDialog>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <type_traits>
#include <utility>
#include <vector>

namespace shell {

// One member of a form. Spacer items are not QObjects, so they are kept apart.
struct FormItem {
    QObject* object = nullptr;
    QSpacerItem* spacer = nullptr;
    bool isEmpty() const { return !object && !spacer; }
};

// Reads (and, when clear is set, empties) one member of a uic class. The form
// tables that numerova-formgen writes call this once per member.
template <class T>
FormItem reach(T*& member, bool clear) {
    FormItem item;
    if constexpr (std::is_base_of_v<QSpacerItem, T>)
        item.spacer = member;
    else
        item.object = member;
    if (clear) member = nullptr;
    return item;
}

template <class Generated>
struct FormMember {
    const char* name;
    FormItem (*access)(Generated&, bool clear);
};

template <class Generated>
using MemberTable = std::vector<FormMember<Generated>>;

// The error subcodes of a failed lookup.
constexpr int SubcodeNoControl = 1001;
constexpr int SubcodeWrongClass = 1002;

// What does not depend on the uic class: the name index and the errors.
class FormIndex {
public:
    // The form's name ("main", "asientos") and its top widget's ("MainWindow").
    const QString& formName() const { return formName_; }
    const QString& topName() const { return topName_; }

    // Every member name in the form's order: the top widget first, then each
    // object as the form lists it (a container before its contents).
    QStringList memberNames() const;

protected:
    FormIndex(const char* formName, const char* topName, std::vector<const char*> names);

    // Position of a member in memberNames(), letter case ignored; -1 when none.
    int position(QStringView name) const;

    // Hands the failed lookup to the error handler; returns when the handler lets
    // the request fail, throws the AppError when it raises.
    void missing(QStringView name) const;
    void wrongClass(QStringView name, const char* expected, const QObject* found) const;

private:
    QString formName_;
    QString topName_;
    QStringList names_;
    QHash<QString, int> byFoldedName_;
};

template <class Generated, class Top>
class FormClass : public Generated, public FormIndex {
    static_assert(std::is_base_of_v<QWidget, Top>, "the top widget of a form is a widget");

public:
    // The top widget; empty until init.
    Top* oWidget = nullptr;

    FormClass(const FormClass&) = delete;
    FormClass& operator=(const FormClass&) = delete;

    ~FormClass() {
        QObject::disconnect(watch_);
        delete oWidget;
    }

    // Builds the form once; a second call leaves the built form as it is.
    void init(QWidget* parent = nullptr) {
        if (oWidget) return;
        oWidget = new Top(parent);
        // A parent that deletes the top widget takes the tree with it; the members
        // must not outlive it.
        watch_ = QObject::connect(oWidget, &QObject::destroyed, [this] { forget(); });
        this->setupUi(oWidget);  // ends with the texts (retranslateUi)
    }

    Top* widget() const { return oWidget; }

    void retranslate() {
        if (oWidget) this->retranslateUi(oWidget);
    }

    // Drops the tree. The widgets go at the next turn of the event loop, so a
    // handler of one of them may call this; the members are empty at once.
    void destroy() {
        if (!oWidget) return;
        Top* top = oWidget;
        QObject::disconnect(watch_);
        forget();
        top->hide();
        top->deleteLater();
    }

    // The member of that name (letter case ignored), or an error.
    template <class T = QObject>
    T* Q_(QStringView name) const {
        const int at = position(name);
        if (at < 0) {
            missing(name);
            return nullptr;
        }
        const FormItem item = itemAt(at);
        if constexpr (std::is_same_v<T, QSpacerItem>) {
            if (item.object) wrongClass(name, "QSpacerItem", item.object);
            return item.spacer;
        } else {
            if (item.spacer) {
                wrongClass(name, T::staticMetaObject.className(), nullptr);
                return nullptr;
            }
            if (!item.object) return nullptr;  // before init
            T* typed = qobject_cast<T*>(item.object);
            if (!typed) wrongClass(name, T::staticMetaObject.className(), item.object);
            return typed;
        }
    }

    template <class T = QObject>
    T* Q_(const char* name) const {
        return Q_<T>(QString::fromUtf8(name));
    }

    // The member of that name without raising: empty when there is none.
    FormItem member(QStringView name) const {
        const int at = position(name);
        return at < 0 ? FormItem{} : itemAt(at);
    }

    // Calls fn(name, item) for every member in the form's order.
    template <class Fn>
    void forEachMember(Fn&& fn) const {
        const QStringList names = memberNames();
        for (int i = 0; i < names.size(); ++i) fn(names[i], itemAt(i));
    }

    // Operations of the top widget. Before init they do nothing and give nothing.
    void show() { if (oWidget) oWidget->show(); }
    void hide() { if (oWidget) oWidget->hide(); }
    bool close() { return oWidget ? oWidget->close() : false; }
    void resize(int w, int h) { if (oWidget) oWidget->resize(w, h); }
    int width() const { return oWidget ? oWidget->width() : 0; }
    int height() const { return oWidget ? oWidget->height() : 0; }
    bool isVisible() const { return oWidget && oWidget->isVisible(); }

    template <class T = Top, std::enable_if_t<std::is_base_of_v<QDialog, T>, int> = 0>
    int exec() { return oWidget ? oWidget->exec() : 0; }
    template <class T = Top, std::enable_if_t<std::is_base_of_v<QDialog, T>, int> = 0>
    void done(int result) { if (oWidget) oWidget->done(result); }

protected:
    FormClass(const char* formName, const char* topName, const MemberTable<Generated>& table)
        : FormIndex(formName, topName, namesOf(table)), table_(table) {
        forget();  // uic leaves its pointers uninitialised
    }

private:
    static std::vector<const char*> namesOf(const MemberTable<Generated>& table) {
        std::vector<const char*> names;
        names.reserve(table.size());
        for (const auto& m : table) names.push_back(m.name);
        return names;
    }

    // Position 0 is the top widget, then the table in order.
    FormItem itemAt(int at) const {
        if (at == 0) return FormItem{oWidget, nullptr};
        auto& generated = const_cast<Generated&>(static_cast<const Generated&>(*this));
        return table_[static_cast<size_t>(at - 1)].access(generated, false);
    }

    void forget() {
        oWidget = nullptr;
        for (const auto& m : table_) m.access(*this, true);
    }

    const MemberTable<Generated>& table_;
    QMetaObject::Connection watch_;
};

}  // namespace shell
