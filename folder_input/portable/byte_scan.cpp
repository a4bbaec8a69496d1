// The byte scan for any machine, eight bytes at a time: a word holds one of
// the three bytes exactly when XOR with that byte repeated leaves a zero
// byte, which the classic subtract-and-mask test tells without a branch per
// byte. The word that holds one, and the last bytes of the range, are then
// looked at one by one, so the order of bytes in a word never matters and no
// load reaches past the end.
#include "folder_input/byte_scan.hpp"

#include <cstdint>
#include <cstring>

namespace {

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

bool is_cr_lf_or_marker(char byte)
{
    return byte == '\r' || byte == '\n' || byte == END_MARKER;
}

}  // namespace

const char* find_cr_lf_or_marker(const char* bytes, const char* end)
{
    constexpr long WORD = sizeof(std::uint64_t);
    while (end - bytes >= WORD) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        if (holds_byte(word, '\r') || holds_byte(word, '\n') || holds_byte(word, END_MARKER)) {
            break;
        }
        bytes += WORD;
    }
    for (; bytes < end; ++bytes) {
        if (is_cr_lf_or_marker(*bytes)) {
            return bytes;
        }
    }
    return end;
}
