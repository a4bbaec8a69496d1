// Handles on Windows: what the files and the console share.
#ifndef FOLDER2POP_PLATFORM_WINDOWS_HANDLES_HPP
#define FOLDER2POP_PLATFORM_WINDOWS_HANDLES_HPP

#include <cstddef>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/files.hpp"

// Other programs may go on reading and writing a file while we have it open.
constexpr DWORD SHARED_WITH_OTHERS = FILE_SHARE_READ | FILE_SHARE_WRITE;

inline HANDLE handle_of(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

inline FileHandle file_of(HANDLE handle)
{
    return reinterpret_cast<FileHandle>(handle);
}

// Pipes and devices have no file information: they are no directories.
bool is_directory(HANDLE handle);

// Writes every byte, in transfers of at most 1 GiB, retrying short writes;
// false when the system refuses one.
bool write_all_to_handle(HANDLE handle, const char* bytes, std::size_t count);

#endif
