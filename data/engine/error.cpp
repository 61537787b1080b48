#include "error.h"
#include "writecount.h"

#include "patience.h"

#include <QVector>

#include <cstdio>
#include <optional>
#include <utility>

namespace engine {

namespace {
ErrorHandler& installed() {
    static ErrorHandler handler;
    return handler;
}
bool g_netErr = false;

// A lock held by another process is normally released within milliseconds; a
// holder that keeps it longer than this is reported instead of waited on forever.
constexpr int LockRetryMs = 10000;
}  // namespace

AppError::AppError(int kind_, QString subsystem_, int subcode_, QString description_,
                   QString fileName_, QString operation_, int osCode_, bool canRetry_,
                   bool canDefault_, bool canSubstitute_)
    : std::runtime_error((subsystem_ + "/" + QString::number(subcode_) + "  " + description_ +
                          (fileName_.isEmpty() ? QString() : ": " + fileName_))
                             .toStdString()),
      kind(kind_),
      subsystem(std::move(subsystem_)),
      subcode(subcode_),
      description(std::move(description_)),
      fileName(std::move(fileName_)),
      operation(std::move(operation_)),
      osCode(osCode_),
      canRetry(canRetry_),
      canDefault(canDefault_),
      canSubstitute(canSubstitute_) {}

ErrorHandler setErrorHandler(ErrorHandler handler) {
    ErrorHandler previous = std::move(installed());
    installed() = std::move(handler);
    return previous;
}

ErrorAction silentRules(const AppError& e) {
    if (e.kind == KindZeroDiv && e.canSubstitute) return ErrorAction::Substitute;
    if (e.kind == KindLock && e.canRetry) return ErrorAction::Retry;
    if (e.kind == KindOpen && e.osCode == OsSharingViolation && e.canDefault) {
        setNetErr(true);
        return ErrorAction::Default;
    }
    if (e.kind == KindAppendLock && e.canDefault) {
        setNetErr(true);
        return ErrorAction::Default;
    }
    return ErrorAction::Raise;
}

ErrorAction decide(const AppError& error) {
    if (installed()) return installed()(error);
    return silentRules(error);
}

namespace {
NoticeHandler& noticeHandler() {
    static NoticeHandler handler;
    return handler;
}
}  // namespace

NoticeHandler setNoticeHandler(NoticeHandler handler) {
    NoticeHandler previous = std::move(noticeHandler());
    noticeHandler() = std::move(handler);
    return previous;
}

void notice(const QString& text) {
    if (noticeHandler())
        noticeHandler()(text);
    else
        std::fprintf(stderr, "numerova: %s\n", text.toLocal8Bit().constData());
}

bool netErr() { return g_netErr; }
void setNetErr(bool value) { g_netErr = value; }

namespace {
// The operations running, innermost last, each with the answers its attempts got.
struct Running {
    quint64 serial;
    QVector<std::pair<QString, QVariant>> answers;
    int next = 0;  // the step of the attempt under way
};
QVector<Running>& running() {
    static QVector<Running> stack;
    return stack;
}
quint64 g_lastSerial = 0;
}  // namespace

UserOperation::UserOperation() : serial_(++g_lastSerial) { running().append(Running{serial_, {}, 0}); }

UserOperation::~UserOperation() {
    QVector<Running>& stack = running();
    for (int i = stack.size() - 1; i >= 0; --i)
        if (stack[i].serial == serial_) {
            stack.remove(i);
            break;
        }
}

void UserOperation::retrying() {
    for (Running& r : running())
        if (r.serial == serial_) r.next = 0;
}

quint64 currentOperation() { return running().isEmpty() ? 0 : running().last().serial; }

bool operationRunning(quint64 serial) {
    for (const Running& r : running())
        if (r.serial == serial) return true;
    return false;
}

QVariant keptAnswer(const QString& question, const std::function<QVariant()>& ask) {
    if (running().isEmpty()) return ask();
    const quint64 serial = running().last().serial;
    {
        Running& r = running().last();
        if (r.next < r.answers.size() && r.answers[r.next].first == question)
            return r.answers[r.next++].second;
    }
    // Asking runs a box's own event loop, whose handlers are operations of their
    // own: the stack may move meanwhile, so the operation is found again after.
    const QVariant answer = ask();
    for (Running& r : running())
        if (r.serial == serial) {
            r.answers.resize(qMin(r.next, r.answers.size()));
            r.answers.append({question, answer});
            r.next = r.answers.size();
        }
    return answer;
}

bool guarded(const std::function<void()>& op) {
    // Called outside any operation (a tool, a test, the engine before the event
    // loop), the guarded call is one operation by itself.
    std::optional<UserOperation> own;
    if (running().isEmpty()) own.emplace();
    Patience lockWait(LockRetryMs, 5000);
    for (;;) {
        try {
            op();
            return true;
        } catch (const AppError& e) {
            ErrorAction action = decide(e);
            if (action == ErrorAction::Retry && e.kind == KindLock && !installed()) {
                // Without a handler the silent lock rule must still end.
                if (!lockWait.pause()) throw;
            }
            switch (action) {
                case ErrorAction::Retry: continue;
                case ErrorAction::Default:
                case ErrorAction::Substitute: return false;
                case ErrorAction::Raise: throw;
            }
        }
    }
}

bool runHandler(const std::function<void()>& op) noexcept {
    // Whether the last run of the handler wrote before it failed: running it
    // again would repeat those writes, so its error is then offered without
    // Retry (and with Ignore, which ends the handler where it stopped).
    bool wrote = false;
    UserOperation operation;
    bool again = false;
    auto once = [&] {
        // Each attempt starts the handler from its beginning: the questions it
        // asked before are answered with what the user said then.
        if (again) operation.retrying();
        again = true;
        const quint64 before = writesDone();
        try {
            op();
        } catch (const AppError& e) {
            wrote = writesDone() != before;
            if (!wrote || !e.canRetry) throw;
            AppError noRetry = e;
            noRetry.canRetry = false;
            noRetry.canDefault = true;
            throw noRetry;
        } catch (...) {
            wrote = writesDone() != before;
            throw;
        }
    };
    for (;;) {
        try {
            return guarded(once);
        } catch (const AppError& e) {
            // Nobody settled it (no handler installed, or the handler's own work
            // failed): the action ends here and the program goes on.
            std::fprintf(stderr, "numerova: %s\n", e.what());
            return false;
        } catch (const std::exception& e) {
            const AppError internal(KindInternal, "GUI", 1, QString::fromLocal8Bit(e.what()), {}, {},
                                    0, !wrote, true);
            try {
                if (decide(internal) == ErrorAction::Retry && internal.canRetry) continue;
            } catch (...) {
            }
            std::fprintf(stderr, "numerova: %s\n", internal.what());
            return false;
        } catch (...) {
            std::fprintf(stderr, "numerova: unknown error in a handler\n");
            return false;
        }
    }
}

}  // namespace engine
