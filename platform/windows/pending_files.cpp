// POP files on Windows, through the wide API. A file is written under the stem with ".TMP", created
// exclusively so that no other run takes the stem, flushed, closed and then
// moved to its POP file name without replacing anything, written through to
// the disk. The directory is held open for the run without leave to delete
// or rename it, so every file lands in the directory the run began in.
#include "platform/system_files.hpp"

#include <cstring>

#include "platform/windows/handles.hpp"
#include "platform/windows/utf16.hpp"

namespace {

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
CreateOutcome create_new(const Directory& directory, const char* name, HANDLE& handle)
{
    WidePath path{};
    if (!join_path(directory, name, path)) {
        return CREATE_FAILED;
    }
    handle = CreateFileW(path.units, GENERIC_WRITE, SHARED_WITH_OTHERS, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return is_taken(GetLastError(), path) ? CREATE_EXISTS : CREATE_FAILED;
    }
    return CREATE_DONE;
}

}  // namespace

bool system_file::open_directory(const char* path, Directory& directory)
{
    // Backup semantics open a directory; sharing without FILE_SHARE_DELETE
    // keeps it from being renamed or removed while the run holds it.
    WidePath wide{};
    if (!to_wide_path(path, wide)) {
        return false;
    }
    const HANDLE handle = CreateFileW(wide.units, FILE_LIST_DIRECTORY, SHARED_WITH_OTHERS,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!is_directory(handle)) {
        CloseHandle(handle);
        return false;
    }
    directory = Directory{file_of(handle), path};
    return true;
}

CreateOutcome system_file::create_pending(const Directory& directory, const char* temporary_name,
                                          PendingFile& file)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const CreateOutcome outcome = create_new(directory, temporary_name, handle);
    if (outcome == CREATE_DONE) {
        file = PendingFile{file_of(handle), true, true, 0};
    }
    return outcome;
}

CreateOutcome system_file::hold_name(const Directory& directory, const char* temporary_name)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    const CreateOutcome outcome = create_new(directory, temporary_name, handle);
    if (outcome == CREATE_DONE) {
        CloseHandle(handle);
    }
    return outcome;
}

bool system_file::release_name(const Directory& directory, const char* temporary_name)
{
    WidePath path{};
    return join_path(directory, temporary_name, path) && DeleteFileW(path.units) != 0;
}

bool system_file::flush(FileHandle file)
{
    return FlushFileBuffers(handle_of(file)) != 0;
}

NameOutcome system_file::name_pending(const Directory& directory, PendingFile& file,
                                 const char* temporary_name, const char* name)
{
    WidePath from{};
    WidePath to{};
    if (!join_path(directory, temporary_name, from) || !join_path(directory, name, to)) {
        return NAME_FAILED;
    }
    if (file.is_open) {
        file.is_open = false;
        if (!CloseHandle(handle_of(file.handle))) {
            return NAME_FAILED;
        }
    }
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file.
    if (MoveFileExW(from.units, to.units, MOVEFILE_WRITE_THROUGH)) {
        return NAME_DONE;
    }
    return is_taken(GetLastError(), to) ? NAME_EXISTS : NAME_FAILED;
}

bool system_file::discard_pending(const Directory& directory, PendingFile& file,
                                  const char* temporary_name)
{
    if (file.is_open) {
        CloseHandle(handle_of(file.handle));
        file.is_open = false;
    }
    return release_name(directory, temporary_name);
}

// Each move was written through to the disk already.
bool system_file::flush_directory(const Directory&)
{
    return true;
}

void system_file::close_directory(const Directory& directory)
{
    CloseHandle(handle_of(directory.handle));
}
