// Files on POSIX, through raw descriptors: no stdio buffering in between, so
// every failure of the system shows in the result. Every POP file is made
// relative to the directory opened when the run began, so a directory renamed
// or replaced by a link meanwhile does not send later files elsewhere.
//
// The Linux calls are used where the system's headers declare them, and left
// out elsewhere (and in a build for plain POSIX.1-2008):
// - Linux: an O_TMPFILE file has no name until linkat gives it its POP file
//   name; a run killed before that leaves nothing behind.
// - Elsewhere, on file systems without O_TMPFILE (FAT on a USB stick), and
//   where an unnamed file could not be named (no /proc, and no right to link
//   by descriptor):
//   the stem with ".TMP", created exclusively, so that no other run takes
//   the stem, then renamed. The rename that never replaces is tried first,
//   then a hard link; where neither exists, a plain rename after making sure
//   that nothing stands under the name. That look is safe only while the run
//   holds the name's own ".TMP": the file's, or one taken by hold_name.
#include "platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptors.hpp"

namespace {

constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;

// The answers of a file system that lacks an operation for creating or
// naming a file, rather than refusing it for this file: the next way is then
// tried. They are more than cannot_flush_directories accepts, and the two
// lists stay apart: EPERM from a link means a file system without hard links
// (FAT), ENOSYS a kernel without renameat2, and EISDIR a kernel older than
// O_TMPFILE, which takes it for an open of the directory for writing; from
// the flush of a directory EPERM would be a real refusal, and ENOSYS and
// EISDIR belong to naming only.
bool is_unsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS ||
           error == EISDIR || error == EPERM;
}

// Each time a POP file grows past another mebibyte, Linux is asked to start
// writing its pages to the disk without waiting, as git does for its batched
// flushes, so that the flush before the file is named waits only for the
// last of them. A request for each 64 KiB write would send the disk many
// small writes, and one that fails costs only the overlap. Other systems
// have no such request.
void start_writeback(int fd, std::uint64_t size_before, std::uint64_t size_after)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::uint64_t WRITEBACK_STEP = 1024 * 1024;
    if (size_before / WRITEBACK_STEP != size_after / WRITEBACK_STEP) {
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#else
    static_cast<void>(fd);
    static_cast<void>(size_before);
    static_cast<void>(size_after);
#endif
}

// Creates a file for writing under a name where nothing stands yet. O_EXCL:
// an existing file, or a symbolic link planted under the name, is never
// opened, let alone emptied.
CreateOutcome create_new(const Directory& directory, const char* name, int& fd, SystemError& error)
{
    fd = openat(descriptor(directory.handle), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                OWNER_ONLY);
    if (fd >= 0) {
        return CREATE_DONE;
    }
    failed_with_errno(error);
    return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
}

#ifdef O_TMPFILE

