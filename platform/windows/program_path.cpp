// The program's own path on Windows: GetModuleFileNameW for the running
// program, in UTF-8, else whatever the caller was started as.
#include "platform/program_path.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/utf16.hpp"

namespace {

constexpr DWORD PROGRAM_PATH_UNITS = 4096;
// A UTF-16 unit takes at most three bytes of UTF-8.
constexpr std::size_t PROGRAM_PATH_CAPACITY = 3 * PROGRAM_PATH_UNITS;
wchar_t program_path_units[PROGRAM_PATH_UNITS];
char program_path_buffer[PROGRAM_PATH_CAPACITY];

bool read_module_file_name(char* buffer, std::size_t capacity)
{
    const DWORD length = GetModuleFileNameW(nullptr, program_path_units, PROGRAM_PATH_UNITS);
    // A name that fills the buffer has been cut short: not trusted.
    std::size_t count = 0;
    return length > 0 && length < PROGRAM_PATH_UNITS &&
           utf16_to_utf8(program_path_units, length + 1, buffer, capacity, count);
}

}  // namespace

const char* program_path(const char* argv0)
{
    if (read_module_file_name(program_path_buffer, PROGRAM_PATH_CAPACITY)) {
        return program_path_buffer;
    }
    return argv0 != nullptr ? argv0 : "";
}
