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
#include <QVariant>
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

// Subcodes. The error box and the report show an error as SUBSYSTEM/SUBCODE, so each
// number names one failure of its subsystem and is never given a second meaning.

// Reads, writes and locks of the table and memo files: the same numbers for both,
// under the subsystem of the file they touched ("DBF" or "FPT").
enum IoSubcode : int {
    IoRead = 1010,   // a read failed, or found the file shorter than it must be
    IoWrite = 1011,  // a write failed (disk full, the network folder gone)
    IoLock = 1040,   // the system refused a lock call for another reason than a holder
    IoBusy = 1041,   // a lock another holder kept past the patience (retryable)
};

// Subsystem "DBF": the table file.
enum DbfSubcode : int {
    DbfOpen = 1001,         // not opened: missing, refused, held elsewhere or its memo file missing
    DbfNotOpen = 1002,      // an operation on a table that is not open
    DbfArgument = 1003,     // a field list, or a value for a field, that the table cannot take
    DbfCreate = 1004,       // the table file could not be created
    DbfNoField = 1005,      // no field of that name or position
    DbfNoRecord = 1006,     // a field written at end of file, where there is no record
    DbfUnlocked = 1007,     // a field of a shared table written without its record's lock
    DbfAppendLock = 1008,   // the lock of a newly appended record was refused
    DbfReadOnly = 1009,     // a write to a table opened read-only
    DbfDamaged = 1012,      // the header or the file's size does not describe a table
    DbfNotANumber = 1020,   // an N field holds text that is not a number, or one of over 18 digits
    DbfMemoRef = 1021,      // a memo field holds no block number
    DbfNumberWidth = 1030,  // a number too wide for its N field
    DbfDateYear = 1031,     // a date whose year is outside 1-9999
    DbfCodePage = 1032,     // a text (C or memo) with a character code page 850 lacks
};

// Subsystem "FPT": the memo file.
enum FptSubcode : int {
    FptOpen = 1001,      // the memo file could not be opened
    FptCreate = 1004,    // the memo file could not be created
    FptDamaged = 1012,   // the header or a memo's head does not hold up
    FptFull = 1013,      // no block number left for a new memo
    FptTooLong = 1014,   // a memo longer than the longest one read back
    FptReadOnly = 1015,  // a write to a memo file opened read-only
};

// Subsystem "CDX": the index file and its key expressions.
enum CdxSubcode : int {
    CdxExpression = 1001,      // a key expression outside the grammar
    CdxNotANumber = 1002,      // a keyed N field holds text that is not a number
    CdxKeyWidth = 1004,        // a number wider than its part of the key
    CdxShortRecord = 1005,     // a record too short for the fields the key uses
    CdxOpen = 1010,            // the index file could not be opened
    CdxRead = 1011,            // a read of the index file failed
    CdxWrite = 1012,           // a write of the index file failed
    CdxDamaged = 1013,         // the bytes do not describe an index: a bad header or page, a loop
    CdxLock = 1014,            // the index lock was not obtained
    CdxNestedChange = 1015,    // an index change started inside a read
    CdxPageOverflow = 1016,    // a changed page no longer fits its 512 bytes
    CdxTagName = 1017,         // a tag name that is not one, or one given twice
    CdxUnmaintainable = 1018,  // a tag whose expression we cannot evaluate, used or changed
    CdxKeyLength = 1019,       // a key of another length than its tag's
    CdxNotFound = 1020,        // the index file named does not exist
    CdxNoOrder = 1021,         // a seek without a controlling tag
    CdxUnlocked = 1022,        // a change of a shared table's index without its lock
    CdxCreate = 1023,          // the index file could not be created
    CdxReadOnly = 1024,        // a change to an index file opened read-only
    CdxFull = 1025,            // the index file would pass 4 GB
    CdxRebuildNeeded = 1026,   // a dead writer left the index out of step; it waits for a sole opener
    CdxRedoFile = 1027,        // the redo file of the table could not be opened or created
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

// Something the user is told of once while the work goes on: a recovery record
// of the shared folder that broke the rules and was set aside. The installed
// handler shows it. It is called where the engine finds the condition, with a
// table's locks held, so it must not wait for the user: the program queues its
// message box. Without a handler the text goes to the log.
using NoticeHandler = std::function<void(const QString& text)>;
NoticeHandler setNoticeHandler(NoticeHandler handler);
void notice(const QString& text);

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

// One operation of the user: a run of runHandler with all its retries, the
// start-up, or a guarded() called outside both. The handler measures a lock wait
// per operation, from its first lock error to its end, however long each attempt
// took; and a retry of the operation (silent or chosen in the box) gets the
// answers the user already gave instead of the questions (keptAnswer).
// Operations nest (a box's own events run their handlers); the innermost one is
// the current one.
class UserOperation {
public:
    UserOperation();
    ~UserOperation();
    UserOperation(const UserOperation&) = delete;
    UserOperation& operator=(const UserOperation&) = delete;
    // The operation starts again from its beginning: the answers kept so far are
    // given back in the order they were asked.
    void retrying();
    quint64 serial() const { return serial_; }

private:
    quint64 serial_;
};

// The current operation's serial, 0 when none runs; whether an operation still runs.
quint64 currentOperation();
bool operationRunning(quint64 serial);

// The answer to `question` (a box's text, a dialog's purpose): the one the user
// gave to the same question at the same step of an earlier attempt of the current
// operation, else ask()'s, kept for the attempts to come. A question that differs
// from the one kept at its step drops what was kept from there on. Outside any
// operation it simply asks.
QVariant keptAnswer(const QString& question, const std::function<QVariant()>& ask);

}  // namespace engine
