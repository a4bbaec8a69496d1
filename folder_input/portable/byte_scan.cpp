// The byte scans for any machine, eight bytes at a time: a word holds one of
// the bytes looked for exactly when XOR with that byte repeated leaves a zero
// byte, which the classic subtract-and-mask test tells without a branch per
// byte. A word that holds one, and the last bytes of a range, are then looked
// at one by one, so the order of bytes in a word never matters and no load
// reaches past the end. The copy of plain line bytes moves each word that
// holds none of them whole.
#include "folder_input/byte_scan.hpp"

#include <cstdint>
#include <cstring>

namespace {

constexpr long WORD = sizeof(std::uint64_t);
constexpr std::uint64_t ONES = 0x0101010101010101U;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080U;

bool has_zero_byte(std::uint64_t word)
{
    return ((word - ONES) & ~word & HIGH_BITS) != 0;
}

bool holds_byte(std::uint64_t word, unsigned char byte)
{
    return has_zero_byte(word ^ (ONES * byte));
}

bool holds_cr_lf_or_marker(std::uint64_t word)
{
    return holds_byte(word, '\r') || holds_byte(word, '\n') || holds_byte(word, END_MARKER);
}

// The first word from bytes on that holds a CR, LF or END_MARKER, or the last
// bytes of the range.
const char* skip_words_without_cr_lf_or_marker(const char* bytes, const char* end)
{
    while (end - bytes >= WORD) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        if (holds_cr_lf_or_marker(word)) {
            break;
        }
        bytes += WORD;
    }
    return bytes;
}

// Gives where a look at one byte at a time ends: after one word, or at the
// end of the range.
const char* word_end(const char* bytes, const char* end)
{
    return end - bytes > WORD ? bytes + WORD : end;
}

}  // namespace

const char* find_cr_lf_or_marker(const char* bytes, const char* end)
{
    while (bytes < end) {
        bytes = skip_words_without_cr_lf_or_marker(bytes, end);
        for (const char* const stop = word_end(bytes, end); bytes < stop; ++bytes) {
            if (*bytes == '\r' || *bytes == '\n' || *bytes == END_MARKER) {
                return bytes;
            }
        }
    }
    return end;
}

// Backwards, a word at a time.
const char* after_last_line_feed(const char* bytes, const char* end)
{
    while (end - bytes >= WORD) {
        std::uint64_t word = 0;
        std::memcpy(&word, end - WORD, sizeof word);
        if (holds_byte(word, '\n')) {
            break;
        }
        end -= WORD;
    }
    return after_last_line_feed_one_by_one(bytes, end);
}

// A word without a CR is passed over whole; in one with a CR, each byte is
// looked at with the next, which lies in the range.
void end_lines_at_lone_crs(char* bytes, char* end)
{
    while (end - bytes > WORD) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        if (!holds_byte(word, '\r')) {
            bytes += WORD;
            continue;
        }
        for (char* const stop = bytes + WORD; bytes < stop; ++bytes) {
            if (*bytes == '\r' && bytes[1] != '\n') {
                *bytes = '\n';
            }
        }
    }
    end_lines_at_lone_crs_one_by_one(bytes, end);
}

PlainCopy copy_plain_line_bytes(const char* bytes, const char* end, char* out, std::size_t room,
                                char start, char other_start)
{
    const char* const out_end = out + room;
    while (bytes < end && out < out_end) {
        std::uint64_t word = 0;
        if (end - bytes >= WORD && out_end - out >= WORD) {
            std::memcpy(&word, bytes, sizeof word);
            if (!holds_cr_lf_or_marker(word)) {
                std::memcpy(out, &word, sizeof word);
                bytes += WORD;
                out += WORD;
                continue;
            }
        }
        if (!copy_plain_line_byte(bytes, end, out, start, other_start)) {
            break;
        }
    }
    return {bytes, out};
}
