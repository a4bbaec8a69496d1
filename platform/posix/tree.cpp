// A mail tree on POSIX: paths as given, relative to the current directory. A
// link inside the tree is looked at, never followed, and a file that is not a
// regular one is never read: it is opened only without waiting, if at all.
#include "platform/tree.hpp"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptors.hpp"

namespace {

constexpr mode_t OWNER_ONLY_DIRECTORY = S_IRWXU;
constexpr mode_t OWNER_ONLY_FILE = S_IRUSR | S_IWUSR;

// An error for a file that is no regular file: the systems that have one
// say so by it.
#ifdef EFTYPE
constexpr int NOT_A_REGULAR_FILE = EFTYPE;
#else
constexpr int NOT_A_REGULAR_FILE = EINVAL;
#endif

EntryKind kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return ENTRY_DIRECTORY;
    }
    if (S_ISREG(mode)) {
        return ENTRY_REGULAR_FILE;
    }
    if (S_ISLNK(mode)) {
        return ENTRY_LINK;
    }
    return ENTRY_OTHER;
}

LookOutcome look_at(const char* path, bool follow_links, EntryKind& kind, FileIdentity& identity,
                    SystemError& error)
{
    struct stat status {};
    if ((follow_links ? stat(path, &status) : lstat(path, &status)) != 0) {
        failed_with_errno(error);
        return errno == ENOENT ? LOOK_NOTHING : LOOK_FAILED;
    }
    kind = kind_of(status.st_mode);
    identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino)};
    return LOOK_DONE;
}

bool list_directory(const char* path, NameVisitor visit, void* context, SystemError& error)
{
    DIR* const directory = opendir(path);
    if (directory == nullptr) {
        return failed_with_errno(error);
    }
    bool read_to_end = true;
    for (;;) {
        errno = 0;
        const dirent* const entry = readdir(directory);
        if (entry == nullptr) {
            if (errno != 0) {
                read_to_end = failed_with_errno(error);
            }
            break;
        }
        const char* const name = entry->d_name;
        const bool dot = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!dot && !visit(context, name)) {
            break;
        }
    }
    closedir(directory);
    return read_to_end;
}

CreateOutcome make_directory(const char* path, SystemError& error)
{
    if (mkdir(path, OWNER_ONLY_DIRECTORY) == 0) {
        return CREATE_DONE;
    }
    failed_with_errno(error);
    return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
}

#ifdef RENAME_NOREPLACE
// The answers of a system that lacks the rename that refuses to replace.
bool lacks_rename_without_replacing(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}
#endif

NameOutcome rename_directory(const char* from, const char* to, SystemError& error)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return NAME_DONE;
    }
    if (errno == EEXIST) {
        return NAME_EXISTS;
    }
    if (!lacks_rename_without_replacing(errno)) {
        failed_with_errno(error);
        return NAME_FAILED;
    }
#endif
    // A plain rename replaces an empty directory that stands under the new
    // name: the look comes first, and the caller keeps its own runs from
    // making that name meanwhile.
    struct stat status {};
    if (lstat(to, &status) == 0) {
        return NAME_EXISTS;
    }
    if (errno != ENOENT) {
        failed_with_errno(error);
        return NAME_FAILED;
    }
    if (rename(from, to) != 0) {
        // A directory with something in it that came to stand under the name
        // since the look is not replaced: the name is taken, as with
        // renameat2.
        failed_with_errno(error);
        return errno == ENOTEMPTY || errno == EEXIST ? NAME_EXISTS : NAME_FAILED;
    }
    return NAME_DONE;
}

bool remove_directory(const char* path, SystemError& error)
{
    return rmdir(path) == 0 || errno == ENOENT || failed_with_errno(error);
}

bool remove_file(const char* path, SystemError& error)
{
    return unlink(path) == 0 || errno == ENOENT || failed_with_errno(error);
}

bool flush_directory(const char* path, SystemError& error)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failed_with_errno(error);
    }
    const bool flushed = flush_directory_descriptor(fd, error);
    close(fd);
    return flushed;
}

