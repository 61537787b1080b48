#include "error.h"
#include "writecount.h"

#include "patience.h"

#include <cstdio>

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

bool guarded(const std::function<void()>& op) {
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
    auto once = [&] {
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
