// Names and line numbers of the callers in an error's chain.
//
// The chain holds bare return addresses (taken cheaply when the error was
// raised). Here, only for an error that is reported, they are looked up in the
// loaded modules' symbol tables and DWARF line tables through elfutils' libdw.
// Functions the compiler inlined have no frame of their own; their scopes are
// read from the DWARF tree so the report still lists them, each with the line
// it was at.
#include "errorsys.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>

namespace errorsys {

namespace {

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

// The frames at one address: the inlined functions innermost first, then the
// function that holds the address.
void framesAt(Dwfl* dwfl, Dwarf_Addr pc, QStringList& out, bool& reachedMain) {
    Dwfl_Module* module = dwfl_addrmodule(dwfl, pc);
    if (!module) return;
    const char* symbol = dwfl_module_addrname(module, pc);
    if (!symbol) return;
    QString outer = withoutParameters(demangled(symbol));

    int line = 0;
    if (Dwfl_Line* src = dwfl_module_getsrc(module, pc))
        dwfl_lineinfo(src, nullptr, &line, nullptr, nullptr, nullptr);

    Dwarf_Addr bias = 0;
    if (Dwarf_Die* cu = dwfl_module_addrdie(module, pc, &bias)) {
        Dwarf_Die* scopes = nullptr;
        int n = dwarf_getscopes(cu, pc - bias, &scopes);
        for (int i = 0; i < n; ++i) {
            if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
            out << QStringLiteral("%1(%2)").arg(dieName(&scopes[i])).arg(line);
            // The function it was inlined into is at the line of the call.
            line = callLine(&scopes[i]);
        }
        std::free(scopes);
    }
    out << QStringLiteral("%1(%2)").arg(outer).arg(line);
    if (outer == QLatin1String("main")) reachedMain = true;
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
    for (int i = 0; i < chain.count && !reachedMain; ++i) {
        // A return address points after the call; the call itself is one byte back.
        Dwarf_Addr pc = Dwarf_Addr(chain.frames[i]) - 1;
        QStringList frames;
        framesAt(dwfl, pc, frames, reachedMain);
        for (const QString& f : frames) {
            if (skipping && (f.startsWith(QLatin1String("engine::AppError::AppError(")) ||
                             f.startsWith(QLatin1String("engine::CallChain::"))))
                continue;
            skipping = false;
            out << f;
        }
    }
    dwfl_end(dwfl);
    return out;
}

}  // namespace errorsys
