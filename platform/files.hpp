// Raw byte files: the folder read forward in blocks, POP files written whole
// before they get their names. No text mode and no character-set conversion
// anywhere.
#ifndef FOLDER2POP_PLATFORM_FILES_HPP
#define FOLDER2POP_PLATFORM_FILES_HPP

#include <cstddef>
#include <cstdint>

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;

enum ReadOutcome { READ_DONE, READ_END, READ_FAILED };
enum CreateOutcome { CREATE_DONE, CREATE_EXISTS, CREATE_FAILED };
// NAME_DONE_TEMPORARY_LEFT: the file has its name, but its temporary name
// could not be removed.
enum NameOutcome { NAME_DONE, NAME_EXISTS, NAME_FAILED, NAME_DONE_TEMPORARY_LEFT };

// The destination directory, held open for the whole run, so that every file
// of the run lands in the directory it began in.
struct Directory {
    FileHandle handle;
    const char* path;  // as the user gave it
};

// A POP file while it is written. Until it is named nobody can take it for a
// whole message: it has no name at all where the system allows that, else a
// temporary name of its own.
struct PendingFile {
    FileHandle handle;
    bool is_open;
    bool has_temporary_name;
    std::uint64_t size;  // the bytes written to it so far
};

// Tests put failing, counting or in-memory versions of these in place of the
// system's.
struct FileSystem {
    // Opens an existing file read-only; false for a directory, a missing
    // file or any other file that cannot be read. size is the file's size
    // now when it is a regular file, else 0.
    bool (*open_for_reading)(const char* path, FileHandle& file, std::uint64_t& size);
    // Reads up to capacity bytes; READ_END (with count 0) at the end of the
    // file. Interrupted reads are retried.
    ReadOutcome (*read)(FileHandle file, char* buffer, std::size_t capacity,
                        std::size_t& count);
    // Closes a file opened for reading.
    bool (*close)(FileHandle file);

    // Opens the directory for the files of the run; false when it is missing,
    // not a directory, or cannot be opened.
    bool (*open_directory)(const char* path, Directory& directory);
    // Creates a new file in the directory for a POP file to be written in,
    // readable and writable by its owner only. Where the system cannot leave
    // it unnamed it is created under temporary_name, which must not exist:
    // CREATE_EXISTS then, for a link of that name too.
    CreateOutcome (*create_pending)(const Directory& directory, const char* temporary_name,
                                    PendingFile& file);
    // Writes all bytes at the end of the pending file, or fails; short and
    // interrupted writes are retried.
    bool (*write_pending)(PendingFile& file, const char* bytes, std::size_t count);
    // Puts what was written on stable storage.
    bool (*flush)(FileHandle file);
    // Gives a pending file, written and flushed, its name in the directory
    // and closes it, in one step that never replaces what stands under the
    // name: NAME_EXISTS then, and the file stays pending under its old name.
    // Where the system can only look at the name before renaming onto it,
    // the caller must hold that name's temporary name (hold_name).
    NameOutcome (*name_pending)(const Directory& directory, PendingFile& file,
                                const char* temporary_name, const char* name);
    // Takes a temporary name for this run alone: an empty file is made under
    // it as create_pending makes one, and closed. CREATE_EXISTS when
    // something stands there already.
    CreateOutcome (*hold_name)(const Directory& directory, const char* temporary_name);
    // Removes the file hold_name made; false when it is still there.
    bool (*release_name)(const Directory& directory, const char* temporary_name);
    // Closes a pending file, if open, and removes it; false when it is still
    // there under its temporary name.
    bool (*discard_pending)(const Directory& directory, PendingFile& file,
                            const char* temporary_name);
    // Puts the directory's new names on stable storage.
    bool (*flush_directory)(const Directory& directory);
    void (*close_directory)(const Directory& directory);
};

const FileSystem& system_files();

#endif
