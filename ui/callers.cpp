// Names and line numbers of the callers in an error's chain.
//
// The chain holds bare return addresses (taken cheaply when the error was
// raised). Here, only for an error that is reported, they are looked up in the
// loaded modules' symbol tables and DWARF line tables through elfutils' libdw.
// Functions the compiler inlined have no frame of their own; their scopes are
// read from the DWARF tree so the report still lists them, each with the line
// it was at. Only frames in the program's own sources are listed, each with
// its file (relative to the source tree) and line.
#include "errorsys.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QVector>

namespace errorsys {

namespace {

constexpr int kMaxForeign = 12;

QString demangled(const char* name) {
    if (!name || !*name) return {};
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && text ? text : name);
    std::free(text);
    return result;
}

// "ns::C::f(int) const" -> "ns::C::f": the line number takes the parentheses.
QString withoutParameters(QString name) {
    int clone = name.indexOf(QLatin1String(" [clone"));
    if (clone > 0) name.truncate(clone);
    static const char* const qualifiers[] = {" const", " volatile", " &&", " &", " noexcept"};
    for (bool again = true; again;) {
        again = false;
        for (const char* q : qualifiers) {
            if (name.endsWith(QLatin1String(q))) {
                name.chop(int(qstrlen(q)));
                again = true;
            }
        }
    }
    if (!name.endsWith(QLatin1Char(')'))) return name;
    int depth = 0;
    for (int i = name.size() - 1; i >= 0; --i) {
        if (name[i] == QLatin1Char(')')) ++depth;
        else if (name[i] == QLatin1Char('(') && --depth == 0) return name.left(i);
    }
    return name;
}

QString dieName(Dwarf_Die* die) {
    Dwarf_Attribute attr;
    const char* linkage = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_linkage_name, &attr));
    if (!linkage)
        linkage = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_MIPS_linkage_name, &attr));
    if (linkage) return withoutParameters(demangled(linkage));
    const char* plain = dwarf_diename(die);
    return plain ? QString::fromUtf8(plain) : QString();
}

int callLine(Dwarf_Die* inlined) {
    Dwarf_Attribute attr;
    Dwarf_Word line = 0;
    if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attr), &line) != 0) return 0;
    return int(line);
}

// The source file an inlined function was called from, from its unit's file table.
QString callFile(Dwarf_Die* cu, Dwarf_Die* inlined) {
    Dwarf_Attribute attr;
    Dwarf_Word index = 0;
    if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attr), &index) != 0) return {};
    Dwarf_Files* files = nullptr;
    size_t count = 0;
    if (dwarf_getsrcfiles(cu, &files, &count) != 0 || index >= count) return {};
    const char* name = dwarf_filesrc(files, index, nullptr, nullptr);
    return name ? QString::fromUtf8(name) : QString();
}

// One frame: the function, the source file it is in (empty when unknown) and
// the line it was at.
struct Frame {
    QString name;
    QString file;
    int line = 0;
};

// The frames at one address: the inlined functions innermost first, then the
// function that holds the address.
void framesAt(Dwfl* dwfl, Dwarf_Addr pc, QVector<Frame>& out, bool& reachedMain) {
    Dwfl_Module* module = dwfl_addrmodule(dwfl, pc);
    if (!module) return;
    const char* symbol = dwfl_module_addrname(module, pc);
    if (!symbol) return;
    const QString outer = withoutParameters(demangled(symbol));

    int line = 0;
    QString file;
    if (Dwfl_Line* src = dwfl_module_getsrc(module, pc)) {
        const char* name = dwfl_lineinfo(src, nullptr, &line, nullptr, nullptr, nullptr);
        if (name) file = QString::fromUtf8(name);
    }

    Dwarf_Addr bias = 0;
    if (Dwarf_Die* cu = dwfl_module_addrdie(module, pc, &bias)) {
        Dwarf_Die* scopes = nullptr;
        const int n = dwarf_getscopes(cu, pc - bias, &scopes);
        for (int i = 0; i < n; ++i) {
            if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
            out << Frame{dieName(&scopes[i]), file, line};
            // The function it was inlined into is at the line of the call.
            line = callLine(&scopes[i]);
            file = callFile(cu, &scopes[i]);
        }
        std::free(scopes);
    }
    out << Frame{outer, file, line};
    if (outer == QLatin1String("main")) reachedMain = true;
}

// The program's own sources: frames of the toolkit, the C library and the test
// framework carry no line of ours and would only bury the ones that matter.
QString ownFile(const QString& file) {
    static const QString root = QDir::cleanPath(QStringLiteral(NUMEROVA_SOURCE_ROOT)) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(file);
    if (!clean.startsWith(root)) return {};
    return clean.mid(root.size());
}

}  // namespace

QStringList callerNames(const engine::CallChain& chain) {
    QStringList out;
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) return out;
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return out;
    }
    bool skipping = true;  // the error object's own construction is no caller
    bool reachedMain = false;
    QStringList foreign;   // named frames outside our sources, should none be ours
    for (int i = 0; i < chain.count && !reachedMain; ++i) {
        // A return address points after the call; the call itself is one byte back.
        const Dwarf_Addr pc = Dwarf_Addr(chain.frames[i]) - 1;
        QVector<Frame> frames;
        framesAt(dwfl, pc, frames, reachedMain);
        for (const Frame& f : frames) {
            if (skipping && (f.name.startsWith(QLatin1String("engine::AppError::AppError")) ||
                             f.name.startsWith(QLatin1String("engine::CallChain::"))))
                continue;
            skipping = false;
            const QString file = ownFile(f.file);
            if (file.isEmpty()) {
                if (foreign.size() < kMaxForeign) foreign << QStringLiteral("%1(%2)").arg(f.name).arg(f.line);
                continue;
            }
            out << QStringLiteral("%1(%2) %3").arg(f.name).arg(f.line).arg(file);
        }
    }
    dwfl_end(dwfl);
    // A program built without line tables still names where it was.
    return out.isEmpty() ? foreign : out;
}

}  // namespace errorsys
