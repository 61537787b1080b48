// Run-time errors of the data layer and the decision taken on them.
//
// Every failure that is not an expected condition is raised as an AppError. The
// program installs one handler (the shell's) that decides, per error, whether the
// failing operation retries, fails with its default, gets a substitute result, or
// whether the error is reported and the user asked. Without an installed handler
// (tools, tests) the silent rules apply and everything else propagates as an
// exception.
#pragma once

#include "callchain.h"

#include <QString>
#include <functional>
#include <stdexcept>

namespace engine {

// Kind codes that the handler treats specially; the rest are descriptive.
enum ErrorKind : int {
    KindArgument = 1,     // a wrong argument
    KindInternal = 3,     // an unexpected failure (a standard exception) in the program
    KindZeroDiv = 5,      // division by zero
    KindCreate = 20,      // a file could not be created
    KindOpen = 21,        // a file could not be opened
    KindRead = 22,        // a read failed
    KindWrite = 23,       // a write failed
    KindCorrupt = 24,     // the file's bytes do not describe a valid table/memo/index
    KindAppendLock = 40,  // the lock of a newly appended record was refused
    KindLock = 41,        // an index or file lock not obtained in time
    KindUnlocked = 42,    // a write to a shared table without a lock
    KindNotOpen = 43,     // an operation on an object whose table is not open
    KindNoField = 44,     // a field position that the table lacks
    KindDataWidth = 45,   // a value that does not fit its field
    KindExpression = 46,  // a key expression outside the accepted grammar
};

// Operating-system code of a sharing violation (the file is held elsewhere).
constexpr int OsSharingViolation = 32;

class AppError : public std::runtime_error {
public:
    AppError(int kind, QString subsystem, int subcode, QString description,
             QString fileName = {}, QString operation = {}, int osCode = 0,
             bool canRetry = false, bool canDefault = false, bool canSubstitute = false);

    int severity = 2;  // > 1: error; otherwise a warning
    int kind;
    QString subsystem;
    int subcode;
    QString description;
    QString fileName;
    QString operation;
    int osCode;
    bool canRetry;
    bool canDefault;
    bool canSubstitute;
    // Where the error was raised: the constructor's caller first. A copy of the
    // error (the thrown object) keeps the chain of the original.
    CallChain callers = CallChain::capture();
};

enum class ErrorAction {
    Retry,       // run the operation again
    Default,     // let the operation fail with its default result
    Substitute,  // use 0 as the operation's result
    Raise,       // propagate the error to the caller
};

using ErrorHandler = std::function<ErrorAction(const AppError&)>;

// Installs the program-wide handler; returns the previous one. An empty handler
// restores the silent rules alone.
ErrorHandler setErrorHandler(ErrorHandler handler);

// The decision for an error: the installed handler's, else the silent rules.
ErrorAction decide(const AppError& error);

// The silent rules every handler starts with: substitute 0 for a division by
// zero, retry a lock error for a bounded time, and turn a sharing violation on
// open or a refused append lock into the network-error flag. Returns Raise for
// every error that these rules do not settle.
ErrorAction silentRules(const AppError& error);

// The run-wide network-error flag: set when an open is refused because another
// process holds the table, or when the lock of an appended record is refused.
bool netErr();
void setNetErr(bool value);

// Runs op until it succeeds or the decision on its error is not Retry. Returns
// true when op completed, false when it failed with its default. Raise rethrows.
bool guarded(const std::function<void()>& op);

// Runs a handler of the user interface (a click, a key, a timer). Its errors get the
// same decision as any operation's: Retry runs the handler again, Ignore lets it
// fail. Retry is offered only while the failed run had written nothing (see
// writecount.h); after a write the error offers Ignore instead. Nothing escapes:
// an exception must not unwind through the event loop. A standard exception is
// taken as an internal error that can be retried (on the same terms) or ignored.
// Returns true when the handler completed.
bool runHandler(const std::function<void()>& op) noexcept;

}  // namespace engine
