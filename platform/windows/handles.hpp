// What the Windows files and console share: handles, the system's reason for
// a failure, and the one write loop.
#ifndef FOLDER2POP_PLATFORM_WINDOWS_HANDLES_HPP
#define FOLDER2POP_PLATFORM_WINDOWS_HANDLES_HPP

#include <cstddef>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/files.hpp"

// Other programs may go on reading and writing a file while we have it open.
constexpr DWORD SHARED_WITH_OTHERS = FILE_SHARE_READ | FILE_SHARE_WRITE;

// ReadFile and WriteFile are asked to move at most 1 GiB at a time.
constexpr std::size_t LARGEST_TRANSFER = 1U << 30;

inline HANDLE handle_of(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

inline FileHandle file_of(HANDLE handle)
{
    return reinterpret_cast<FileHandle>(handle);
}

inline DWORD transfer_size(std::size_t count)
{
    return static_cast<DWORD>(count < LARGEST_TRANSFER ? count : LARGEST_TRANSFER);
}

// GetLastError() as the reason for the call that just failed; a call that
// failed without one (a write that took nothing) counts as a write fault.
inline bool failed_with_last_error(SystemError& error)
{
    const DWORD last = GetLastError();
    error = last != ERROR_SUCCESS ? last : ERROR_WRITE_FAULT;
    return false;
}

// Writes every byte, retrying short writes; false when the system refuses one.
inline bool write_all_to_handle(HANDLE handle, const char* bytes, std::size_t count,
                                SystemError& error)
{
    while (count > 0) {
        DWORD put = 0;
        SetLastError(ERROR_SUCCESS);
        if (!WriteFile(handle, bytes, transfer_size(count), &put, nullptr) || put == 0) {
            return failed_with_last_error(error);
        }
        bytes += put;
        count -= put;
    }
    return true;
}

#endif
