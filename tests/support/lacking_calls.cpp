// Preloaded into the program by end-to-end tests: the system then answers as
// a file system without some of the calls that name a file safely (FAT on a
// USB stick, say). FOLDER2POP_LACKING holds any of the words
//   tmpfile    openat with O_TMPFILE fails with EOPNOTSUPP
//   noreplace  renameat2 with RENAME_NOREPLACE fails with EINVAL
//   link       linkat fails with EPERM
//   removal    unlinkat fails with EPERM, as in an append-only directory
//   emptypath  linkat of a descriptor (AT_EMPTY_PATH) fails with ENOENT, as
//              for a process without CAP_DAC_READ_SEARCH before Linux 6.10
//   vanish     unlinkat of a ".TMP" name finds it gone, as if another
//              process had removed it just before: the name is removed
//              first, and unlinkat then answers ENOENT
//   noproc     access, open, openat, linkat and readlink of a path under
//              /proc fail with ENOENT, as where no /proc is mounted
//   devnull    open and openat of /dev/null fail with EACCES, as in a chroot
//              without it or under a policy that denies it
//   root       open and openat of the root directory fail with EACCES
//   nolocks    fcntl fails with ENOLCK to set a lock, as on NFS without its
//              lock daemon
//   markroom   open and openat that make a new "folder2pop-tree.lock" fail
//              with ENOSPC, as on a full disk
//   marktext   each write to a "folder2pop-tree.lock" made new fails with
//              ENOSPC, which leaves it empty, as on a disk with inodes but
//              no blocks left
// With FOLDER2POP_REFUSED_LOG=FILE each call refused so adds a line to FILE:
// "openat O_TMPFILE", "renameat2 RENAME_NOREPLACE", "linkat",
// "linkat AT_EMPTY_PATH", "unlinkat", "fcntl F_SETLK", "open
// folder2pop-tree.lock", "write folder2pop-tree.lock", or the call and the
// path refused, as "open /dev/null", "open /" or "access /proc" (any path
// under /proc).
// More settings let tests make runs meet, stop them at a chosen moment, and
// see how a directory's flush is answered:
//   FOLDER2POP_CLOCK_START=SECONDS   the real-time clock reads that many
//       seconds since 1970 at its first reading and runs on from there
//   FOLDER2POP_PAUSE_DIRECTORY=DIR   the first plain rename onto a ".POP" name
//       writes that name to DIR/paused, then waits until DIR/go exists
//   FOLDER2POP_PAUSE_AT=unlinkat     the pause comes instead at the first
//       removal of a ".TMP" name, and writes that name
//   FOLDER2POP_PAUSE_AT=write        the pause comes instead at the first
//       write to a file past the standard streams that does not begin at the
//       file's start (inside a message longer than the POP file's buffer),
//       and writes "write"
//   FOLDER2POP_PAUSE_AT=folder-mkdir     ... at the making of folder2pop-tree's
//       working directory (a path ending in "folder2pop-tree.staging/folder")
//   FOLDER2POP_PAUSE_AT=folder-rename    ... at the renaming of that directory
//       into place (renameat2 or rename), before it is done
//   FOLDER2POP_PAUSE_AT=folder-renamed   ... right after that renaming is done
//       Each of these three writes the path the directory is made at or
//       renamed to.
//   FOLDER2POP_PAUSE_AT=staging-mkdir    ... right after the making of
//       folder2pop-tree's staging directory, "folder2pop-tree.staging"
//       (mkdir), done or refused; writes its path
//   FOLDER2POP_PAUSE_AT=mark-create      ... at the making of folder2pop-tree's
//       mark, "folder2pop-tree.lock" (open or openat with O_CREAT), before it
//       is made; writes its path
//   FOLDER2POP_PAUSE_AT=mark-open        ... at an open of the mark that
//       does not make it (to read it, then to lock it), before it is opened;
//       writes its path
//   FOLDER2POP_PAUSE_AT=mark-lock        ... at fcntl setting a lock, before
//       it is set; writes "fcntl"
//   FOLDER2POP_PAUSE_AT=mark-unlink      ... at the removal of the mark
//       (unlink), before it is done; writes its path
//   FOLDER2POP_PAUSE_AT=staging-rmdir    ... at the removal of the staging
//       directory, "folder2pop-tree.staging" (rmdir), before it is done;
//       writes its path
//   FOLDER2POP_PAUSE_COUNT=N         the pause comes at the Nth such call
//       instead of the first
//   FOLDER2POP_DIRECTORY_FLUSH_ERROR=NAME   fsync of a directory fails with
//       EINVAL, ENOTSUP or EIO, as NAME says
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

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

