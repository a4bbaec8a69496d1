// A path shown on the console, quoted when it must be.
#include "tree/shown_path.hpp"

#include <cstring>

namespace {

// How many bytes at text make a character that is written escaped: a C1
// control takes two; 0 for a byte written as it is.
std::size_t escaped_length(const char* text, bool backslash_separates)
{
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x20 || byte == 0x7F || byte == '"' || (byte == '\\' && !backslash_separates)) {
        return 1;
    }
    const auto next = static_cast<unsigned char>(text[1]);
    return byte == 0xC2 && next >= 0x80 && next <= 0x9F ? 2 : 0;
}

// Writes the escape of one byte into shown; the result is its length.
std::size_t escape_byte(unsigned char byte, char* shown)
{
    shown[0] = '\\';
    switch (byte) {
    case '\t':
        shown[1] = 't';
        return 2;
    case '\n':
        shown[1] = 'n';
        return 2;
    case '\r':
        shown[1] = 'r';
        return 2;
    case '"':
    case '\\':
        shown[1] = static_cast<char>(byte);
        return 2;
    default:
        shown[1] = static_cast<char>('0' + (byte >> 6));
        shown[2] = static_cast<char>('0' + (byte >> 3 & 7));
        shown[3] = static_cast<char>('0' + (byte & 7));
        return 4;
    }
}

void write_bytes(const Console& console, const char* bytes, std::size_t count)
{
    if (count > 0) {
        console.write_error(bytes, count);
    }
}

}  // namespace

void write_shown_path(const Console& console, const char* path, bool backslash_separates)
{
    const std::size_t length = std::strlen(path);
    bool quoted = false;
    for (std::size_t at = 0; at < length && !quoted; ++at) {
        quoted = escaped_length(path + at, backslash_separates) > 0;
    }
    if (!quoted) {
        write_bytes(console, path, length);
        return;
    }
    // Within the quotes every '\' is escaped, a separator too. The bytes
    // written as they are go out a run at a time, each run whole characters:
    // an escaped byte never lies within a character of UTF-8.
    write_bytes(console, "\"", 1);
    std::size_t run = 0;
    for (std::size_t at = 0; at < length;) {
        const std::size_t escaped = escaped_length(path + at, false);
        if (escaped == 0) {
            ++at;
            continue;
        }
        write_bytes(console, path + run, at - run);
        char shown[8];
        std::size_t used = 0;
        for (std::size_t i = 0; i < escaped; ++i) {
            used += escape_byte(static_cast<unsigned char>(path[at + i]), shown + used);
        }
        write_bytes(console, shown, used);
        at += escaped;
        run = at;
    }
    write_bytes(console, path + run, length - run);
    write_bytes(console, "\"", 1);
}
