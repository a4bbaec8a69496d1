// Standard error on Windows, no buffer, with each line feed sent as CR LF as a
// text stream would. A console is written characters (WriteConsoleW), so that
// every path shows as typed whatever the console's code page; a file or a pipe
// gets the UTF-8 bytes (WriteFile). Done here rather than by the C runtime's
// text mode so that no runtime buffer or state sits in between.
#include "platform/console.hpp"

#include <cstring>

#include "platform/windows/handles.hpp"
#include "platform/windows/utf16.hpp"

namespace {

constexpr std::size_t CHUNK_SIZE = 256;

// UTF-8 turns into no more UTF-16 units than it has bytes.
void write_characters(HANDLE console, const char* bytes, std::size_t count)
{
    wchar_t units[CHUNK_SIZE];
    std::size_t left = 0;
    if (!utf8_to_utf16(bytes, count, units, CHUNK_SIZE, left, INVALID_UTF8_REPLACED)) {
        return;
    }
    const wchar_t* next = units;
    while (left > 0) {
        DWORD put = 0;
        if (!WriteConsoleW(console, next, static_cast<DWORD>(left), &put, nullptr) || put == 0) {
            return;
        }
        next += put;
        left -= put;
    }
}

struct ErrorOutput {
    HANDLE handle;
    bool is_console;
};

// Writes the chunk, all but a character that the chunk's end cuts in two
// unless it is the last: that one moves to the chunk's start, and the count
// of bytes left there is the result.
std::size_t write_chunk(const ErrorOutput& output, char* chunk, std::size_t used, bool last)
{
    if (!output.is_console) {
        SystemError ignored = 0;
        write_all_to_handle(output.handle, chunk, used, ignored);
        return 0;
    }
    const std::size_t whole = last ? used : whole_utf8_length(chunk, used);
    write_characters(output.handle, chunk, whole);
    std::memmove(chunk, chunk + whole, used - whole);
    return used - whole;
}

void write_windows_error(const char* text, std::size_t length)
{
    ErrorOutput output{GetStdHandle(STD_ERROR_HANDLE), false};
    if (output.handle == nullptr || output.handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    output.is_console = GetConsoleMode(output.handle, &mode) != 0;
    // Translated a chunk at a time; a chunk always has room for one more CR LF.
    char chunk[CHUNK_SIZE];
    std::size_t used = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            chunk[used++] = '\r';
        }
        chunk[used++] = text[i];
        if (used >= CHUNK_SIZE - 1) {
            used = write_chunk(output, chunk, used, false);
        }
    }
    write_chunk(output, chunk, used, true);
}

const Console windows_console = {write_windows_error};

}  // namespace

const Console& system_console()
{
    return windows_console;
}