// Adds the call to the log of refused calls, when there is one.
void note_refused(const char* call)
{
    const char* log = std::getenv("FOLDER2POP_REFUSED_LOG");
    if (log == nullptr) {
        return;
    }
    using OpenAt = int (*)(int, const char*, int, ...);
    const int fd = next_function<OpenAt>("openat")(AT_FDCWD, log,
                                                   O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string line = std::string(call) + "\n";
        const ssize_t written = next_function<Write>("write")(fd, line.data(), line.size());
        static_cast<void>(written);
        close(fd);
    }
}

// Whether the tests asked for the pause at this call.
bool pauses_at(const char* call)
{
    const char* at = std::getenv("FOLDER2POP_PAUSE_AT");
    return std::strcmp(at != nullptr ? at : "renameat", call) == 0 &&
           std::getenv("FOLDER2POP_PAUSE_DIRECTORY") != nullptr;
}

// Whether this call is the one the tests asked to pause at: the Nth of its
// kind, N from FOLDER2POP_PAUSE_COUNT, else the first.
bool pause_due(const char* call)
{
    if (!pauses_at(call)) {
        return false;
    }
    static long long calls = 0;
    const char* count = std::getenv("FOLDER2POP_PAUSE_COUNT");
    return ++calls == (count != nullptr ? std::atoll(count) : 1);
}

bool ends_with(const char* name, const char* extension)
{
    const std::size_t length = std::strlen(name);
    const std::size_t extension_length = std::strlen(extension);
    return length > extension_length &&
           std::strcmp(name + length - extension_length, extension) == 0;
}

// folder2pop-tree's working directory, in which each folder is converted.
bool is_working_directory(const char* path)
{
    return ends_with(path, "/folder2pop-tree.staging/folder");
}

// folder2pop-tree's mark, which it locks, and its staging directory.
bool is_mark(const char* path)
{
    return ends_with(path, "/folder2pop-tree.lock");
}

bool is_staging_directory(const char* path)
{
    return ends_with(path, "/folder2pop-tree.staging");
}

// The first time only: writes the name to DIR/paused, then waits until
// DIR/go exists.
void pause_once(const char* name)
{
    static bool paused = false;
    if (paused) {
        return;
    }
    paused = true;
    const std::string directory = std::getenv("FOLDER2POP_PAUSE_DIRECTORY");
    FILE* note = std::fopen((directory + "/paused.part").c_str(), "w");
    if (note != nullptr) {
        std::fputs(name, note);
        std::fclose(note);
        std::rename((directory + "/paused.part").c_str(), (directory + "/paused").c_str());
    }
    const std::string go = directory + "/go";
    const timespec tick = {0, 10000000};
    while (access(go.c_str(), F_OK) != 0) {
        nanosleep(&tick, nullptr);
    }
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, unsigned int))
               : 0;
}

// The mark made new while "marktext" is lacked: each write to it fails.
struct stat made_mark {};
bool mark_made = false;

