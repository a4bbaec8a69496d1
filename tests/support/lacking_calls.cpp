// Preloaded into the program by end-to-end tests: the system then answers as
// a file system without some of the calls that name a file safely (FAT on a
// USB stick, say). FOLDER2POP_LACKING holds any of the words
//   tmpfile    openat with O_TMPFILE fails with EOPNOTSUPP
//   noreplace  renameat2 with RENAME_NOREPLACE fails with EINVAL
//   link       linkat fails with EPERM
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

bool lacks(const char* word)
{
    const char* setting = std::getenv("FOLDER2POP_LACKING");
    return setting != nullptr && std::strstr(setting, word) != nullptr;
}

template <typename Function>
Function next_function(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, unsigned int))
               : 0;
}

}  // namespace

extern "C" int openat(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    using OpenAt = int (*)(int, const char*, int, ...);
    if ((flags & O_TMPFILE) == O_TMPFILE && lacks("tmpfile")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next_function<OpenAt>("openat")(directory, path, flags, mode);
}

// The same call under its large-file name.
extern "C" int openat64(int directory, const char* path, int flags, ...)
    __attribute__((alias("openat")));

extern "C" int renameat2(int from_directory, const char* from, int to_directory,
                         const char* to, unsigned int flags)
{
    using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
    if ((flags & RENAME_NOREPLACE) != 0 && lacks("noreplace")) {
        errno = EINVAL;
        return -1;
    }
    return next_function<RenameAt2>("renameat2")(from_directory, from, to_directory, to,
                                                 flags);
}

extern "C" int linkat(int from_directory, const char* from, int to_directory, const char* to,
                      int flags)
{
    using LinkAt = int (*)(int, const char*, int, const char*, int);
    if (lacks("link")) {
        errno = EPERM;
        return -1;
    }
    return next_function<LinkAt>("linkat")(from_directory, from, to_directory, to, flags);
}
