// Standard error on Windows: WriteFile straight to the handle, no buffer, with
// each line feed sent as CR LF as a text stream would. Done here rather than by
// the C runtime's text mode so that no runtime buffer or state sits in between.
#include "platform/console.hpp"

#include "platform/windows/handles.hpp"

namespace {

constexpr std::size_t CHUNK_SIZE = 256;

void write_windows_error(const char* text, std::size_t length)
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    // Translated a chunk at a time; a chunk always has room for one more CR LF.
    char chunk[CHUNK_SIZE];
    std::size_t used = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            chunk[used++] = '\r';
        }
        chunk[used++] = text[i];
        if (used >= CHUNK_SIZE - 1) {
            write_all_to_handle(handle, chunk, used);
            used = 0;
        }
    }
    write_all_to_handle(handle, chunk, used);
}

const Console windows_console = {write_windows_error};

}  // namespace

const Console& system_console()
{
    return windows_console;
}
