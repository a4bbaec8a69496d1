// The Windows process: nothing to prepare before a run, its own path, and
// the system's words for a failure.
#include "platform/process.hpp"

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/utf16.hpp"

// The command line as Windows splits it, with no wildcard expansion: "*" and
// "?" reach the program as typed. The mingw-w64 runtime reads this flag at
// start-up; defining it here overrides the library's default, whatever that is.
extern "C" {
int _dowildcard = 0;
}

namespace {

constexpr DWORD PROGRAM_PATH_UNITS = 4096;
// A UTF-16 unit takes at most three bytes of UTF-8.
constexpr std::size_t PROGRAM_PATH_CAPACITY = 3 * PROGRAM_PATH_UNITS;
wchar_t program_path_units[PROGRAM_PATH_UNITS];
char program_path_buffer[PROGRAM_PATH_CAPACITY];

constexpr DWORD REASON_UNITS = 512;
wchar_t reason_units[REASON_UNITS];
char reason_buffer[3 * REASON_UNITS];

bool read_module_file_name(char* buffer, std::size_t capacity)
{
    const DWORD length = GetModuleFileNameW(nullptr, program_path_units, PROGRAM_PATH_UNITS);
    // A name that fills the buffer has been cut short: not trusted.
    std::size_t count = 0;
    return length > 0 && length < PROGRAM_PATH_UNITS &&
           utf16_to_utf8(program_path_units, length + 1, buffer, capacity, count);
}

// Puts the system's English text for error, without its closing line end,
// into reason_buffer. It gives false where the system has no such text.
bool format_english_message(SystemError error)
{
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reason_units, REASON_UNITS, nullptr);
    while (length > 0 && (reason_units[length - 1] == L'\n' || reason_units[length - 1] == L'\r' ||
                          reason_units[length - 1] == L' ')) {
        --length;
    }
    if (length == 0) {
        return false;
    }
    reason_units[length] = L'\0';
    std::size_t count = 0;
    return utf16_to_utf8(reason_units, length + 1, reason_buffer, sizeof reason_buffer, count);
}

}  // namespace

// A standard handle the program was started without stays empty and is
// never handed to a file, and there are no signals for a closed pipe or a
// file-size limit: nothing to do.
bool prepare_process(SystemError&)
{
    return true;
}

const char* program_path(const char* argv0)
{
    if (read_module_file_name(program_path_buffer, PROGRAM_PATH_CAPACITY)) {
        return program_path_buffer;
    }
    return argv0 != nullptr ? argv0 : "";
}

const char* describe_system_error(SystemError error)
{
    if (!format_english_message(error)) {
        std::snprintf(reason_buffer, sizeof reason_buffer, "Windows error %lu",
                      static_cast<unsigned long>(error));
    }
    return reason_buffer;
}