// Before the making of the mark, whether it is refused; after it, the mark
// the writes to which are to fail. An open of the mark that does not make it
// may be paused at.
bool refuses_mark(int flags, const char* path)
{
    if (!is_mark(path)) {
        return false;
    }
    if ((flags & O_CREAT) == 0) {
        if (pause_due("mark-open")) {
            pause_once(path);
        }
        return false;
    }
    if (pause_due("mark-create")) {
        pause_once(path);
    }
    if (lacks("markroom")) {
        note_refused("open folder2pop-tree.lock");
        errno = ENOSPC;
        return true;
    }
    return false;
}

void note_mark(int fd, int flags, const char* path)
{
    if (fd >= 0 && (flags & O_CREAT) != 0 && is_mark(path) && lacks("marktext")) {
        mark_made = fstat(fd, &made_mark) == 0;
    }
}

bool is_made_mark(int fd)
{
    struct stat status {};
    return mark_made && fd > STDERR_FILENO && fstat(fd, &status) == 0 &&
           status.st_dev == made_mark.st_dev && status.st_ino == made_mark.st_ino;
}

bool is_under_proc(const char* path)
{
    return std::strncmp(path, "/proc/", 6) == 0 || std::strcmp(path, "/proc") == 0;
}

// Whether the call on an absolute path is refused, as the words ask; errno
// is then set and the call logged as the call and the path refused.
bool refuses_path(const char* call, const char* path)
{
    const char* refused = nullptr;
    int error = EACCES;
    if (is_under_proc(path) && lacks("noproc")) {
        refused = "/proc";
        error = ENOENT;
    } else if (std::strcmp(path, "/dev/null") == 0 && lacks("devnull")) {
        refused = "/dev/null";
    } else if (std::strcmp(path, "/") == 0 && lacks("root")) {
        refused = "/";
    }
    if (refused == nullptr) {
        return false;
    }
    note_refused((std::string(call) + " " + refused).c_str());
    errno = error;
    return true;
}

// openat goes by two symbols: openat, and openat64, which the header of
// glibc calls instead when file offsets are asked to be 64 bits
// (_FILE_OFFSET_BITS=64, as on 32-bit systems); on 64-bit systems both are one
// function. Each is defined here under its symbol name, apart from the names
// the header declares, and goes on to the call it stands for.
int open_unless_lacking(const char* symbol, int directory, const char* path, int flags, mode_t mode)
{
    using OpenAt = int (*)(int, const char*, int, ...);
    if ((flags & O_TMPFILE) == O_TMPFILE && lacks("tmpfile")) {
        note_refused("openat O_TMPFILE");
        errno = EOPNOTSUPP;
        return -1;
    }
    if (refuses_path("openat", path) || refuses_mark(flags, path)) {
        return -1;
    }
    const int fd = next_function<OpenAt>(symbol)(directory, path, flags, mode);
    note_mark(fd, flags, path);
    return fd;
}

// open, like openat, goes by two symbols.
int open_unless_refused(const char* symbol, const char* path, int flags, mode_t mode)
{
    using Open = int (*)(const char*, int, ...);
    if (refuses_path("open", path) || refuses_mark(flags, path)) {
        return -1;
    }
    const int fd = next_function<Open>(symbol)(path, flags, mode);
    note_mark(fd, flags, path);
    return fd;
}

}  // namespace

extern "C" int lacking_openat(int directory, const char* path, int flags, ...) __asm__("openat");
extern "C" int lacking_openat64(int directory, const char* path, int flags,
                                ...) __asm__("openat64");

extern "C" int lacking_openat(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_unless_lacking("openat", directory, path, flags, mode);
}

extern "C" int lacking_openat64(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_unless_lacking("openat64", directory, path, flags, mode);
}

extern "C" int lacking_open(const char* path, int flags, ...) __asm__("open");
extern "C" int lacking_open64(const char* path, int flags, ...) __asm__("open64");

extern "C" int lacking_open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_unless_refused("open", path, flags, mode);
}

extern "C" int lacking_open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_unless_refused("open64", path, flags, mode);
}

