// Writing to a handle on Windows, shared by the files and the console.
#ifndef FOLDER2POP_PLATFORM_WINDOWS_HANDLE_WRITES_HPP
#define FOLDER2POP_PLATFORM_WINDOWS_HANDLE_WRITES_HPP

#include <cstddef>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Writes every byte, in transfers of at most 1 GiB, retrying short writes;
// false when the system refuses one.
bool write_all_to_handle(HANDLE handle, const char* bytes, std::size_t count);

#endif
