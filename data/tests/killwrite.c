/* Preloaded into a child of the kill-point tests: kills the process (SIGKILL) just
 * before its Nth write to a table, memo, index, redo file or workbook, or to the
 * record of work under way (also before such a record takes its name, and
 * before it is removed, which commits the work), N taken from
 * NUMEROVA_KILL_AT (unset or 0: never). With NUMEROVA_KILL_REPORT set, the number
 * of such writes is printed to stderr at exit as "writes N". With NUMEROVA_KILL_UNDER
 * set to a folder, a write to any file below it counts too: copies, exports and
 * other files a write path makes beside its tables. */
#define _GNU_SOURCE
#include <dlfcn.h>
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

/* A record of work under way ("*.pendiente") taking its name, renamed over it
 * whole, or removed, which commits the work it records. */
static int isRecord(const char* path) {
    const char* dot = path ? strrchr(path, '.') : NULL;
    return dot && !strcmp(dot, ".pendiente");
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) next("rename", &real, sizeof real);
    if (isRecord(to)) count();
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (!real) next("renameat", &real, sizeof real);
    if (isRecord(to)) count();
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real) next("renameat2", &real, sizeof real);
    if (isRecord(to)) count();
    return real(fromDir, from, toDir, to, flags);
}

int unlinkat(int dir, const char* path, int flags) {
    static int (*real)(int, const char*, int);
    if (!real) next("unlinkat", &real, sizeof real);
    if (isRecord(path)) count();
    return real(dir, path, flags);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (!real) next("unlink", &real, sizeof real);
    if (isRecord(path)) count();
    return real(path);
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
