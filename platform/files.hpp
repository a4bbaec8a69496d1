// Raw byte files: the folder read forward in blocks, POP files written whole
// before they get their names. No text mode and no character-set conversion
// anywhere.
#ifndef FOLDER2POP_PLATFORM_FILES_HPP
#define FOLDER2POP_PLATFORM_FILES_HPP

#include <cstddef>
#include <cstdint>

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
// No file: -1 is neither a descriptor nor a handle that CreateFileW gives.
constexpr FileHandle NO_FILE = -1;

// Why a call of the system failed, in the system's own numbers: errno on
// POSIX, GetLastError() on Windows. Every operation below that can fail sets
// one when it fails, so that the run can say why; 0 is no reason.
using SystemError = std::uint32_t;

enum ReadOutcome { READ_DONE, READ_END, READ_FAILED };
enum CreateOutcome { CREATE_DONE, CREATE_EXISTS, CREATE_FAILED };
// With NAME_DONE_TEMPORARY_LEFT the file has its name, but its temporary name
// could not be removed.
enum NameOutcome { NAME_DONE, NAME_EXISTS, NAME_FAILED, NAME_DONE_TEMPORARY_LEFT };

// The destination directory, held open for the whole run, so that every file
// of the run lands in the directory it began in. handle is NO_FILE while it
// is not open.
struct Directory {
    FileHandle handle;
    const char* path;  // as the user gave it
};

// What a pending file holds, and so what undoing it takes.
enum PendingState {
    PENDING_NONE,              // nothing: named or removed, or never made
    PENDING_UNNAMED,           // open and without a name: closing removes it
    PENDING_TEMPORARY_OPEN,    // open under its temporary name
    PENDING_TEMPORARY_CLOSED,  // closed, still under its temporary name
};

// A POP file while it is written. Until it is named nobody can take it for a
// whole message: it has no name at all where the system allows that, else a
// temporary name of its own.
struct PendingFile {
    FileHandle handle;
    PendingState state;
    std::uint64_t size;  // the bytes written to it so far
};

// Tests put failing, counting or in-memory versions of these in place of the
// system's.
struct FileSystem {
    // Opens an existing file read-only. It gives false for a directory, a
    // missing file or any other file that cannot be read. size is the file's
    // size now when it is a regular file, else 0.
    bool (*open_for_reading)(const char* path, FileHandle& file, std::uint64_t& size,
                             SystemError& error);
    // Reads up to capacity bytes, or gives READ_END (with count 0) at the end
    // of the file. Interrupted reads are retried.
    ReadOutcome (*read)(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count,
                        SystemError& error);
    // Closes a file opened for reading.
    bool (*close)(FileHandle file);

    // Opens the directory for the files of the run. It gives false when the
    // directory is missing, is not one, or cannot be opened for reading.
    bool (*open_directory)(const char* path, Directory& directory, SystemError& error);
    // Creates a new file in the directory for a POP file to be written in,
    // readable and writable by its owner only. Where the system cannot leave
    // it unnamed it is created under temporary_name, which must not exist:
    // CREATE_EXISTS tells that something stands there, a link included.
    CreateOutcome (*create_pending)(const Directory& directory, const char* temporary_name,
                                    PendingFile& file, SystemError& error);
    // Writes all bytes at the end of the pending file, or fails. Short and
    // interrupted writes are retried.
    bool (*write_pending)(PendingFile& file, const char* bytes, std::size_t count,
                          SystemError& error);
    // Puts what was written to the pending file on stable storage.
    bool (*flush)(const PendingFile& file, SystemError& error);
    // Gives a pending file, written and flushed, its name in the directory
    // and closes it, in one step that never replaces what stands under the
    // name. NAME_EXISTS tells that something does, and the file stays
    // pending under its old name.
    // Where the system can only look at the name before renaming onto it,
    // the caller must hold that name's temporary name (hold_name).
    NameOutcome (*name_pending)(const Directory& directory, PendingFile& file,
                                const char* temporary_name, const char* name, SystemError& error);
    // Takes a temporary name for this run alone: an empty file is made under
    // it as create_pending makes one, and closed. CREATE_EXISTS tells that
    // something stands there already.
    CreateOutcome (*hold_name)(const Directory& directory, const char* temporary_name,
                               SystemError& error);
    // Removes the file hold_name made. It gives false when the file is still
    // there: one already gone, removed by someone else, counts as removed,
    // here and wherever a temporary name is removed.
    bool (*release_name)(const Directory& directory, const char* temporary_name,
                         SystemError& error);
    // Undoes a pending file, whatever its state: closes it and removes it.
    // It gives false when the file is still there under its temporary name.
    bool (*discard_pending)(const Directory& directory, PendingFile& file,
                            const char* temporary_name, SystemError& error);
    // Puts the directory's new names on stable storage, as far as the system
    // can: where it cannot flush a directory at all, that is no failure.
    bool (*flush_directory)(const Directory& directory, SystemError& error);
    // Closes the directory. It does nothing when the directory is not open.
    void (*close_directory)(Directory& directory);
};

// The system's own operations, each doing what the member of its name
// promises: one implementation per platform (posix/files.cpp,
// windows/files.cpp), which fills the table by name.
const FileSystem& system_files();

#endif