extern "C" int access(const char* path, int mode)
{
    using Access = int (*)(const char*, int);
    if (refuses_path("access", path)) {
        return -1;
    }
    return next_function<Access>("access")(path, mode);
}

// readlink too is defined under its symbol name: with _FORTIFY_SOURCE, glibc's
// header defines readlink itself, as an inline function that checks the
// buffer's size and calls the library's, and clang takes a second definition
// under that name as an error where gcc lets it pass.
extern "C" ssize_t lacking_readlink(const char* path, char* buffer,
                                    size_t capacity) __asm__("readlink");

extern "C" ssize_t lacking_readlink(const char* path, char* buffer, size_t capacity)
{
    using ReadLink = ssize_t (*)(const char*, char*, size_t);
    if (refuses_path("readlink", path)) {
        return -1;
    }
    return next_function<ReadLink>("readlink")(path, buffer, capacity);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    if (fd > STDERR_FILENO && pauses_at("write") && lseek(fd, 0, SEEK_CUR) > 0) {
        pause_once("write");
    }
    if (is_made_mark(fd)) {
        note_refused("write folder2pop-tree.lock");
        errno = ENOSPC;
        return -1;
    }
    return next_function<Write>("write")(fd, bytes, count);
}

// fcntl, like openat, goes by two symbols. Whatever the command, its
// argument is taken as glibc takes it, as a pointer.
int fcntl_unless_lacking(const char* symbol, int fd, int command, void* argument)
{
    using Fcntl = int (*)(int, int, ...);
    const bool locking = command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
                         command == F_OFD_SETLKW;
    if (locking && pause_due("mark-lock")) {
        pause_once("fcntl");
    }
    if (locking && lacks("nolocks")) {
        note_refused("fcntl F_SETLK");
        errno = ENOLCK;
        return -1;
    }
    return next_function<Fcntl>(symbol)(fd, command, argument);
}

extern "C" int lacking_fcntl(int fd, int command, ...) __asm__("fcntl");
extern "C" int lacking_fcntl64(int fd, int command, ...) __asm__("fcntl64");

extern "C" int lacking_fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* const argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_unless_lacking("fcntl", fd, command, argument);
}

extern "C" int lacking_fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* const argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_unless_lacking("fcntl64", fd, command, argument);
}

// Under a 64-bit time_t on a 32-bit system the program calls fcntl by a third
// name, with the commands of 64-bit offsets, as this file sees them too.
#if defined(__USE_TIME_BITS64) && defined(__TIMESIZE) && __TIMESIZE == 32
extern "C" int lacking_fcntl_time64(int fd, int command, ...) __asm__("__fcntl_time64");

extern "C" int lacking_fcntl_time64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void* const argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_unless_lacking("__fcntl_time64", fd, command, argument);
}
#endif

extern "C" int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    if (is_mark(path) && pause_due("mark-unlink")) {
        pause_once(path);
    }
    return next_function<Unlink>("unlink")(path);
}

extern "C" int rmdir(const char* path)
{
    using RemoveDirectory = int (*)(const char*);
    if (is_staging_directory(path) && pause_due("staging-rmdir")) {
        pause_once(path);
    }
    return next_function<RemoveDirectory>("rmdir")(path);
}

extern "C" int renameat2(int from_directory, const char* from, int to_directory, const char* to,
                         unsigned int flags)
{
    using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
    if ((flags & RENAME_NOREPLACE) != 0 && lacks("noreplace")) {
        note_refused("renameat2 RENAME_NOREPLACE");
        errno = EINVAL;
        return -1;
    }
    const bool working = is_working_directory(from);
    if (working && pause_due("folder-rename")) {
        pause_once(to);
    }
    const int result =
        next_function<RenameAt2>("renameat2")(from_directory, from, to_directory, to, flags);
    if (working && result == 0 && pause_due("folder-renamed")) {
        pause_once(to);
    }
    return result;
}

