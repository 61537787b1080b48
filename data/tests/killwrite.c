/* Preloaded into a child of the kill-point tests: kills the process (SIGKILL) just
 * before its Nth write to a table, memo, index, redo file or workbook, or to the
 * journal's record of an operation in progress (also before that record is
 * emptied, which commits the operation), N taken from
 * NUMEROVA_KILL_AT (unset or 0: never). With NUMEROVA_KILL_REPORT set, the number
 * of such writes is printed to stderr at exit as "writes N". With NUMEROVA_KILL_UNDER
 * set to a folder, a write to any file below it counts too: copies, exports and
 * other files a write path makes beside its tables. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>

static long counted;

static int watched(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 4) return 0;
    target[n] = 0;
    const char* under = getenv("NUMEROVA_KILL_UNDER");
    if (under && *under && !strncmp(target, under, strlen(under)) && target[strlen(under)] == '/') return 1;
    const char* dot = strrchr(target, '.');
    if (!dot) return 0;
    return !strcasecmp(dot, ".dbf") || !strcasecmp(dot, ".cdx") || !strcasecmp(dot, ".fpt") ||
           !strcasecmp(dot, ".rdo") || !strcasecmp(dot, ".new") || !strcasecmp(dot, ".xlsx") ||
           !strcmp(dot, ".pendiente");
}

/* The next definition of `name` (libc's); copied, as ISO C casts no object pointer
 * to a function pointer. */
static void next(const char* name, void* fn, size_t size) {
    void* sym = dlsym(RTLD_NEXT, name);
    memcpy(fn, &sym, size);
}

static void count(void) {
    ++counted;
    const char* at = getenv("NUMEROVA_KILL_AT");
    if (at && atol(at) == counted) raise(SIGKILL);
}

static void beforeWrite(int fd) {
    if (watched(fd)) count();
}

/* Truncating the operation record on open: writing it anew, or emptying it. */
static void beforeOpen(const char* path, int flags) {
    const char* dot = path ? strrchr(path, '.') : NULL;
    if ((flags & O_TRUNC) && dot && !strcmp(dot, ".pendiente")) count();
}

static int openMode(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, int) : 0;
}

/* libc's `name` (open or open64) on the same arguments. */
static int openVia(const char* name, const char* path, int flags, int mode) {
    int (*real)(const char*, int, ...);
    next(name, &real, sizeof real);
    beforeOpen(path, flags);
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = openMode(flags, ap);
    va_end(ap);
    return openVia("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = openMode(flags, ap);
    va_end(ap);
    return openVia("open64", path, flags, mode);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) next("pwrite", &real, sizeof real);
    beforeWrite(fd);
    return real(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) next("pwrite64", &real, sizeof real);
    beforeWrite(fd);
    return real(fd, buf, n, offset);
}

ssize_t write(int fd, const void* buf, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) next("write", &real, sizeof real);
    if (fd > 2) beforeWrite(fd);
    return real(fd, buf, n);
}

/* Writers through stdio in other libraries (the workbook's zip): each buffered
 * write, and the close that flushes the rest, is a point where the process may die. */
size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    static size_t (*real)(const void*, size_t, size_t, FILE*);
    if (!real) next("fwrite", &real, sizeof real);
    beforeWrite(fileno(f));
    return real(buf, size, n, f);
}

int fclose(FILE* f) {
    static int (*real)(FILE*);
    if (!real) next("fclose", &real, sizeof real);
    beforeWrite(fileno(f));
    return real(f);
}

__attribute__((destructor)) static void report(void) {
    if (getenv("NUMEROVA_KILL_REPORT")) fprintf(stderr, "writes %ld\n", counted);
}
