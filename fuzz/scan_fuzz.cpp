// Fuzz target: the byte scans the line reader is built on, whichever version
// this build has (SSE2 or eight bytes at a time), against plain searches and
// a plain copy one byte at a time, on arbitrary bytes: stop after stop to the
// end of the input, as the reader meets them, and backwards from many ends;
// from every start that falls differently on the scans' 64-, 16- and 8-byte
// steps; for ranges that end a few bytes short of the input, and rooms of many
// sizes; and once more with the bytes at the very end of a block the size of
// the reader's, so that a load past a block's edge would be caught. The copy
// writes to the very end of its buffer, so that a store past its room would
// be caught too, and so do the line ends made of lone CRs, which change the
// bytes in place.
#include <cstring>

#include "folder_input/byte_scan.hpp"
#include "folder_input/folder_line_reader.hpp"
#include "fuzz/pop_files.hpp"

namespace {

constexpr std::size_t STARTS = 64;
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

const char* after_last_line_feed_plainly(const char* bytes, const char* end)
{
    for (; end > bytes; --end) {
        if (end[-1] == '\n') {
            return end;
        }
    }
    return bytes;
}

// The copy of plain line bytes, as plainly as it can be said.
PlainCopy copy_plain_line_bytes_plainly(const char* bytes, const char* end, char* out,
                                        std::size_t room)
{
    for (; bytes < end && room > 0; ++bytes) {
        const bool followed = bytes + 1 < end;
        if (*bytes == '\r' && followed && bytes[1] == '\n') {
            continue;
        }
        if (*bytes == '\r' || *bytes == END_MARKER) {
            break;
        }
        *out++ = *bytes;
        --room;
        if (*bytes == '\n' && followed && (bytes[1] == START || bytes[1] == OTHER_START)) {
            ++bytes;
            break;
        }
    }
    return {bytes, out};
}

// Each CR that no LF follows in the range made an LF, with a copy of the
// bytes: judged by the bytes as they were.
void end_lines_at_lone_crs_plainly(const char* bytes, const char* end, char* out)
{
    for (; bytes < end; ++bytes, ++out) {
        const bool lone = *bytes == '\r' && (bytes + 1 == end || bytes[1] != '\n');
        *out = lone ? '\n' : *bytes;
    }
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

char copy_out[MOST_BYTES];
char plain_out[MOST_BYTES];

// One copy against the plain one: where each stopped, and what it copied.
// The copy's room ends where its buffer does. Gives where the copy stopped.
const char* compare_copy(const char* bytes, const char* end, std::size_t room)
{
    char* const out = copy_out + sizeof copy_out - room;
    const PlainCopy copy = copy_plain_line_bytes(bytes, end, out, room, START, OTHER_START);
    const PlainCopy plain = copy_plain_line_bytes_plainly(bytes, end, plain_out, room);
    check(copy.bytes == plain.bytes, "the copy stops where the plain copy does");
    check(copy.out - out == plain.out - plain_out &&
              std::memcmp(out, plain_out, static_cast<std::size_t>(plain.out - plain_out)) == 0,
          "the copy writes what the plain copy does");
    return copy.bytes;
}

// Copy after copy to the end of the input, as the reader makes them, in
// rooms of many sizes; from every start; over ranges that end early.
void compare_copies(const char* bytes, std::size_t size)
{
    const char* const end = bytes + size;
    std::size_t round = 0;
    for (const char* next = bytes; next < end; ++round) {
        const std::size_t room = round % 3 == 0 ? size : 1 + (round * 37) % size;
        const char* const stop = compare_copy(next, end, room);
        next = stop == next ? next + 1 : stop;
    }
    for (std::size_t start = 1; start < STARTS && start < size; ++start) {
        compare_copy(bytes + start, end, size - start);
    }
    for (std::size_t short_by = 1; short_by < STARTS && short_by <= size; ++short_by) {
        compare_copy(bytes, end - short_by, size);
    }
}

// The search backwards from every end near either end of the input and
// from ends further apart between them, and from two starts.
void compare_backwards(const char* bytes, std::size_t size)
{
    constexpr std::size_t NEAR = 80;
    for (std::size_t end = 0; end <= size; end += end < NEAR || size - end < NEAR ? 1 : 61) {
        for (const std::size_t start : {0UL, 7UL}) {
            if (start <= end) {
                check(after_last_line_feed(bytes + start, bytes + end) ==
                          after_last_line_feed_plainly(bytes + start, bytes + end),
                      "the search backwards stops where the plain one does");
            }
        }
    }
}

char converted[FOLDER_BLOCK_SIZE];

// The line ends made of lone CRs, in a copy placed so that its range ends
// where the block does, from many starts and over ranges that end early:
// they change the bytes in place, and read or write none outside the range.
void compare_line_ends(const char* bytes, std::size_t size)
{
    for (std::size_t start = 0; start < STARTS && start <= size; ++start) {
        for (const std::size_t short_by : {0UL, 1UL, 17UL}) {
            if (short_by > size - start) {
                continue;
            }
            const std::size_t length = size - start - short_by;
            char* const at_edge = converted + sizeof converted - length;
            std::memcpy(at_edge, bytes + start, length);
            end_lines_at_lone_crs(at_edge, at_edge + length);
            end_lines_at_lone_crs_plainly(bytes + start, bytes + start + length, plain_out);
            check(std::memcmp(at_edge, plain_out, length) == 0,
                  "lone CRs become LFs as they do one byte at a time");
        }
    }
}

void compare_all(const char* bytes, std::size_t size)
{
    compare(find_cr_lf_or_marker, find_cr_lf_or_marker_plainly, bytes, size);
    compare_backwards(bytes, size);
    compare_copies(bytes, size);
    compare_line_ends(bytes, size);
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
