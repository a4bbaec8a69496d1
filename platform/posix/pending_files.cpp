// POP files on POSIX. Every file of the run is made relative to the directory
// opened when the run began, so a directory renamed or replaced by a link
// meanwhile does not send later files elsewhere.
//
// The Linux calls are used where the system's headers declare them, and left
// out elsewhere (and in a build for plain POSIX.1-2008):
// - Linux: an O_TMPFILE file has no name until linkat gives it its POP file
//   name; a run killed before that leaves nothing behind.
// - Elsewhere, and on file systems without O_TMPFILE (FAT on a USB stick):
//   the stem with ".TMP", created exclusively, so that no other run takes
//   the stem, then renamed. The rename that never replaces is tried first,
//   then a hard link; where neither exists, a plain rename after making sure
//   that nothing stands under the name. That look is safe only while the run
//   holds the name's own ".TMP": the file's, or one taken by hold_name.
#include "platform/system_files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;

int descriptor(FileHandle file)
{
    return static_cast<int>(file);
}

// The answers of a file system that lacks an operation, rather than refusing
// it for this file.
bool is_unsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS ||
           error == EISDIR || error == EPERM;
}

// Creates a file for writing under a name where nothing stands yet. O_EXCL:
// an existing file, or a symbolic link planted under the name, is never
// opened, let alone emptied.
CreateOutcome create_new(const Directory& directory, const char* name, int& fd)
{
    fd = openat(descriptor(directory.handle), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                OWNER_ONLY);
    if (fd < 0) {
        return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
    }
    return CREATE_DONE;
}

#ifdef O_TMPFILE

bool create_unnamed(const Directory& directory, PendingFile& file, int& error)
{
    // Without /proc an unnamed file could be named only by a privileged
    // process: better a temporary name than a message that cannot be named.
    // Whether there is a /proc is looked at once, for the whole run.
    static const bool can_name_unnamed_files = access("/proc/self/fd", F_OK) == 0;
    if (!can_name_unnamed_files) {
        error = EOPNOTSUPP;
        return false;
    }
    const int fd = openat(descriptor(directory.handle), ".",
                          O_TMPFILE | O_WRONLY | O_CLOEXEC, OWNER_ONLY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    file = PendingFile{fd, true, false, 0};
    return true;
}

NameOutcome link_unnamed(const Directory& directory, PendingFile& file, const char* name)
{
    const int dir = descriptor(directory.handle);
    // Linking by descriptor needs a privilege; through /proc it needs none.
    if (linkat(descriptor(file.handle), "", dir, name, AT_EMPTY_PATH) != 0) {
        if (errno == EEXIST) {
            return NAME_EXISTS;
        }
        char proc_path[32];
        std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d",
                      descriptor(file.handle));
        if (linkat(AT_FDCWD, proc_path, dir, name, AT_SYMLINK_FOLLOW) != 0) {
            return errno == EEXIST ? NAME_EXISTS : NAME_FAILED;
        }
    }
    // Written and flushed before it was named: the close cannot lose it.
    ::close(descriptor(file.handle));
    file.is_open = false;
    return NAME_DONE;
}

#else

// Without unnamed files every pending file has a temporary name.
bool create_unnamed(const Directory&, PendingFile&, int& error)
{
    error = ENOTSUP;
    return false;
}

NameOutcome link_unnamed(const Directory&, PendingFile&, const char*)
{
    return NAME_FAILED;
}

#endif

NameOutcome rename_without_replacing(int dir, const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
        return NAME_DONE;
    }
    if (errno == EEXIST) {
        return NAME_EXISTS;
    }
    if (!is_unsupported(errno)) {
        return NAME_FAILED;
    }
#endif
    if (linkat(dir, from, dir, to, 0) == 0) {
        return unlinkat(dir, from, 0) == 0 ? NAME_DONE : NAME_DONE_TEMPORARY_LEFT;
    }
    if (errno == EEXIST) {
        return NAME_EXISTS;
    }
    if (!is_unsupported(errno)) {
        return NAME_FAILED;
    }
    // The caller holds the stem's temporary name, and every run takes that
    // before it names a file this way: no other run can name a file under
    // the stem between the look and the rename.
    struct stat status {};
    if (fstatat(dir, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return NAME_EXISTS;
    }
    if (errno != ENOENT) {
        return NAME_FAILED;
    }
    return renameat(dir, from, dir, to) == 0 ? NAME_DONE : NAME_FAILED;
}

}  // namespace

bool system_file::open_directory(const char* path, Directory& directory)
{
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    directory = Directory{fd, path};
    return true;
}

CreateOutcome system_file::create_pending(const Directory& directory, const char* temporary_name,
                                   PendingFile& file)
{
    int error = 0;
    if (create_unnamed(directory, file, error)) {
        return CREATE_DONE;
    }
    if (!is_unsupported(error)) {
        return CREATE_FAILED;
    }
    int fd = -1;
    const CreateOutcome outcome = create_new(directory, temporary_name, fd);
    if (outcome == CREATE_DONE) {
        file = PendingFile{fd, true, true, 0};
    }
    return outcome;
}

CreateOutcome system_file::hold_name(const Directory& directory, const char* temporary_name)
{
    int fd = -1;
    const CreateOutcome outcome = create_new(directory, temporary_name, fd);
    if (outcome == CREATE_DONE) {
        // Nothing was written: a failed close loses nothing.
        ::close(fd);
    }
    return outcome;
}

bool system_file::release_name(const Directory& directory, const char* temporary_name)
{
    return unlinkat(descriptor(directory.handle), temporary_name, 0) == 0;
}

bool system_file::flush(FileHandle file)
{
#ifdef F_FULLFSYNC
    // On Apple systems fsync leaves the bytes in the drive's cache; this asks
    // the drive to write them. A file system that refuses it gets fsync.
    if (fcntl(descriptor(file), F_FULLFSYNC) == 0) {
        return true;
    }
#endif
    return fsync(descriptor(file)) == 0;
}

NameOutcome system_file::name_pending(const Directory& directory, PendingFile& file,
                               const char* temporary_name, const char* name)
{
    if (!file.has_temporary_name) {
        return link_unnamed(directory, file, name);
    }
    if (file.is_open) {
        file.is_open = false;
        if (::close(descriptor(file.handle)) != 0) {
            return NAME_FAILED;
        }
    }
    return rename_without_replacing(descriptor(directory.handle), temporary_name, name);
}

bool system_file::discard_pending(const Directory& directory, PendingFile& file,
                                  const char* temporary_name)
{
    if (file.is_open) {
        ::close(descriptor(file.handle));
        file.is_open = false;
    }
    return !file.has_temporary_name || release_name(directory, temporary_name);
}

bool system_file::flush_directory(const Directory& directory)
{
    return fsync(descriptor(directory.handle)) == 0;
}

void system_file::close_directory(const Directory& directory)
{
    ::close(descriptor(directory.handle));
}
