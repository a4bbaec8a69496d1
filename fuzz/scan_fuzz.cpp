// Fuzz target: the byte scans the line reader is built on, whichever version
// this build has (SSE2 or eight bytes at a time), against plain searches one
// byte at a time, on arbitrary bytes: stop after stop to the end of the input,
// as the reader meets them; from every start that falls differently on the
// scans' 16-byte and 8-byte steps; for ranges that end a few bytes short of
// the input; and once more with the bytes at the very end of a block the size
// of the reader's, so that a load past a block's edge would be caught.
#include <cstring>

#include "folder_input/byte_scan.hpp"
#include "folder_input/folder_line_reader.hpp"
#include "fuzz/pop_files.hpp"

namespace {

constexpr std::size_t STARTS = 16;
// The scans work a few bytes at a time: longer inputs find nothing new, and
// only slow the fuzzer down.
constexpr std::size_t MOST_BYTES = 4096;

char block[FOLDER_BLOCK_SIZE];

constexpr char START = 'F';
constexpr char OTHER_START = '>';

const char* find_cr_lf_or_marker_plainly(const char* bytes, const char* end)
{
    for (; bytes < end; ++bytes) {
        if (*bytes == '\r' || *bytes == '\n' || *bytes == END_MARKER) {
            return bytes;
        }
    }
    return end;
}

const char* find_cr_marker_or_line_start_plainly(const char* bytes, const char* end)
{
    for (; bytes < end; ++bytes) {
        if (*bytes == '\r' || *bytes == END_MARKER) {
            return bytes;
        }
        if (*bytes == '\n' && bytes + 1 < end && (bytes[1] == START || bytes[1] == OTHER_START)) {
            return bytes;
        }
    }
    return end;
}

const char* find_cr_marker_or_line_start_here(const char* bytes, const char* end)
{
    return find_cr_marker_or_line_start(bytes, end, START, OTHER_START);
}

using Scan = const char* (*)(const char* bytes, const char* end);

// Every stop from start to end, as the reader meets them one after another.
void compare_stops(Scan scan, Scan plain, const char* start, const char* end)
{
    for (const char* next = start; next < end;) {
        const char* const found = scan(next, end);
        check(found == plain(next, end), "the scan stops where the plain search does");
        next = found + 1;
    }
    check(scan(end, end) == end, "an empty range gives its end");
}

void compare(Scan scan, Scan plain, const char* bytes, std::size_t size)
{
    compare_stops(scan, plain, bytes, bytes + size);
    for (std::size_t start = 1; start < STARTS && start < size; ++start) {
        check(scan(bytes + start, bytes + size) == plain(bytes + start, bytes + size),
              "a search from any start stops where the plain search does");
    }
    for (std::size_t short_by = 1; short_by < STARTS && short_by <= size; ++short_by) {
        const char* const end = bytes + size - short_by;
        check(scan(bytes, end) == plain(bytes, end),
              "a range that ends early ends the search there");
    }
}

void compare_all(const char* bytes, std::size_t size)
{
    compare(find_cr_lf_or_marker, find_cr_lf_or_marker_plainly, bytes, size);
    compare(find_cr_marker_or_line_start_here, find_cr_marker_or_line_start_plainly, bytes,
            size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MOST_BYTES) {
        size = MOST_BYTES;
    }
    // libFuzzer's copy of the input ends right after it, unless cut above.
    const char* const bytes = reinterpret_cast<const char*>(data);
    compare_all(bytes, size);
    char* const at_edge = block + FOLDER_BLOCK_SIZE - size;
    std::memcpy(at_edge, bytes, size);
    compare_all(at_edge, size);
    return 0;
}
