// Fuzz target: the byte scan the line reader is built on, whichever version
// this build has (SSE2 or eight bytes at a time), against a plain search one
// byte at a time, on arbitrary bytes: from every start that falls differently
// on the scan's 16-byte and 8-byte steps, stop after stop to the end of the
// range, for ranges that end a few bytes short of the input too; and once more
// with the bytes at the very end of a block the size of the reader's, so that
// a load past a block's edge would be caught.
#include <cstring>

#include "folder_input/byte_scan.hpp"
#include "folder_input/folder_line_reader.hpp"
#include "fuzz/scratch_files.hpp"

namespace {

constexpr std::size_t STARTS = 16;

char block[FOLDER_BLOCK_SIZE];

const char* find_plainly(const char* bytes, const char* end)
{
    for (; bytes < end; ++bytes) {
        if (*bytes == '\r' || *bytes == '\n' || *bytes == END_MARKER) {
            return bytes;
        }
    }
    return end;
}

// Every stop from start to end, as the reader meets them one after another.
void compare_stops(const char* start, const char* end)
{
    for (const char* next = start; next < end;) {
        const char* const found = find_cr_lf_or_marker(next, end);
        check(found == find_plainly(next, end), "the scan stops where the plain search does");
        next = found + 1;
    }
    check(find_cr_lf_or_marker(end, end) == end, "an empty range gives its end");
}

void compare_all(const char* bytes, std::size_t size)
{
    for (std::size_t start = 0; start < STARTS && start < size; ++start) {
        compare_stops(bytes + start, bytes + size);
    }
    for (std::size_t short_by = 1; short_by < STARTS && short_by <= size; ++short_by) {
        const char* const end = bytes + size - short_by;
        check(find_cr_lf_or_marker(bytes, end) == find_plainly(bytes, end),
              "a range that ends early ends the search there");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's copy of the input is exactly size bytes long.
    const char* const bytes = reinterpret_cast<const char*>(data);
    compare_all(bytes, size);
    const std::size_t tail = size < FOLDER_BLOCK_SIZE ? size : FOLDER_BLOCK_SIZE;
    char* const at_edge = block + FOLDER_BLOCK_SIZE - tail;
    std::memcpy(at_edge, bytes, tail);
    compare_all(at_edge, tail);
    return 0;
}