// Where the system lacks renameat2, folder2pop-tree renames its working
// directory with rename.
extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    const bool working = is_working_directory(from);
    if (working && pause_due("folder-rename")) {
        pause_once(to);
    }
    const int result = next_function<Rename>("rename")(from, to);
    if (working && result == 0 && pause_due("folder-renamed")) {
        pause_once(to);
    }
    return result;
}

extern "C" int mkdir(const char* path, mode_t mode)
{
    using MakeDirectory = int (*)(const char*, mode_t);
    if (is_working_directory(path) && pause_due("folder-mkdir")) {
        pause_once(path);
    }
    const int result = next_function<MakeDirectory>("mkdir")(path, mode);
    if (is_staging_directory(path) && pause_due("staging-mkdir")) {
        const int error = errno;
        pause_once(path);
        errno = error;
    }
    return result;
}

extern "C" int linkat(int from_directory, const char* from, int to_directory, const char* to,
                      int flags)
{
    using LinkAt = int (*)(int, const char*, int, const char*, int);
    if ((flags & AT_EMPTY_PATH) != 0 && lacks("emptypath")) {
        note_refused("linkat AT_EMPTY_PATH");
        errno = ENOENT;
        return -1;
    }
    if (refuses_path("linkat", from)) {
        return -1;
    }
    if (lacks("link")) {
        note_refused("linkat");
        errno = EPERM;
        return -1;
    }
    return next_function<LinkAt>("linkat")(from_directory, from, to_directory, to, flags);
}

extern "C" int unlinkat(int directory, const char* path, int flags)
{
    using UnlinkAt = int (*)(int, const char*, int);
    if (ends_with(path, ".TMP") && pause_due("unlinkat")) {
        pause_once(path);
    }
    if (lacks("removal")) {
        note_refused("unlinkat");
        errno = EPERM;
        return -1;
    }
    if (lacks("vanish") && ends_with(path, ".TMP")) {
        next_function<UnlinkAt>("unlinkat")(directory, path, flags);
    }
    return next_function<UnlinkAt>("unlinkat")(directory, path, flags);
}

// Under a 64-bit time_t on a 32-bit system the program calls the clock by its
// 64-bit name.
#if defined(__USE_TIME_BITS64) && defined(__TIMESIZE) && __TIMESIZE == 32
constexpr char CLOCK_GETTIME[] = "__clock_gettime64";
#else
constexpr char CLOCK_GETTIME[] = "clock_gettime";
#endif

extern "C" int clock_gettime(clockid_t clock, timespec* now)
{
    using ClockGetTime = int (*)(clockid_t, timespec*);
    const int result = next_function<ClockGetTime>(CLOCK_GETTIME)(clock, now);
    const char* start = std::getenv("FOLDER2POP_CLOCK_START");
    if (result != 0 || clock != CLOCK_REALTIME || start == nullptr) {
        return result;
    }
    static const timespec first = *now;
    const long long nanoseconds =
        (now->tv_sec - first.tv_sec) * 1000000000LL + (now->tv_nsec - first.tv_nsec);
    now->tv_sec = static_cast<time_t>(std::atoll(start) + nanoseconds / 1000000000LL);
    now->tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    return 0;
}

extern "C" int renameat(int from_directory, const char* from, int to_directory, const char* to)
{
    using RenameAt = int (*)(int, const char*, int, const char*);
    if (ends_with(to, ".POP") && pause_due("renameat")) {
        pause_once(to);
    }
    return next_function<RenameAt>("renameat")(from_directory, from, to_directory, to);
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    const char* setting = std::getenv("FOLDER2POP_DIRECTORY_FLUSH_ERROR");
    struct stat status {};
    if (setting != nullptr && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = std::strcmp(setting, "EINVAL") == 0    ? EINVAL
                : std::strcmp(setting, "ENOTSUP") == 0 ? ENOTSUP
                                                       : EIO;
        return -1;
    }
    return next_function<Fsync>("fsync")(fd);
}