// Whether an unnamed file can be named here: through /proc/self/fd, or by
// its descriptor (AT_EMPTY_PATH), which before Linux 6.10 needs
// CAP_DAC_READ_SEARCH and from 6.10 on is allowed for a file the caller
// opened itself. Where neither works, a temporary name is better than a
// message that cannot be named. Linking by descriptor is probed with the
// first unnamed file, onto "." of the directory, which creates nothing: the
// kernel checks the right to link the file as it looks up the file, before
// it finds that "." is no name to create, so the answer is EEXIST where the
// link is allowed and ENOENT where it is not. The answer holds for the run.
bool can_name_unnamed_file(int fd, int dir)
{
    static const bool can_name = access("/proc/self/fd", F_OK) == 0 ||
                                 (linkat(fd, "", dir, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST);
    return can_name;
}

bool create_unnamed(const Directory& directory, PendingFile& file, int& error)
{
    const int dir = descriptor(directory.handle);
    const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, OWNER_ONLY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    if (!can_name_unnamed_file(fd, dir)) {
        close(fd);
        error = EOPNOTSUPP;
        return false;
    }
    file = PendingFile{fd, PENDING_UNNAMED, 0};
    return true;
}

NameOutcome link_unnamed(const Directory& directory, PendingFile& file, const char* name,
                         SystemError& error)
{
    const int dir = descriptor(directory.handle);
    // Linking by descriptor first, where it is refused (with ENOENT) through
    // /proc, which needs no privilege: create_unnamed made sure one works.
    if (linkat(descriptor(file.handle), "", dir, name, AT_EMPTY_PATH) != 0) {
        if (errno == EEXIST) {
            return NAME_EXISTS;
        }
        char proc_path[32];
        std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", descriptor(file.handle));
        if (linkat(AT_FDCWD, proc_path, dir, name, AT_SYMLINK_FOLLOW) != 0) {
            failed_with_errno(error);
            return errno == EEXIST ? NAME_EXISTS : NAME_FAILED;
        }
    }
    // Written and flushed before it was named: the close cannot lose it.
    close(descriptor(file.handle));
    file.state = PENDING_NONE;
    return NAME_DONE;
}

#else

// Without unnamed files every pending file has a temporary name.
bool create_unnamed(const Directory&, PendingFile&, int& error)
{
    error = ENOTSUP;
    return false;
}

NameOutcome link_unnamed(const Directory&, PendingFile&, const char*, SystemError& error)
{
    error = ENOTSUP;
    return NAME_FAILED;
}

#endif

// Whether a way of naming that the system refused settles the naming: the
// name is taken, or the call failed for this file; false when the file
// system lacks the call, and the next way is to be tried.
bool refusal_settles(NameOutcome& outcome, SystemError& error)
{
    if (errno == EEXIST) {
        outcome = NAME_EXISTS;
        return true;
    }
    if (is_unsupported(errno)) {
        return false;
    }
    failed_with_errno(error);
    outcome = NAME_FAILED;
    return true;
}

#ifdef F_FULLFSYNC
// The answers of a file system, or a descriptor, that has no F_FULLFSYNC:
// fsync is then the best there is. Any other answer, EIO from the drive
// above all, is the flush failing, and fsync would only hide it.
bool lacks_full_flush(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOTTY || error == EINVAL;
}
#endif

// Puts what was written to a file, or a directory's names, on stable
// storage. On Apple systems fsync leaves the bytes in the drive's cache;
// F_FULLFSYNC asks the drive to write them. A file system that lacks it gets
// fsync; one that fails it fails the flush.
bool flush_descriptor(int fd, SystemError& error)
{
#ifdef F_FULLFSYNC
    if (fcntl(fd, F_FULLFSYNC) == 0) {
        return true;
    }
    if (!lacks_full_flush(errno)) {
        return failed_with_errno(error);
    }
#endif
    return fsync(fd) == 0 || failed_with_errno(error);
}

// The answers of a system that cannot flush a directory at all, on this file
// system or anywhere: the names are then as safe as the system makes them,
// and no flush the run could ask for would make them safer. Only these: any
// other answer, EPERM or EIO among them, may mean names were lost, and fails
// the run (is_unsupported, for naming, accepts more).
bool cannot_flush_directories(SystemError error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// Removes a ".TMP" name of the run's. A name already gone (another process
// removed it, or emptied the directory) is removed all the same: nothing is
// left under it.
bool remove_temporary(int dir, const char* name, SystemError& error)
{
    return unlinkat(dir, name, 0) == 0 || errno == ENOENT || failed_with_errno(error);
}

NameOutcome rename_without_replacing(int dir, const char* from, const char* to, SystemError& error)
{
    NameOutcome outcome = NAME_FAILED;
#ifdef RENAME_NOREPLACE
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
        return NAME_DONE;
    }
    if (refusal_settles(outcome, error)) {
        return outcome;
    }
#endif
    if (linkat(dir, from, dir, to, 0) == 0) {
        return remove_temporary(dir, from, error) ? NAME_DONE : NAME_DONE_TEMPORARY_LEFT;
    }
    if (refusal_settles(outcome, error)) {
        return outcome;
    }
    // The caller holds the stem's temporary name, and every run takes that
    // before it names a file this way: no other run can name a file under
    // the stem between the look and the rename.
    struct stat status {};
    if (fstatat(dir, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return NAME_EXISTS;
    }
    if (errno != ENOENT || renameat(dir, from, dir, to) != 0) {
        failed_with_errno(error);
        return NAME_FAILED;
    }
    return NAME_DONE;
}

}  // namespace

bool flush_directory_descriptor(int fd, SystemError& error)
{
    return flush_descriptor(fd, error) || cannot_flush_directories(error);
}

namespace system_file {
namespace {

bool open_for_reading(const char* path, FileHandle& file, std::uint64_t& size, SystemError& error)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failed_with_errno(error);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        failed_with_errno(error);
        close(fd);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
        close(fd);
        return false;
    }
    file = fd;
    size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0U;
    return true;
}

ReadOutcome read_file(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count,
                      SystemError& error)
{
    for (;;) {
        const ssize_t got = read(descriptor(file), buffer, capacity);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return READ_DONE;
        }
        count = 0;
        if (got == 0) {
            return READ_END;
        }
        if (errno != EINTR) {
            failed_with_errno(error);
            return READ_FAILED;
        }
    }
}

