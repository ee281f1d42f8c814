// SPDX-License-Identifier: MIT
// Preloaded into the tool, this stands in for a file system without unnamed
// files (O_TMPFILE; NFS, for one): every open() that asks for one fails as
// such a file system fails it, so that the tests reach the tool's fallback,
// a named temporary file.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

static int wantsUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The mode argument is only there when the flags create a file.
#define TAKE_MODE(flags, mode)                                    \
    mode_t mode = 0;                                              \
    if (((flags) & O_CREAT) != 0 || wantsUnnamed(flags)) {        \
        va_list rest;                                             \
        va_start(rest, flags);                                    \
        mode = (mode_t)va_arg(rest, unsigned);                    \
        va_end(rest);                                             \
    }

#define PASS_OPEN(name)                                                          \
    int name(const char* path, int flags, ...) {                                 \
        TAKE_MODE(flags, mode)                                                   \
        if (wantsUnnamed(flags)) {                                               \
            errno = EOPNOTSUPP;                                                  \
            return -1;                                                           \
        }                                                                        \
        int (*real)(const char*, int, ...) =                                     \
            (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name);             \
        return real(path, flags, mode);                                          \
    }

#define PASS_OPENAT(name)                                                        \
    int name(int directory, const char* path, int flags, ...) {                  \
        TAKE_MODE(flags, mode)                                                   \
        if (wantsUnnamed(flags)) {                                               \
            errno = EOPNOTSUPP;                                                  \
            return -1;                                                           \
        }                                                                        \
        int (*real)(int, const char*, int, ...) =                                \
            (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name);        \
        return real(directory, path, flags, mode);                               \
    }

PASS_OPEN(open)
PASS_OPEN(open64)
PASS_OPENAT(openat)
PASS_OPENAT(openat64)
