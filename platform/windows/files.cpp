// Files on Windows, through the wide API: a path comes as UTF-8 and goes to
// the system in UTF-16, so it may name files in any script. Bytes are read and
// written raw, with no text mode and no buffer of the runtime in between.
//
// A POP file is written under its stem with ".TMP", created exclusively so
// that no other run takes the stem, flushed, closed and then moved to its POP
// file name without replacing anything. Each path is the directory argument,
// "/" and the name; the directory those paths lie in is held open for the run
// without leave to delete or rename it, so every file lands in the directory
// the run began in. Windows documents no way to flush a directory: the run's
// flush of it does nothing here, and a new name is on the disk when the file
// system has written it.
#include "platform/files.hpp"

#include <cstring>

#include "platform/windows/handles.hpp"
#include "platform/windows/utf16.hpp"

namespace {

// Pipes and devices have no file information: they are no directories.
bool is_directory(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The size of a file on a disk; 0 for pipes and devices, whose end says
// nothing of what they held.
std::uint64_t disk_file_size(HANDLE handle)
{
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
        size.QuadPart < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Opens what stands under path, shared with other programs; gives
// INVALID_HANDLE_VALUE, and why, when it cannot.
HANDLE open_existing(const char* path, DWORD access, DWORD flags, SystemError& error)
{
    WidePath wide{};
    if (!to_wide_path(path, wide)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle =
        CreateFileW(wide.units, access, SHARED_WITH_OTHERS, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with_last_error(error);
    }
    return handle;
}

// Whether path is a drive letter and a colon, nothing more.
bool is_drive_alone(const char* path)
{
    const char letter = static_cast<char>(path[0] | 0x20);
    return letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\0';
}

// The directory argument, "/" and the name, as the wide API takes them;
// false when that is too long.
bool join_path(const Directory& directory, const char* name, WidePath& wide)
{
    char path[WIDE_PATH_CAPACITY * 3];
    const std::size_t directory_length = std::strlen(directory.path);
    const std::size_t name_length = std::strlen(name);
    if (directory_length + 1 + name_length >= sizeof path) {
        return false;
    }
    std::memcpy(path, directory.path, directory_length);
    path[directory_length] = '/';
    std::memcpy(path + directory_length + 1, name, name_length + 1);
    return to_wide_path(path, wide);
}

// Windows answers "access denied", not "exists", when a directory stands
// under the name: whatever stands there, the name is taken.
bool is_taken(DWORD error, const WidePath& path)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED &&
            GetFileAttributesW(path.units) != INVALID_FILE_ATTRIBUTES);
}

// Creates a file for writing under a name where nothing stands yet.
// CREATE_NEW never opens what exists under the name, a link included.
// Windows has no owner-only mode bits to give the file: it inherits the
// access rules of its directory.
CreateOutcome create_new(const Directory& directory, const char* name, HANDLE& handle,
                         SystemError& error)
{
    WidePath path{};
    if (!join_path(directory, name, path)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return CREATE_FAILED;
    }
    handle = CreateFileW(path.units, GENERIC_WRITE, SHARED_WITH_OTHERS, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        return CREATE_DONE;
    }
    failed_with_last_error(error);
    return is_taken(error, path) ? CREATE_EXISTS : CREATE_FAILED;
}

}  // namespace

namespace system_file {
namespace {

bool open_for_reading(const char* path, FileHandle& file, std::uint64_t& size, SystemError& error)
{
    const HANDLE handle = open_existing(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN, error);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Windows itself refuses a directory so, opened as a file.
    if (is_directory(handle)) {
        error = ERROR_ACCESS_DENIED;
        CloseHandle(handle);
        return false;
    }
    file = file_of(handle);
    size = disk_file_size(handle);
    return true;
}

ReadOutcome read_file(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count,
                      SystemError& error)
{
    DWORD got = 0;
    count = 0;
    if (!ReadFile(handle_of(file), buffer, transfer_size(capacity), &got, nullptr)) {
        // A pipe whose writer has gone is at its end, not broken.
        if (GetLastError() == ERROR_BROKEN_PIPE) {
            return READ_END;
        }
        failed_with_last_error(error);
        return READ_FAILED;
    }
    if (got == 0) {
        return READ_END;
    }
    count = got;
    return READ_DONE;
}

bool close_file(FileHandle file)
{
    return CloseHandle(handle_of(file)) != 0;
}

bool open_directory(const char* path, Directory& directory, SystemError& error)
{
    // A drive alone ("D:") names the drive's current directory, but the paths
    // joined from it ("D:/NAME.POP") lie in its root: the run holds the root,
    // where its files go. "D:sub", like any other path, is held as given: its
    // joined paths ("D:sub/NAME.POP") lie in the directory it names.
    char drive_root[] = "?:/";
    const char* held = path;
    if (is_drive_alone(path)) {
        drive_root[0] = path[0];
        held = drive_root;
    }
    // Backup semantics open a directory; sharing without FILE_SHARE_DELETE
    // keeps it from being renamed or removed while the run holds it.
    const HANDLE handle =
        open_existing(held, FILE_LIST_DIRECTORY, FILE_FLAG_BACKUP_SEMANTICS, error);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!is_directory(handle)) {
        error = ERROR_DIRECTORY;
        CloseHandle(handle);
        return false;
    }
    directory = Directory{file_of(handle), path};
    return true;
}

CreateOutcome create_pending(const Directory& directory, const char* temporary_name,
                             PendingFile& file, SystemError& error)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const CreateOutcome outcome = create_new(directory, temporary_name, handle, error);
    if (outcome == CREATE_DONE) {
        file = PendingFile{file_of(handle), PENDING_TEMPORARY_OPEN, 0};
    }
    return outcome;
}

bool write_pending(PendingFile& file, const char* bytes, std::size_t count, SystemError& error)
{
    if (!write_all_to_handle(handle_of(file.handle), bytes, count, error)) {
        return false;
    }
    file.size += count;
    return true;
}

bool flush(const PendingFile& file, SystemError& error)
{
    return FlushFileBuffers(handle_of(file.handle)) != 0 || failed_with_last_error(error);
}

NameOutcome name_pending(const Directory& directory, PendingFile& file, const char* temporary_name,
                         const char* name, SystemError& error)
{
    WidePath from{};
    WidePath to{};
    if (!join_path(directory, temporary_name, from) || !join_path(directory, name, to)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return NAME_FAILED;
    }
    if (file.state == PENDING_TEMPORARY_OPEN) {
        file.state = PENDING_TEMPORARY_CLOSED;
        if (!CloseHandle(handle_of(file.handle))) {
            failed_with_last_error(error);
            return NAME_FAILED;
        }
    }
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file.
    // MOVEFILE_WRITE_THROUGH makes a move that Windows does as a copy and a
    // delete return only once the copy is flushed; for a rename within the
    // volume Windows documents no effect.
    if (MoveFileExW(from.units, to.units, MOVEFILE_WRITE_THROUGH)) {
        file.state = PENDING_NONE;
        return NAME_DONE;
    }
    failed_with_last_error(error);
    return is_taken(error, to) ? NAME_EXISTS : NAME_FAILED;
}

CreateOutcome hold_name(const Directory& directory, const char* temporary_name, SystemError& error)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const CreateOutcome outcome = create_new(directory, temporary_name, handle, error);
    if (outcome == CREATE_DONE) {
        CloseHandle(handle);
    }
    return outcome;
}

bool release_name(const Directory& directory, const char* temporary_name, SystemError& error)
{
    WidePath path{};
    if (!join_path(directory, temporary_name, path)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    // A file already gone (another program deleted it) is removed all the
    // same. A path that no longer leads to the directory is not: the file
    // may still stand in it.
    return DeleteFileW(path.units) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND ||
           failed_with_last_error(error);
}

bool discard_pending(const Directory& directory, PendingFile& file, const char* temporary_name,
                     SystemError& error)
{
    const PendingState state = file.state;
    file.state = PENDING_NONE;
    if (state == PENDING_TEMPORARY_OPEN) {
        CloseHandle(handle_of(file.handle));
    }
    return state == PENDING_NONE || release_name(directory, temporary_name, error);
}

// Windows documents no way to flush a directory: a new name is on the disk
// when the file system has written it. Each file was flushed before it was
// named.
bool flush_directory(const Directory&, SystemError&)
{
    return true;
}

void close_directory(Directory& directory)
{
    if (directory.handle != NO_FILE) {
        CloseHandle(handle_of(directory.handle));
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
