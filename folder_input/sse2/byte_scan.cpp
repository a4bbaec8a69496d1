// The byte scans with SSE2, which every x86-64 processor has, so the program
// needs no check of the processor when it runs. The C library has no search
// for one of several bytes, and a memchr for each would pass over the same
// bytes again for each. Here 16 bytes are compared at once and the matches
// are taken from a bit mask; the last bytes of a range, fewer than a step,
// are looked at one by one, so no load or store reaches past its end.
#include "folder_input/byte_scan.hpp"

#include <bit>
#include <cstdint>

#include <emmintrin.h>

namespace {

constexpr long CHUNK = 16;
// The longer searches go a step of four chunks at a time.
constexpr long PARTS = 4;
constexpr long STEP = PARTS * CHUNK;

bool is_cr_lf_or_marker(char byte)
{
    return byte == '\r' || byte == '\n' || byte == END_MARKER;
}

__m128i load(const char* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

void store(char* out, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

unsigned mask_of(__m128i found)
{
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}

// Each byte of chunk plus 0x65, with unsigned saturation: the top bit of the
// sum is clear for the low bytes (those no greater than the end marker, 0x1A)
// and set for every other, so one instruction sorts 16 bytes.
__m128i lift(__m128i chunk)
{
    return _mm_adds_epu8(chunk, _mm_set1_epi8(0x7F - END_MARKER));
}

// The low bytes among 16 lifted ones, one bit each.
unsigned low_mask(__m128i lifted)
{
    return ~mask_of(lifted) & 0xFFFF;
}

// The low bytes of chunk, one bit each.
unsigned low_bytes(const char* chunk)
{
    return low_mask(lift(load(chunk)));
}

// The first CR, LF or end marker among the low bytes found at bytes, or null.
const char* first_cr_lf_or_marker(const char* bytes, unsigned low)
{
    for (; low != 0; low &= low - 1) {
        const char* const candidate = bytes + std::countr_zero(low);
        if (is_cr_lf_or_marker(*candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

// 16 bytes at a time while a whole chunk lies before limit: the first CR, LF
// or end marker, or null, with bytes moved to where the search stopped.
const char* find_in_chunks(const char*& bytes, const char* limit)
{
    for (; limit - bytes >= CHUNK; bytes += CHUNK) {
        if (const char* const found = first_cr_lf_or_marker(bytes, low_bytes(bytes))) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// One instruction for each 16 bytes: CR (0x0D), LF (0x0A) and the end marker
// (0x1A) are the only bytes the reader acts on, and none is above 0x1A, so the
// bytes no greater than 0x1A are found at once (see lift) and only those few,
// tabs and other control bytes among them, are looked at one by one. Most
// lines of mail are short: the first bytes go 16 at a time, so that a line's
// end is found without looking far past it; a longer line then goes 64 at a
// time, with one test for all 64.
const char* find_cr_lf_or_marker(const char* bytes, const char* end)
{
    constexpr long SHORT_LINE = 2 * STEP;
    const char* const short_end = end - bytes > SHORT_LINE ? bytes + SHORT_LINE : end;
    if (const char* const found = find_in_chunks(bytes, short_end)) {
        return found;
    }
    for (; end - bytes >= STEP; bytes += STEP) {
        __m128i lifted[PARTS];
        for (long part = 0; part < PARTS; ++part) {
            lifted[part] = lift(load(bytes + part * CHUNK));
        }
        const __m128i all =
            _mm_and_si128(_mm_and_si128(lifted[0], lifted[1]), _mm_and_si128(lifted[2], lifted[3]));
        if (low_mask(all) == 0) {
            continue;
        }
        for (long part = 0; part < PARTS; ++part) {
            if (const char* const found =
                    first_cr_lf_or_marker(bytes + part * CHUNK, low_mask(lifted[part]))) {
                return found;
            }
        }
    }
    if (const char* const found = find_in_chunks(bytes, end)) {
        return found;
    }
    for (; bytes < end; ++bytes) {
        if (is_cr_lf_or_marker(*bytes)) {
            return bytes;
        }
    }
    return end;
}

// Backwards, 16 bytes at a time.
const char* after_last_line_feed(const char* bytes, const char* end)
{
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - bytes >= CHUNK; end -= CHUNK) {
        const unsigned found = mask_of(_mm_cmpeq_epi8(load(end - CHUNK), lf));
        if (found != 0) {
            return end - CHUNK + std::bit_width(found);
        }
    }
    return after_last_line_feed_one_by_one(bytes, end);
}

// A step of four chunks at a time, each chunk with the byte after it: one
// test tells whether the step holds a CR at all, and most steps of a long
// line hold none. In a chunk that holds one, the CRs that no LF follows are
// turned into LFs by one XOR, as CR ^ LF turns either into the other. The
// byte after a chunk is read before the store that may change it, so each CR
// is judged by the byte the folder holds after it.
void end_lines_at_lone_crs(char* bytes, char* end)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i flip = _mm_set1_epi8('\r' ^ '\n');
    for (; end - bytes > STEP; bytes += STEP) {
        __m128i crs[PARTS];
        for (long part = 0; part < PARTS; ++part) {
            crs[part] = _mm_cmpeq_epi8(load(bytes + part * CHUNK), cr);
        }
        if (mask_of(_mm_or_si128(_mm_or_si128(crs[0], crs[1]), _mm_or_si128(crs[2], crs[3]))) ==
            0) {
            continue;
        }
        for (long part = 0; part < PARTS; ++part) {
            if (mask_of(crs[part]) == 0) {
                continue;
            }
            char* const chunk = bytes + part * CHUNK;
            const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(load(chunk + 1), lf), crs[part]);
            store(chunk, _mm_xor_si128(load(chunk), _mm_and_si128(lone, flip)));
        }
    }
    end_lines_at_lone_crs_one_by_one(bytes, end);
}

// 64 bytes at a time: each 16 are stored at out as they are, and their low
// bytes found as in find_cr_lf_or_marker, as one 64-bit mask. Most often there
// is none, in a long line, or only the line feed of a line or its CR LF: each
// low byte is then looked at by itself, which for lines of mail costs less than
// comparing every byte's successor with the start bytes. The CR of a CR LF is
// dropped by storing the rest of the 64 bytes again, one place further down.
// The stores run ahead of what is copied, never past room.
PlainCopy copy_plain_line_bytes(const char* bytes, const char* end, char* out, std::size_t room,
                                char start, char other_start)
{
    const char* const out_end = out + room;
    // A step reads and writes up to 15 bytes past its 64.
    while (end - bytes >= STEP + CHUNK && out_end - out >= STEP + CHUNK) {
        std::uint64_t high = 0;  // the bytes that are not low: inverted once for all 64
        for (long part = 0; part < PARTS; ++part) {
            const __m128i chunk = load(bytes + part * CHUNK);
            store(out + part * CHUNK, chunk);
            high |= std::uint64_t{mask_of(lift(chunk))} << (part * CHUNK);
        }
        // Each low byte by the rule of copy_plain_line_byte, written out: here
        // every byte has a step's worth after it and is stored already, so
        // the rule needs none of that function's checks of the range.
        long dropped = 0;
        for (std::uint64_t low = ~high; low != 0; low &= low - 1) {
            const long at = std::countr_zero(low);
            if (bytes[at] == '\n') {
                if (bytes[at + 1] == start || bytes[at + 1] == other_start) {
                    return {bytes + at + 1, out + at + 1 - dropped};
                }
            } else if (bytes[at] == '\r' && bytes[at + 1] == '\n') {
                ++dropped;
                for (long rest = at + 1; rest < STEP; rest += CHUNK) {
                    store(out + rest - dropped, load(bytes + rest));
                }
            } else if (bytes[at] == '\r' || bytes[at] == END_MARKER) {
                return {bytes + at, out + at - dropped};
            }  // else a tab or another control byte: copied as it is
        }
        bytes += STEP;
        out += STEP - dropped;
    }
    return copy_plain_line_bytes_one_by_one({bytes, out}, end, out_end, start, other_start);
}
