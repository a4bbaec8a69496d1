// A mail tree on Windows, through the wide API: paths come as UTF-8, "/" and
// "\" both separate names, and a path goes to the system in UTF-16 only when
// it reaches exactly the names it spells. Windows quietly drops a trailing
// dot or blank, opens a device for CON or NUL, a stream of the file for
// "name:stream", and takes "*" and "?" as wildcards in a listing: a path with
// such a name fails with ERROR_INVALID_NAME instead, and one longer than 259
// UTF-16 units with ERROR_FILENAME_EXCED_RANGE. Names are never rewritten: a
// listed name with a surrogate that has no pair (which NTFS allows) is handed
// out in the generalized UTF-8 that keeps it, which no path takes, so that
// its entry fails.
//
// A reparse point that stands for another name (a symbolic link, a
// junction) is looked at, never followed; a cloud file's placeholder, and any
// other reparse point that holds its own data, is looked at as the file or
// directory it is.
#include "platform/tree.hpp"

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/windows/handles.hpp"
#include "platform/windows/utf16.hpp"

namespace {

// Opened with a look only, without reading: no other program's sharing
// stands in the way, and the file may be renamed or removed meanwhile.
constexpr DWORD SHARED_WITH_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The reparse points of the Linux subsystem's special files and sockets.
constexpr DWORD REPARSE_TAG_AF_UNIX = 0x80000023;
constexpr DWORD REPARSE_TAG_LX_FIFO = 0x80000024;
constexpr DWORD REPARSE_TAG_LX_CHR = 0x80000025;
constexpr DWORD REPARSE_TAG_LX_BLK = 0x80000026;

// What opening a file stops at when it meets a link: Windows' own
// STOPPED_ON_LINK, which the headers of mingw-w64 lack.
constexpr DWORD STOPPED_ON_LINK = 681;

// A quota of the user's on the volume is used up: Windows' own
// ERROR_DISK_QUOTA_EXCEEDED, which the headers of mingw-w64 lack.
constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;

// The lock is taken on one byte far past the mark's end, so that reading the
// mark is never in its way.
constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000;

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool equal_ignoring_case(const char* name, std::size_t length, const char* word)
{
    const std::size_t word_length = std::strlen(word);
    if (length != word_length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// The names Windows keeps for devices, whatever their case and extension:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM and LPT with a digit or a
// superscript 1, 2 or 3.
bool is_device_name(const char* name, std::size_t length)
{
    std::size_t base = 0;
    while (base < length && name[base] != '.') {
        ++base;
    }
    while (base > 0 && name[base - 1] == ' ') {
        --base;
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (equal_ignoring_case(name, base, device)) {
            return true;
        }
    }
    if (base < 4 || !(equal_ignoring_case(name, 3, "COM") || equal_ignoring_case(name, 3, "LPT"))) {
        return false;
    }
    const char* const number = name + 3;
    if (base == 4) {
        return number[0] >= '0' && number[0] <= '9';
    }
    // U+00B9, U+00B2 and U+00B3 in UTF-8.
    return base == 5 && number[0] == '\xC2' &&
           (number[1] == '\xB9' || number[1] == '\xB2' || number[1] == '\xB3');
}

// Whether a name between separators reaches exactly the file so named.
bool is_name_windows_keeps(const char* name, std::size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.')) {
        return true;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) {
            return false;
        }
    }
    return name[length - 1] != '.' && name[length - 1] != ' ' && !is_device_name(name, length);
}

// Whether every name of the path is one Windows keeps. A path that begins
// "\\?\" or "\\.\" goes to the system as it is, and a drive letter with its
// colon may begin one.
bool names_reach_exactly(const char* path)
{
    if (is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
        is_separator(path[3])) {
        return true;
    }
    const char letter = static_cast<char>(path[0] | 0x20);
    const char* name = letter >= 'a' && letter <= 'z' && path[1] == ':' ? path + 2 : path;
    for (;;) {
        std::size_t length = 0;
        while (name[length] != '\0' && !is_separator(name[length])) {
            ++length;
        }
        if (!is_name_windows_keeps(name, length)) {
            return false;
        }
        if (name[length] == '\0') {
            return true;
        }
        name += length + 1;
    }
}

// The path in the wide API's form, or why there is none: a name Windows does
// not keep, bytes that are no UTF-8, or more than 259 units. A drive given
// alone ("D:") is its root, where the paths joined to it lie.
bool wide_path(const char* path, WidePath& wide, SystemError& error)
{
    if (!names_reach_exactly(path)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    char drive_root[] = "?:/";
    const char letter = static_cast<char>(path[0] | 0x20);
    if (letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\0') {
        drive_root[0] = path[0];
        path = drive_root;
    }
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0) == 0) {
        error = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    if (!to_wide_path(path, wide)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    return true;
}

bool is_gone(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opens what stands under the path for a look at it, a reparse point
// itself unless links are followed.
HANDLE open_to_look(const wchar_t* path, bool follow_links)
{
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path, FILE_READ_ATTRIBUTES, SHARED_WITH_ALL, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// The volume's serial number and the file's ID: all 128 bits of it where the
// file system gives them (ReFS), folded into 64; NTFS's fit in 64.
bool identity_of(HANDLE handle, FileIdentity& identity, SystemError& error)
{
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, id.FileId.Identifier, sizeof low);
        std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
        identity = FileIdentity{id.VolumeSerialNumber, low ^ high};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return failed_with_last_error(error);
    }
    identity = FileIdentity{
        information.dwVolumeSerialNumber,
        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
    return true;
}

// What the file is, by its attributes and reparse tag. A reparse point that
// stands for another name is a link; so is one whose tag cannot be told
// (wine marks a directory reached through a Unix symbolic link so).
EntryKind kind_of(DWORD attributes, DWORD tag, DWORD type)
{
    if (type != FILE_TYPE_DISK) {
        return ENTRY_OTHER;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (tag == 0 || IsReparseTagNameSurrogate(tag)) {
            return ENTRY_LINK;
        }
        if (tag == REPARSE_TAG_AF_UNIX || tag == REPARSE_TAG_LX_FIFO || tag == REPARSE_TAG_LX_CHR ||
            tag == REPARSE_TAG_LX_BLK) {
            return ENTRY_OTHER;
        }
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENTRY_DIRECTORY : ENTRY_REGULAR_FILE;
}

// The attributes and reparse tag of an open file.
bool attributes_of(HANDLE handle, FILE_ATTRIBUTE_TAG_INFO& information, SystemError& error)
{
    return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information,
                                        sizeof information) != 0 ||
           failed_with_last_error(error);
}

// The final path of what a path ending in "/.." leads to: Windows takes ".."
// from the spelling of a path, not from the directory reached through a link
// or junction, so the part before the ".."s is followed to the directory it
// reaches, and the ".."s climb from there. A path without them is left as it
// is.
constexpr DWORD FINAL_PATH_UNITS = 32768;
wchar_t final_path[FINAL_PATH_UNITS];

// How many "/.." end the path, and how long it is without them.
std::size_t count_climbs(const char* path, std::size_t& base_length)
{
    std::size_t climbs = 0;
    std::size_t length = std::strlen(path);
    for (;;) {
        if (length >= 3 && path[length - 1] == '.' && path[length - 2] == '.' &&
            is_separator(path[length - 3])) {
            length -= 3;
        } else if (length == 2 && path[0] == '.' && path[1] == '.') {
            length = 0;
        } else {
            break;
        }
        ++climbs;
    }
    base_length = length;
    return climbs;
}

// Where the root of a final path ends: after "\\?\C:\", "\\?\UNC\server\share\"
// or "\\?\Volume{...}\".
std::size_t root_length(const wchar_t* path, std::size_t length)
{
    std::size_t at = 4;
    int names = std::wcsncmp(path + at, L"UNC\\", 4) == 0 ? 3 : 1;
    while (names > 0 && at < length) {
        while (at < length && path[at] != L'\\') {
            ++at;
        }
        at = at < length ? at + 1 : at;
        --names;
    }
    return at;
}

// Opens, following links, the directory that climbs "/.." lead to from the
// one base reaches; never above the root, whose parent is itself.
HANDLE open_climbed(HANDLE base, std::size_t climbs, SystemError& error)
{
    const DWORD length = GetFinalPathNameByHandleW(base, final_path, FINAL_PATH_UNITS,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= FINAL_PATH_UNITS) {
        failed_with_last_error(error);
        return INVALID_HANDLE_VALUE;
    }
    std::size_t end = length;
    const std::size_t root = root_length(final_path, end);
    for (; climbs > 0 && end > root; --climbs) {
        while (end > root && final_path[end - 1] != L'\\') {
            --end;
        }
        while (end > root && final_path[end - 1] == L'\\') {
            --end;
        }
    }
    if (end < root) {
        end = root;
    }
    final_path[end] = L'\0';
    const HANDLE climbed = open_to_look(final_path, true);
    if (climbed == INVALID_HANDLE_VALUE) {
        failed_with_last_error(error);
    }
    return climbed;
}

// Opens, following links, what the path reaches, ".." taken from the
// directory reached.
HANDLE open_following(const char* path, SystemError& error)
{
    std::size_t base_length = 0;
    const std::size_t climbs = count_climbs(path, base_length);
    char base[3 * WIDE_PATH_CAPACITY];
    if (climbs > 0 && base_length + 1 >= sizeof base) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return INVALID_HANDLE_VALUE;
    }
    if (climbs > 0) {
        // A separator right after a drive or at the start stays: "C:/.." is
        // the root's, "/.." the current drive's.
        if (base_length == 0 && is_separator(path[0])) {
            base_length = 1;
        } else if (base_length == 2 && path[1] == ':' && is_separator(path[2])) {
            base_length = 3;
        }
        if (base_length == 0) {
            base[0] = '.';
            base_length = 1;
        } else {
            std::memcpy(base, path, base_length);
        }
        base[base_length] = '\0';
        path = base;
    }
    WidePath wide{};
    if (!wide_path(path, wide, error)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = open_to_look(wide.units, true);
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with_last_error(error);
        return handle;
    }
    if (climbs == 0) {
        return handle;
    }
    const HANDLE climbed = open_climbed(handle, climbs, error);
    CloseHandle(handle);
    return climbed;
}

LookOutcome look_at(const char* path, bool follow_links, EntryKind& kind, FileIdentity& identity,
                    SystemError& error)
{
    DWORD named_attributes = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (follow_links) {
        handle = open_following(path, error);
    } else {
        WidePath wide{};
        if (!wide_path(path, wide, error)) {
            return LOOK_FAILED;
        }
        // The look by name sees the reparse point of a directory reached
        // through a Unix link under wine, which the open does not.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(wide.units, GetFileExInfoStandard, &data)) {
            named_attributes = data.dwFileAttributes;
        } else if (is_gone(GetLastError())) {
            failed_with_last_error(error);
            return LOOK_NOTHING;
        }
        handle = open_to_look(wide.units, false);
        if (handle == INVALID_HANDLE_VALUE) {
            failed_with_last_error(error);
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return is_gone(error) ? LOOK_NOTHING : LOOK_FAILED;
    }
    FILE_ATTRIBUTE_TAG_INFO information{};
    const bool looked =
        attributes_of(handle, information, error) && identity_of(handle, identity, error);
    if (looked) {
        kind =
            kind_of(information.FileAttributes | (named_attributes & FILE_ATTRIBUTE_REPARSE_POINT),
                    information.ReparseTag, GetFileType(handle));
    }
    CloseHandle(handle);
    return looked ? LOOK_DONE : LOOK_FAILED;
}

// A name in generalized UTF-8: UTF-8, but for a surrogate without its pair,
// which keeps its own three bytes. At most three bytes a unit, and a NUL.
constexpr std::size_t LISTED_NAME_CAPACITY = 3 * MAX_PATH + 1;

void name_bytes(const wchar_t* units, char* text)
{
    std::size_t at = 0;
    for (std::size_t i = 0; units[i] != L'\0'; ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) +
                   (static_cast<std::uint32_t>(units[i + 1]) - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            text[at++] = static_cast<char>(code);
        } else if (code < 0x800) {
            text[at++] = static_cast<char>(0xC0 | code >> 6);
            text[at++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text[at++] = static_cast<char>(0xE0 | code >> 12);
            text[at++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text[at++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text[at++] = static_cast<char>(0xF0 | code >> 18);
            text[at++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
            text[at++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text[at++] = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    text[at] = '\0';
}

bool list_directory(const char* path, NameVisitor visit, void* context, SystemError& error)
{
    WidePath pattern{};
    if (!wide_path(path, pattern, error)) {
        return false;
    }
    const std::size_t length = std::wcslen(pattern.units);
    if (length + 2 >= WIDE_PATH_CAPACITY) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    std::wcscpy(pattern.units + length, L"\\*");
    WIN32_FIND_DATAW found{};
    const HANDLE listing =
        FindFirstFileExW(pattern.units, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        // A root directory holds no "." nor "..": empty, it has no entry.
        return GetLastError() == ERROR_FILE_NOT_FOUND || failed_with_last_error(error);
    }
    bool read_to_end = true;
    do {
        const wchar_t* const name = found.cFileName;
        const bool dot =
            name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
        if (dot) {
            continue;
        }
        char bytes[LISTED_NAME_CAPACITY];
        name_bytes(name, bytes);
        if (!visit(context, bytes)) {
            FindClose(listing);
            return true;
        }
    } while (FindNextFileW(listing, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        read_to_end = failed_with_last_error(error);
    }
    FindClose(listing);
    return read_to_end;
}

// Windows has no owner-only mode for a directory: it takes the access rules
// of the one it is made in.
CreateOutcome make_directory(const char* path, SystemError& error)
{
    WidePath wide{};
    if (!wide_path(path, wide, error)) {
        return CREATE_FAILED;
    }
    if (CreateDirectoryW(wide.units, nullptr)) {
        return CREATE_DONE;
    }
    failed_with_last_error(error);
    return error == ERROR_ALREADY_EXISTS ? CREATE_EXISTS : CREATE_FAILED;
}

// Windows answers "access denied", not "exists", when some things stand
// under the name: whatever stands there, the name is taken.
bool is_taken(DWORD error, const WidePath& path)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED &&
            GetFileAttributesW(path.units) != INVALID_FILE_ATTRIBUTES);
}

// Without MOVEFILE_REPLACE_EXISTING the move replaces nothing, a directory
// no more than a file; without MOVEFILE_COPY_ALLOWED it stays on its volume.
NameOutcome rename_directory(const char* from, const char* to, SystemError& error)
{
    WidePath wide_from{};
    WidePath wide_to{};
    if (!wide_path(from, wide_from, error) || !wide_path(to, wide_to, error)) {
        return NAME_FAILED;
    }
    if (MoveFileExW(wide_from.units, wide_to.units, 0)) {
        return NAME_DONE;
    }
    failed_with_last_error(error);
    return is_taken(error, wide_to) ? NAME_EXISTS : NAME_FAILED;
}

bool remove_directory(const char* path, SystemError& error)
{
    WidePath wide{};
    return wide_path(path, wide, error) &&
           (RemoveDirectoryW(wide.units) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND ||
            failed_with_last_error(error));
}

// The mark this process made or locked, and its path: it is opened with
// leave to delete it, and its removal closes it, ending the lock, so that the
// directory that holds it can go right after it.
struct HeldLock {
    HANDLE handle;
    WidePath path;
};
HeldLock held_lock = {nullptr, {}};

bool remove_file(const char* path, SystemError& error)
{
    WidePath wide{};
    if (!wide_path(path, wide, error)) {
        return false;
    }
    const bool removed = DeleteFileW(wide.units) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND ||
                         failed_with_last_error(error);
    // A file deleted while a handle holds it goes when the handle is closed.
    if (removed && held_lock.handle != nullptr &&
        std::wcscmp(held_lock.path.units, wide.units) == 0) {
        CloseHandle(held_lock.handle);
        held_lock.handle = nullptr;
    }
    return removed;
}

// Windows documents no way to flush a directory, as in files.cpp: a name is
// on the disk when the file system has written it.
bool flush_directory(const char*, SystemError&)
{
    return true;
}

std::uint64_t size_of(HANDLE handle)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle, &size) && size.QuadPart > 0
               ? static_cast<std::uint64_t>(size.QuadPart)
               : 0;
}

// Opened as the reparse point itself, so that no link is followed; a
// placeholder of a cloud file, or another reparse point that holds its own
// data, is opened again as the file, which fetches its bytes, and must
// still be the same file.
bool open_regular(const char* path, DWORD sharing, FileHandle& file, std::uint64_t& size,
                  SystemError& error)
{
    WidePath wide{};
    if (!wide_path(path, wide, error)) {
        return false;
    }
    constexpr DWORD READ_FLAGS = FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE handle = CreateFileW(wide.units, GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                READ_FLAGS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed_with_last_error(error);
    }
    FILE_ATTRIBUTE_TAG_INFO information{};
    FileIdentity identity{};
    if (!attributes_of(handle, information, error) || !identity_of(handle, identity, error)) {
        CloseHandle(handle);
        return false;
    }
    switch (kind_of(information.FileAttributes, information.ReparseTag, GetFileType(handle))) {
    case ENTRY_REGULAR_FILE:
        break;
    case ENTRY_LINK:
        error = STOPPED_ON_LINK;
        CloseHandle(handle);
        return false;
    case ENTRY_DIRECTORY:
        error = ERROR_DIRECTORY;
        CloseHandle(handle);
        return false;
    case ENTRY_OTHER:
        error = ERROR_NOT_SUPPORTED;
        CloseHandle(handle);
        return false;
    }
    if ((information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const HANDLE data = CreateFileW(wide.units, GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                        READ_FLAGS, nullptr);
        CloseHandle(handle);
        if (data == INVALID_HANDLE_VALUE) {
            return failed_with_last_error(error);
        }
        FileIdentity reached{};
        if (!identity_of(data, reached, error) || !same_file(reached, identity)) {
            error = error != 0 ? error : STOPPED_ON_LINK;
            CloseHandle(data);
            return false;
        }
        handle = data;
    }
    file = file_of(handle);
    size = size_of(handle);
    return true;
}

bool open_regular_for_reading(const char* path, FileHandle& file, std::uint64_t& size,
                              SystemError& error)
{
    return open_regular(path, SHARED_WITH_OTHERS, file, size, error);
}

// Opened sharing everything, as lock opens the mark: another run may open it
// to lock it, and find it locked, and the mark may be removed meanwhile.
CreateOutcome create_marker(const char* path, FileHandle& file, SystemError& error)
{
    WidePath wide{};
    if (!wide_path(path, wide, error)) {
        return CREATE_FAILED;
    }
    const HANDLE handle = CreateFileW(wide.units, GENERIC_READ | GENERIC_WRITE, SHARED_WITH_ALL,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failed_with_last_error(error);
        return is_taken(error, wide) ? CREATE_EXISTS : CREATE_FAILED;
    }
    held_lock.handle = handle;
    held_lock.path = wide;
    file = file_of(handle);
    return CREATE_DONE;
}

bool write_marker(FileHandle file, const char* bytes, std::size_t count, SystemError& error)
{
    const HANDLE handle = handle_of(file);
    return write_all_to_handle(handle, bytes, count, error) &&
           (FlushFileBuffers(handle) != 0 || failed_with_last_error(error));
}

bool read_marker(const char* path, char* buffer, std::size_t capacity, std::size_t& count,
                 SystemError& error)
{
    // Shared for removal too: a run that ends meanwhile removes the mark.
    FileHandle file = NO_FILE;
    std::uint64_t size = 0;
    if (!open_regular(path, SHARED_WITH_ALL, file, size, error)) {
        return false;
    }
    count = 0;
    bool read_all = true;
    while (count < capacity) {
        DWORD got = 0;
        if (!ReadFile(handle_of(file), buffer + count, transfer_size(capacity - count), &got,
                      nullptr)) {
            read_all = failed_with_last_error(error);
            break;
        }
        if (got == 0) {
            break;
        }
        count += got;
    }
    CloseHandle(handle_of(file));
    return read_all;
}

// Whether the locked file still stands under the path: a file removed while
// another handle holds it open waits for that handle, its removal pending,
// and another file may have come under its name since.
LockOutcome still_named(HANDLE handle, const char* path, SystemError& error)
{
    FILE_STANDARD_INFO standard{};
    FileIdentity held{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        failed_with_last_error(error);
        return LOCK_FAILED;
    }
    if (!identity_of(handle, held, error)) {
        return LOCK_FAILED;
    }
    EntryKind kind = ENTRY_OTHER;
    FileIdentity named{};
    switch (look_at(path, false, kind, named, error)) {
    case LOOK_DONE:
        break;
    case LOOK_NOTHING:
        return LOCK_GONE;
    case LOOK_FAILED:
        return LOCK_FAILED;
    }
    if (standard.DeletePending || !same_file(held, named)) {
        error = ERROR_FILE_NOT_FOUND;
        return LOCK_GONE;
    }
    return LOCK_DONE;
}

// A lock of one byte far past the end, which LockFileEx takes without
// waiting; Windows lets it go when the handle is closed, or the process
// ends. A program that holds the mark open without sharing it keeps the run
// out just as well. A network file system that takes no locks says that it
// does not support the call.
LockOutcome lock_handle(HANDLE handle, const char* path, SystemError& error)
{
    OVERLAPPED where{};
    where.OffsetHigh = LOCK_OFFSET_HIGH;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        failed_with_last_error(error);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) {
            return LOCK_HELD;
        }
        return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? LOCK_UNSUPPORTED
                                                                               : LOCK_FAILED;
    }
    return still_named(handle, path, error);
}

LockOutcome lock(const char* path, FileHandle& file, SystemError& error)
{
    WidePath wide{};
    if (!wide_path(path, wide, error)) {
        return LOCK_FAILED;
    }
    const HANDLE opened =
        CreateFileW(wide.units, GENERIC_READ | GENERIC_WRITE, SHARED_WITH_ALL, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        failed_with_last_error(error);
        if (is_gone(error)) {
            return LOCK_GONE;
        }
        return error == ERROR_SHARING_VIOLATION ? LOCK_HELD : LOCK_FAILED;
    }
    const LockOutcome outcome = lock_handle(opened, path, error);
    if (outcome != LOCK_DONE) {
        CloseHandle(opened);
        return outcome;
    }
    held_lock.handle = opened;
    held_lock.path = wide;
    file = file_of(opened);
    return LOCK_DONE;
}

LockOutcome lock_made(const char* path, FileHandle file, SystemError& error)
{
    return lock_handle(handle_of(file), path, error);
}

// A mark whose removal closed it is closed already.
void unlock(FileHandle file)
{
    if (held_lock.handle != nullptr && handle_of(file) == held_lock.handle) {
        CloseHandle(held_lock.handle);
        held_lock.handle = nullptr;
    }
}

// A name with a character the file system does not take, one too long for
// it, or a path the system will not parse; and the names this platform
// refuses before the system sees them.
bool cannot_hold_name(SystemError error)
{
    return error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE ||
           error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY ||
           error == ERROR_NO_UNICODE_TRANSLATION;
}

bool fails_file_system(SystemError error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
           error == DISK_QUOTA_EXCEEDED || error == ERROR_WRITE_PROTECT || error == ERROR_CRC ||
           error == ERROR_IO_DEVICE;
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
        .not_a_directory = ERROR_DIRECTORY,
        .backslash_separates = true,
    };
    return tree;
}
