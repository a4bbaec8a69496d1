// What converting a whole mail tree asks of the system beyond one folder's
// files: what stands under a path and which file it is, the names in a
// directory, directories made, renamed and removed, and a lock that keeps a
// second run out. Paths are byte strings used as given, joined with "/".
#ifndef FOLDER2POP_PLATFORM_TREE_HPP
#define FOLDER2POP_PLATFORM_TREE_HPP

#include <cstddef>
#include <cstdint>

#include "platform/files.hpp"

enum EntryKind {
    ENTRY_DIRECTORY,
    ENTRY_REGULAR_FILE,
    ENTRY_LINK,   // a symbolic link (on Windows, a reparse point that stands for another
                  // name: a symbolic link or a junction; a placeholder is the file it holds)
    ENTRY_OTHER,  // a FIFO, a device, a socket
};

// Which file a path reaches, whatever the path's spelling: the device and the
// file's number on it (POSIX), or the volume's serial number and the file's ID
// (Windows).
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t file;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.file == b.file;
}

enum LookOutcome {
    LOOK_DONE,
    LOOK_NOTHING,  // nothing stands under the path
    LOOK_FAILED,
};

enum LockOutcome {
    LOCK_DONE,
    LOCK_HELD,         // another process holds it
    LOCK_GONE,         // the file no longer stands under its path: removed, or replaced
    LOCK_UNSUPPORTED,  // the file system takes no locks (NFS without its lock daemon)
    LOCK_FAILED,
};

// Takes one name of a directory's; gives false to stop the listing.
using NameVisitor = bool (*)(void* context, const char* name);

// Tests put versions of their own in place of the system's.
struct TreeSystem {
    // Tells what stands under the path and which file it is. With
    // follow_links false a symbolic link is itself looked at, as
    // ENTRY_LINK.
    LookOutcome (*look_at)(const char* path, bool follow_links, EntryKind& kind,
                           FileIdentity& identity, SystemError& error);
    // Hands each name of the directory but "." and ".." to visit, in the
    // order the system keeps them. It gives false when the directory cannot
    // be read to its end; names handed out before then stand.
    bool (*list_directory)(const char* path, NameVisitor visit, void* context, SystemError& error);
    // Makes a directory, accessible by its owner only. CREATE_EXISTS tells
    // that something stands under the name, a link included.
    CreateOutcome (*make_directory)(const char* path, SystemError& error);
    // Renames a directory within one file system, never replacing what
    // stands under the new name: NAME_EXISTS tells that something does.
    // Where the system has no rename that refuses to replace, it looks at the
    // name first; the caller must make sure that no other run of its own can
    // make that name between the look and the rename.
    NameOutcome (*rename_directory)(const char* from, const char* to, SystemError& error);
    // Removes an empty directory, or a file. One that is gone already counts
    // as removed.
    bool (*remove_directory)(const char* path, SystemError& error);
    bool (*remove_file)(const char* path, SystemError& error);
    // Puts the directory's names on stable storage, as far as the system can:
    // where it cannot flush a directory at all, that is no failure.
    bool (*flush_directory)(const char* path, SystemError& error);
    // Opens a file for reading as FileSystem::open_for_reading does, but only
    // a regular file: a link is not followed, and a FIFO or a device is not
    // waited on, nor read.
    bool (*open_regular_for_reading)(const char* path, FileHandle& file, std::uint64_t& size,
                                     SystemError& error);
    // Makes a new, empty file under the path, and gives it open, for
    // lock_made and write_marker; unlock closes it. CREATE_EXISTS tells that
    // something stands there.
    CreateOutcome (*create_marker)(const char* path, FileHandle& file, SystemError& error);
    // Writes the bytes to a file create_marker made, and flushes them.
    bool (*write_marker)(FileHandle file, const char* bytes, std::size_t count, SystemError& error);
    // Reads up to capacity bytes from the start of a regular file, a link
    // not followed: count tells how many there were.
    bool (*read_marker)(const char* path, char* buffer, std::size_t capacity, std::size_t& count,
                        SystemError& error);
    // Locks the file that stands under the path for this process, without
    // waiting. Once it is locked, the file must still stand under the path:
    // else LOCK_GONE, as when nothing stands there. The lock lasts until
    // unlock, or until the process ends, however it ends. On any outcome but
    // LOCK_DONE the file is closed again, and nothing is held.
    LockOutcome (*lock)(const char* path, FileHandle& file, SystemError& error);
    // The same for a file that create_marker made under the path and gave
    // open: it stays open whatever the outcome, for unlock to close.
    LockOutcome (*lock_made)(const char* path, FileHandle file, SystemError& error);
    // Lets go of the lock, if the file is locked, and closes it.
    void (*unlock)(FileHandle file);
    // Tells whether a failure to make or rename a directory means that the
    // file system cannot hold the name: a character it does not take, or a
    // name too long for it.
    bool (*cannot_hold_name)(SystemError error);
    // Tells whether a failure is the file system's own, whatever the name:
    // no space or quota left, read-only, an I/O error.
    bool (*fails_file_system)(SystemError error);
    // The system's error for a path that names something other than a
    // directory where a directory is wanted.
    SystemError not_a_directory;
    // Whether "\" separates names as "/" does (Windows), so that no name
    // holds one.
    bool backslash_separates;
};

// The system's own operations: one implementation per platform.
const TreeSystem& system_tree();

#endif
