// The byte scan with SSE2, which every x86-64 processor has, so the program
// needs no check of the processor when it runs. The C library has no search
// for one of three bytes, and a memchr for each would pass over the same
// bytes three times. Here each 16 bytes take two instructions: CR (0x0D), LF
// (0x0A) and the end marker (0x1A) are the only bytes the reader acts on, and
// none is above 0x1A, so the bytes no greater than 0x1A are found at once
// (the unsigned maximum with 0x1A is 0x1A exactly for them) and only those
// few, tabs and other control bytes among them, are looked at one by one.
// The last bytes of the range, fewer than 16, are looked at one by one too,
// so no load reaches past its end.
#include "folder_input/byte_scan.hpp"

#include <bit>

#include <emmintrin.h>

namespace {

bool is_cr_lf_or_marker(char byte)
{
    return byte == '\r' || byte == '\n' || byte == END_MARKER;
}

}  // namespace

const char* find_cr_lf_or_marker(const char* bytes, const char* end)
{
    constexpr long CHUNK = 16;
    const __m128i highest = _mm_set1_epi8(END_MARKER);
    for (; end - bytes >= CHUNK; bytes += CHUNK) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i at_most_highest = _mm_cmpeq_epi8(_mm_max_epu8(chunk, highest), highest);
        for (unsigned found = static_cast<unsigned>(_mm_movemask_epi8(at_most_highest));
             found != 0; found &= found - 1) {
            const char* const candidate = bytes + std::countr_zero(found);
            if (is_cr_lf_or_marker(*candidate)) {
                return candidate;
            }
        }
    }
    for (; bytes < end; ++bytes) {
        if (is_cr_lf_or_marker(*bytes)) {
            return bytes;
        }
    }
    return end;
}
