// UTF-8 and UTF-16 through the system's own conversions, so that the program
// reads and writes characters exactly as the rest of Windows does.
#include "platform/windows/utf16.hpp"

#include <climits>
#include <cstring>
#include <cwchar>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The system's conversions count in int.
int int_count(std::size_t count)
{
    return static_cast<int>(count < INT_MAX ? count : INT_MAX);
}

// The bytes of the UTF-8 sequence that starts with lead; 1 for a byte that
// starts none.
std::size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xF8 || lead < 0xC0) {
        return 1;
    }
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

}  // namespace

bool utf8_to_utf16(const char* text, std::size_t length, wchar_t* units, std::size_t capacity,
                   std::size_t& count, InvalidUtf8 invalid)
{
    count = 0;
    if (length == 0) {
        return true;
    }
    if (length > INT_MAX) {
        return false;
    }
    const DWORD flags = invalid == INVALID_UTF8_FAILS ? MB_ERR_INVALID_CHARS : 0;
    const int written =
        MultiByteToWideChar(CP_UTF8, flags, text, int_count(length), units, int_count(capacity));
    if (written <= 0) {
        return false;
    }
    count = static_cast<std::size_t>(written);
    return true;
}

bool utf16_to_utf8(const wchar_t* units, std::size_t length, char* text, std::size_t capacity,
                   std::size_t& count)
{
    count = 0;
    if (length == 0) {
        return true;
    }
    if (length > INT_MAX) {
        return false;
    }
    const int written = WideCharToMultiByte(CP_UTF8, 0, units, int_count(length), text,
                                            int_count(capacity), nullptr, nullptr);
    if (written <= 0) {
        return false;
    }
    count = static_cast<std::size_t>(written);
    return true;
}

bool to_wide_path(const char* path, WidePath& wide)
{
    std::size_t count = 0;
    // With its NUL, so the result ends in one too.
    return utf8_to_utf16(path, std::strlen(path) + 1, wide.units, WIDE_PATH_CAPACITY, count,
                         INVALID_UTF8_FAILS);
}

std::size_t whole_utf8_length(const char* text, std::size_t length)
{
    // A sequence is at most four bytes long: its first byte is among the last
    // four, and every byte after it is a continuation byte (10xxxxxx).
    for (std::size_t back = 1; back <= 4 && back <= length; ++back) {
        const auto byte = static_cast<unsigned char>(text[length - back]);
        if ((byte & 0xC0) != 0x80) {
            return sequence_length(byte) > back ? length - back : length;
        }
    }
    return length;
}

namespace {

// A command line on Windows holds at most this many UTF-16 units, its NUL
// included.
constexpr std::size_t COMMAND_LINE_CAPACITY = 32768;
// Each unit of an argument takes at most three bytes of UTF-8; each argument
// takes a blank or a quote of the command line at least, which pays its NUL.
constexpr std::size_t ARGUMENT_BYTES = 4 * COMMAND_LINE_CAPACITY;
constexpr std::size_t MAX_ARGUMENTS = COMMAND_LINE_CAPACITY / 2 + 1;

char argument_bytes[ARGUMENT_BYTES];
const char* arguments[MAX_ARGUMENTS + 1];

// Converts the arguments into argument_bytes. It gives false when they do not
// fit, which no command line Windows can start a program with does.
bool convert_arguments(int count, wchar_t** wide)
{
    if (count < 0 || static_cast<std::size_t>(count) > MAX_ARGUMENTS) {
        return false;
    }
    std::size_t used = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t bytes = 0;
        if (!utf16_to_utf8(wide[i], std::wcslen(wide[i]) + 1, argument_bytes + used,
                           ARGUMENT_BYTES - used, bytes)) {
            return false;
        }
        arguments[i] = argument_bytes + used;
        used += bytes;
    }
    arguments[count] = nullptr;
    return true;
}

}  // namespace

const char* const* utf8_arguments(int& count, wchar_t** wide)
{
    if (!convert_arguments(count, wide)) {
        count = 0;
        arguments[0] = nullptr;
    }
    return arguments;
}