// Opened without waiting, so that a FIFO put in the file's place is not
// waited on; a regular file is then read as any other.
bool open_regular_for_reading(const char* path, FileHandle& file, std::uint64_t& size,
                              SystemError& error)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return failed_with_errno(error);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        failed_with_errno(error);
        close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = static_cast<SystemError>(S_ISDIR(status.st_mode) ? EISDIR : NOT_A_REGULAR_FILE);
        close(fd);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        failed_with_errno(error);
        close(fd);
        return false;
    }
    file = fd;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

CreateOutcome create_marker(const char* path, FileHandle& file, SystemError& error)
{
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, OWNER_ONLY_FILE);
    if (fd < 0) {
        failed_with_errno(error);
        return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
    }
    file = fd;
    return CREATE_DONE;
}

bool write_marker(FileHandle file, const char* bytes, std::size_t count, SystemError& error)
{
    return write_all_to_descriptor(descriptor(file), bytes, count, error) &&
           (fsync(descriptor(file)) == 0 || failed_with_errno(error));
}

bool read_marker(const char* path, char* buffer, std::size_t capacity, std::size_t& count,
                 SystemError& error)
{
    FileHandle file = NO_FILE;
    std::uint64_t size = 0;
    if (!open_regular_for_reading(path, file, size, error)) {
        return false;
    }
    count = 0;
    bool read_all = true;
    while (count < capacity) {
        const ssize_t got = read(descriptor(file), buffer + count, capacity - count);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            read_all = failed_with_errno(error);
            break;
        }
        count += static_cast<std::size_t>(got);
    }
    close(descriptor(file));
    return read_all;
}

// The answers of a file system that takes no locks: NFS without its lock
// daemon gives ENOLCK; some others say they do not support the call.
bool cannot_lock(int error)
{
    return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP;
}

// A lock of the whole file, as POSIX has it: held by the process until its
// descriptor is closed, or the process ends. The file was opened by its path
// before it was locked, and may have been removed since, or replaced: then
// it is no longer the one that stands under the path.
LockOutcome lock_descriptor(const char* path, int fd, SystemError& error)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) != 0) {
        failed_with_errno(error);
        if (error == EACCES || error == EAGAIN) {
            return LOCK_HELD;
        }
        return cannot_lock(static_cast<int>(error)) ? LOCK_UNSUPPORTED : LOCK_FAILED;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0) {
        failed_with_errno(error);
        return LOCK_FAILED;
    }
    if (lstat(path, &named) != 0) {
        failed_with_errno(error);
        return errno == ENOENT ? LOCK_GONE : LOCK_FAILED;
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        error = ENOENT;
        return LOCK_GONE;
    }
    return LOCK_DONE;
}

LockOutcome lock(const char* path, FileHandle& file, SystemError& error)
{
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failed_with_errno(error);
        return errno == ENOENT ? LOCK_GONE : LOCK_FAILED;
    }
    const LockOutcome outcome = lock_descriptor(path, fd, error);
    if (outcome != LOCK_DONE) {
        close(fd);
        return outcome;
    }
    file = fd;
    return LOCK_DONE;
}

LockOutcome lock_made(const char* path, FileHandle file, SystemError& error)
{
    return lock_descriptor(path, descriptor(file), error);
}

void unlock(FileHandle file)
{
    close(descriptor(file));
}

// FAT refuses a name with a character it does not take with EINVAL; a
// name longer than the file system's limit gets ENAMETOOLONG; a name that is
// no text in the file system's character set (exFAT, NTFS through FUSE, or
// ZFS set to UTF-8 only) gets EILSEQ.
bool cannot_hold_name(SystemError error)
{
    return error == EINVAL || error == ENAMETOOLONG || error == EILSEQ;
}

bool fails_file_system(SystemError error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO;
}

}  // namespace

const TreeSystem& system_tree()
{
    static const TreeSystem tree = {
        .look_at = look_at,
        .list_directory = list_directory,
        .make_directory = make_directory,
        .rename_directory = rename_directory,
        .remove_directory = remove_directory,
        .remove_file = remove_file,
        .flush_directory = flush_directory,
        .open_regular_for_reading = open_regular_for_reading,
        .create_marker = create_marker,
        .write_marker = write_marker,
        .read_marker = read_marker,
        .lock = lock,
        .lock_made = lock_made,
        .unlock = unlock,
        .cannot_hold_name = cannot_hold_name,
        .fails_file_system = fails_file_system,
        .not_a_directory = ENOTDIR,
        .backslash_separates = false,
    };
    return tree;
}
