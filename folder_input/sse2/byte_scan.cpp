// The byte scans with SSE2, which every x86-64 processor has, so the program
// needs no check of the processor when it runs. The C library has no search
// for one of several bytes, and a memchr for each would pass over the same
// bytes again for each. Here 16 bytes are compared at once and the first
// match is taken from a bit mask; the last bytes of a range, fewer than a
// step, are looked at one by one, so no load reaches past its end.
#include "folder_input/byte_scan.hpp"

#include <bit>

#include <emmintrin.h>

namespace {

constexpr long CHUNK = 16;

bool is_cr_lf_or_marker(char byte)
{
    return byte == '\r' || byte == '\n' || byte == END_MARKER;
}

__m128i load(const char* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

unsigned mask_of(__m128i found)
{
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

}  // namespace

// Two instructions for each 16 bytes: CR (0x0D), LF (0x0A) and the end marker
// (0x1A) are the only bytes the reader acts on, and none is above 0x1A, so the
// bytes no greater than 0x1A are found at once (their unsigned maximum with
// 0x1A is 0x1A) and only those few, tabs and other control bytes among them,
// are looked at one by one.
const char* find_cr_lf_or_marker(const char* bytes, const char* end)
{
    const __m128i highest = _mm_set1_epi8(END_MARKER);
    for (; end - bytes >= CHUNK; bytes += CHUNK) {
        const __m128i chunk = load(bytes);
        for (unsigned found = mask_of(_mm_cmpeq_epi8(_mm_max_epu8(chunk, highest), highest));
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

// Each 16 bytes are compared with CR and the end marker, and with LF where the
// same 16 bytes one further on hold a start byte: a run of lines ending in LF
// passes without a stop at each line.
const char* find_cr_marker_or_line_start(const char* bytes, const char* end, char start,
                                         char other_start)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i marker = _mm_set1_epi8(END_MARKER);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i starts = _mm_set1_epi8(start);
    const __m128i other_starts = _mm_set1_epi8(other_start);
    for (; end - bytes > CHUNK; bytes += CHUNK) {
        const __m128i chunk = load(bytes);
        const __m128i next = load(bytes + 1);
        const __m128i line_start =
            _mm_or_si128(_mm_cmpeq_epi8(next, starts), _mm_cmpeq_epi8(next, other_starts));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, marker)),
            _mm_and_si128(_mm_cmpeq_epi8(chunk, lf), line_start));
        const unsigned mask = mask_of(found);
        if (mask != 0) {
            return bytes + std::countr_zero(mask);
        }
    }
    for (; bytes < end; ++bytes) {
        const bool before_start =
            *bytes == '\n' && bytes + 1 < end && (bytes[1] == start || bytes[1] == other_start);
        if (*bytes == '\r' || *bytes == END_MARKER || before_start) {
            return bytes;
        }
    }
    return end;
}
