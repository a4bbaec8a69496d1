// UTF-8 and UTF-16 on Windows: the program's paths and texts are UTF-8 byte
// strings, the system's wide API takes and gives UTF-16. Files, the console,
// the arguments and the program's own path all convert here.
#ifndef FOLDER2POP_PLATFORM_WINDOWS_UTF16_HPP
#define FOLDER2POP_PLATFORM_WINDOWS_UTF16_HPP

#include <cstddef>

// What a byte sequence that is not UTF-8 does to a conversion.
enum InvalidUtf8 { INVALID_UTF8_FAILS, INVALID_UTF8_REPLACED };

// The longest path the system takes without the long-path prefix: 259 UTF-16
// units and a NUL.
constexpr std::size_t WIDE_PATH_CAPACITY = 260;

struct WidePath {
    wchar_t units[WIDE_PATH_CAPACITY];
};

// Converts length bytes of UTF-8 into at most capacity UTF-16 units and sets
// count to the units written. It gives false when they do not fit, and for
// bytes that are not UTF-8 unless they are to be replaced (by U+FFFD each).
bool utf8_to_utf16(const char* text, std::size_t length, wchar_t* units, std::size_t capacity,
                   std::size_t& count, InvalidUtf8 invalid);

// Converts length UTF-16 units into at most capacity bytes of UTF-8 and sets
// count to the bytes written; a surrogate without its pair becomes U+FFFD.
// It gives false when they do not fit.
bool utf16_to_utf8(const wchar_t* units, std::size_t length, char* text, std::size_t capacity,
                   std::size_t& count);

// Turns a NUL-terminated UTF-8 path into the form the wide API takes. It gives
// false for a path that is not UTF-8 or is longer than 259 units, since no such
// file can be reached.
bool to_wide_path(const char* path, WidePath& wide);

// How many of the first length bytes hold whole UTF-8 sequences: all of them
// unless the last sequence is cut short by the end.
std::size_t whole_utf8_length(const char* text, std::size_t length);

// The arguments wmain was given, as UTF-8 byte strings in storage of this
// module's, followed by a null pointer. Arguments that cannot be taken whole
// are not taken at all: count becomes 0.
const char* const* utf8_arguments(int& count, wchar_t** wide);

#endif
