// Windows files through the wide API: a path comes as UTF-8 and goes to the
// system in UTF-16, so it may name files in any script. Bytes are read and
// written raw, with no text mode and no buffer of the runtime in between.
#include "platform/system_files.hpp"

#include "platform/windows/handles.hpp"

#include "platform/windows/utf16.hpp"

namespace {

// The most one ReadFile call is asked to move.
constexpr std::size_t LARGEST_TRANSFER = 1U << 30;

DWORD transfer_size(std::size_t count)
{
    return static_cast<DWORD>(count < LARGEST_TRANSFER ? count : LARGEST_TRANSFER);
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

}  // namespace

bool system_file::open_for_reading(const char* path, FileHandle& file, std::uint64_t& size)
{
    WidePath wide{};
    if (!to_wide_path(path, wide)) {
        return false;
    }
    const HANDLE handle = CreateFileW(wide.units, GENERIC_READ, SHARED_WITH_OTHERS, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (is_directory(handle)) {
        CloseHandle(handle);
        return false;
    }
    file = file_of(handle);
    size = disk_file_size(handle);
    return true;
}

ReadOutcome system_file::read(FileHandle file, char* buffer, std::size_t capacity,
                              std::size_t& count)
{
    DWORD got = 0;
    count = 0;
    if (!ReadFile(handle_of(file), buffer, transfer_size(capacity), &got, nullptr)) {
        // A pipe whose writer has gone is at its end, not broken.
        return GetLastError() == ERROR_BROKEN_PIPE ? READ_END : READ_FAILED;
    }
    if (got == 0) {
        return READ_END;
    }
    count = got;
    return READ_DONE;
}

bool system_file::close(FileHandle file)
{
    return CloseHandle(handle_of(file)) != 0;
}

bool system_file::write_pending(PendingFile& file, const char* bytes, std::size_t count)
{
    if (!write_all_to_handle(handle_of(file.handle), bytes, count)) {
        return false;
    }
    file.size += count;
    return true;
}
