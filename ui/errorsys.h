// The program's global error handler and its error report.
//
// MAIN installs DEFERROR as the engine's handler (MYERRORSYS) before anything
// can fail. DEFERROR settles the expected conditions silently (division by zero,
// a lock still held by another workstation, a table held elsewhere, a refused
// append lock); a lock still held when its operation has waited long enough is
// told as a table in use at another workstation, with Retry. Every other error
// is written up as a report; the handler sends the report
// when a report address is configured, and asks the user in a critical box
// whether to abort the program, retry the operation or let it fail.
//
// Everything that would need a person or a network goes through a replaceable
// hook (the box, the report's sending), and the decisions are plain functions,
// so tests drive the whole handler without either.
#pragma once

#include <engine/error.h>
#include <messages.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace errorsys {

// ---------------------------------------------------------------- decisions

// What the handler does with an error before anyone is asked.
enum class Step {
    Substitute,  // division by zero: the result is 0, nothing shown
    RetryLock,   // a lock not obtained: retry, nothing shown
    NetFail,     // a table held elsewhere or a refused append lock: the
                 // network-error flag is set and the operation fails, nothing shown
    Ask,         // report the error and ask the user
};

// lockWaitOver: the retries of the current lock wait have lasted longer than
// the handler waits for a lock; the lock error is then reported and asked.
Step classify(const engine::AppError& error, bool lockWaitOver);

// The box's answer: the program's one message hook answers error boxes too.
using BoxButton = messages::ErrorChoice;

struct BoxButtons {
    bool retry = false;   // the operation can be retried
    bool ignore = false;  // the operation can fail with its default
    // Abort is always offered and is the default button.
};
BoxButtons buttonsFor(const engine::AppError& error);

// What the answer means for the failing operation. Abort, or an answer the box
// did not offer, ends the program: the result is then Raise, which DEFERROR
// never returns (it ends the program instead).
engine::ErrorAction actionFor(const engine::AppError& error, BoxButton answer);

// ---------------------------------------------------------------- texts

// "Error"/"Warning", the subsystem ("???" when empty), "/", the subcode ("???"
// when 0, which no error uses as a real subcode), two blanks and the
// description when there is one, then ": " and the file name, or else ": " and
// the operation, when either is given.
QString ERRORMESSAGE(const engine::AppError& error);

// ERRORMESSAGE plus " (DOS Error n)" when the error carries an OS code.
QString messageLine(const engine::AppError& error);

// One "name(line) file" per frame of the chain in the program's own sources,
// from where the error was raised outwards to main; file is relative to the
// source tree. Names are demangled and lose their parameter list. Frames of the
// toolkit and the system libraries are left out; when no frame is ours (a build
// without line tables) the named frames are given as "name(line)" instead.
QStringList callerNames(const engine::CallChain& chain);

// CR LF, the message line, then CR LF + "Called from " + caller for each caller.
QString reportText(const QString& messageLine, const QStringList& callers);
QString reportText(const engine::AppError& error);

// The report text as UTF-8, in Base64 (standard alphabet, "=" padding), with
// CR LF after every 76 characters and after the last line.
QByteArray reportBase64(const QString& report);

// ---------------------------------------------------------------- the report

// Who the installation is.
struct Installation {
    QString serie;
    QString cuit;
    QString nombre;
};
// What a report says when the program folder's tables tell nothing.
void setInstallation(const Installation& who);

// The installation as the program folder's tables tell it: the client this
// workstation works on (config by host name, else the first client in usuario),
// with its code as serie, its CUIT and its name, trimmed. Only reads, and never
// raises: a table that cannot be read leaves the fields empty. MYERRORSYS's
// folder is read so at every report, since the client changes during a run.
Installation installationFrom(const QString& programFolder, const QString& workstation);

// Where reports go. Only an https address is accepted; anything else (and the
// default, no address) means reports are never sent. MYERRORSYS takes the
// address from the environment variable NUMEROVA_ERROR_REPORT_URL when set.
// Returns false when the address was refused (the previous one is dropped too).
bool setReportAddress(const QUrl& address);
QUrl reportAddress();

// The form body of a report: serie, cuit, nombre, workstat, mensaje, in this
// order, each value trimmed and percent-encoded in full (the CR LF pairs of the
// Base64 text included).
QByteArray reportBody(const Installation& who, const QString& workstation,
                      const QString& report);

// Sends one report (an https POST of a form body). It must not wait for the
// network: the box is shown while the report is on its way.
using ReportSender = std::function<void(const QUrl& address, const QByteArray& body)>;
// Replaces the sender; an empty one restores the real one. Returns the previous.
ReportSender setReportSender(ReportSender sender);

// Sends the report when an address is configured; does nothing otherwise.
// Network failures are ignored: a report that cannot be sent is lost.
void REGISTRARERROR(const QString& report);

// Waits, at most timeoutMs, for reports still on their way (before the program
// ends after an Abort). True when none is left.
bool flushReports(int timeoutMs);

// ---------------------------------------------------------------- the box

constexpr const char* kBoxTitle = "A run-time error has occurred";
// The box of a table another workstation keeps past the lock wait: it names the
// table ("La tabla asientos está en uso en otra terminal.") under this title.
constexpr const char* kBusyBoxTitle = "Tabla en uso";

struct BoxRequest {
    QString text;
    QString title;
    BoxButtons buttons;
};

// The error box: only while the application runs; during its exit (or without
// an application that can show widgets) nothing is shown and the answer is Abort.
// Otherwise the box goes through the program's message hook (messages::setHook),
// so tests answer it; without a hook for error boxes the real box is shown.
BoxButton errorBox(const BoxRequest& request);

// The real box: modal, without parent, critical icon, white background; the
// first line of the text as the message and the rest (the callers) in a
// scrollable detail area, shown open; Abort, plus Retry and Ignore when offered; Abort is the default and the answer when
// the box is dismissed otherwise. Its signature is the message hook's, so that
// the program can install it there.
BoxButton showErrorBox(const QString& text, const QString& title, bool canRetry,
                       bool canIgnore);

// ---------------------------------------------------------------- the handler

// The program folder whose tables reports read the installation from; empty:
// none, only setInstallation's values.
void setReportFolder(const QString& programFolder);

// Makes DEFERROR the engine's handler. programFolder is the folder MAIN started in.
void MYERRORSYS(const QString& programFolder);

// The handler. Returns Retry, Default or Substitute; an aborted error ends the
// program (all windows closed, the event loop told to end with 1, exit code 1).
// An error raised while the handler itself is at work is not reported again: it
// gets the silent rules, else its default, else propagates.
engine::ErrorAction DEFERROR(const engine::AppError& error);

// How long one operation (engine::UserOperation) waits for its locks before the
// handler asks (10 s), counted from its first lock error, reset when the
// operation ends or the user answers the box. Tests shorten it.
void setLockWaitMs(int ms);
// The clock the lock wait is measured with (milliseconds); an empty one restores
// the real one. With a clock of its own the handler does not pause between
// attempts either, so a test spaces the attempts as the engine does without
// waiting for them.
void setLockClock(std::function<qint64()> clock);

}  // namespace errorsys