bool close_file(FileHandle file)
{
    return close(descriptor(file)) == 0;
}

// Opened for reading, as a directory can only be opened, and so that it can
// be flushed: a directory that may be written but not read is refused.
bool open_directory(const char* path, Directory& directory, SystemError& error)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failed_with_errno(error);
    }
    directory = Directory{fd, path};
    return true;
}

CreateOutcome create_pending(const Directory& directory, const char* temporary_name,
                             PendingFile& file, SystemError& error)
{
    int unnamed_error = 0;
    if (create_unnamed(directory, file, unnamed_error)) {
        return CREATE_DONE;
    }
    if (!is_unsupported(unnamed_error)) {
        error = static_cast<SystemError>(unnamed_error);
        return CREATE_FAILED;
    }
    int fd = -1;
    const CreateOutcome outcome = create_new(directory, temporary_name, fd, error);
    if (outcome == CREATE_DONE) {
        file = PendingFile{fd, PENDING_TEMPORARY_OPEN, 0};
    }
    return outcome;
}

bool write_pending(PendingFile& file, const char* bytes, std::size_t count, SystemError& error)
{
    if (!write_all_to_descriptor(descriptor(file.handle), bytes, count, error)) {
        return false;
    }
    start_writeback(descriptor(file.handle), file.size, file.size + count);
    file.size += count;
    return true;
}

bool flush(const PendingFile& file, SystemError& error)
{
    return flush_descriptor(descriptor(file.handle), error);
}

bool release_name(const Directory& directory, const char* temporary_name, SystemError& error)
{
    return remove_temporary(descriptor(directory.handle), temporary_name, error);
}

NameOutcome name_pending(const Directory& directory, PendingFile& file, const char* temporary_name,
                         const char* name, SystemError& error)
{
    if (file.state == PENDING_UNNAMED) {
        return link_unnamed(directory, file, name, error);
    }
    if (file.state == PENDING_TEMPORARY_OPEN) {
        file.state = PENDING_TEMPORARY_CLOSED;
        if (close(descriptor(file.handle)) != 0) {
            failed_with_errno(error);
            return NAME_FAILED;
        }
    }
    const NameOutcome outcome =
        rename_without_replacing(descriptor(directory.handle), temporary_name, name, error);
    if (outcome == NAME_DONE || outcome == NAME_DONE_TEMPORARY_LEFT) {
        file.state = PENDING_NONE;
    }
    return outcome;
}

CreateOutcome hold_name(const Directory& directory, const char* temporary_name, SystemError& error)
{
    int fd = -1;
    const CreateOutcome outcome = create_new(directory, temporary_name, fd, error);
    if (outcome == CREATE_DONE) {
        // Nothing was written: a failed close loses nothing.
        close(fd);
    }
    return outcome;
}

bool discard_pending(const Directory& directory, PendingFile& file, const char* temporary_name,
                     SystemError& error)
{
    const PendingState state = file.state;
    file.state = PENDING_NONE;
    if (state == PENDING_UNNAMED || state == PENDING_TEMPORARY_OPEN) {
        close(descriptor(file.handle));
    }
    return (state != PENDING_TEMPORARY_OPEN && state != PENDING_TEMPORARY_CLOSED) ||
           release_name(directory, temporary_name, error);
}

bool flush_directory(const Directory& directory, SystemError& error)
{
    return flush_directory_descriptor(descriptor(directory.handle), error);
}

void close_directory(Directory& directory)
{
    if (directory.handle != NO_FILE) {
        close(descriptor(directory.handle));
        directory.handle = NO_FILE;
    }
}

}  // namespace
}  // namespace system_file

// The table of the system's operations, filled by name.
const FileSystem& system_files()
{
    using namespace system_file;
    static const FileSystem files = {
        .open_for_reading = open_for_reading,
        .read = read_file,
        .close = close_file,
        .open_directory = open_directory,
        .create_pending = create_pending,
        .write_pending = write_pending,
        .flush = flush,
        .name_pending = name_pending,
        .hold_name = hold_name,
        .release_name = release_name,
        .discard_pending = discard_pending,
        .flush_directory = flush_directory,
        .close_directory = close_directory,
    };
    return files;
}
