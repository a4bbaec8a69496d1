// SHA-256 as FIPS 180-4 gives it, one 64-byte block at a time.
#include "tree/sha256.hpp"

#include <cstring>

namespace {

// One constant per round of take_block, added into t1 together with that round's schedule word.
constexpr std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs by from 1 to 31, because a shift by 32 is undefined for a 32-bit word; the calls here use
// 2 to 25.
std::uint32_t rotate_right(std::uint32_t word, int by)
{
    return (word >> by) | (word << (32 - by));
}

// Mixes exactly 64 bytes into hash.state, either hash.block once it is full or a whole block read
// straight from the caller's input.
void take_block(Sha256& hash, const unsigned char* block)
{
    std::uint32_t schedule[64];
    // The first 16 words are the block read big-endian: bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 16; ++i) {
        schedule[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
                      std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    // Each later word is built from four earlier ones, so this loop must run in ascending order.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotate_right(schedule[i - 15], 7) ^
                                 rotate_right(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const std::uint32_t s1 = rotate_right(schedule[i - 2], 17) ^
                                 rotate_right(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    // The rounds work on a copy, so hash.state changes only through the sums at the end.
    std::uint32_t v[8];
    std::memcpy(v, hash.state, sizeof v);
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 =
            rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + ROUND_CONSTANTS[i] + schedule[i];
        const std::uint32_t s0 =
            rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + majority;
        // Each round moves every value down one place; only v[4] and v[0] get newly computed
        // values.
        v[7] = v[6];
        v[6] = v[5];
        v[5] = v[4];
        v[4] = v[3] + t1;
        v[3] = v[2];
        v[2] = v[1];
        v[1] = v[0];
        v[0] = t1 + t2;
    }
    // The state is added to, not replaced, which chains this block to every block before it.
    for (int i = 0; i < 8; ++i) {
        hash.state[i] += v[i];
    }
}

}  // namespace

// Clearing length and used lets one Sha256 be reused for message after message; every new message
// must start here.
void sha256_start(Sha256& hash)
{
    constexpr std::uint32_t INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(hash.state, INITIAL, sizeof INITIAL);
    hash.length = 0;
    hash.used = 0;
}

void sha256_add(Sha256& hash, const void* bytes, std::size_t count)
{
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    hash.length += count;
    // A partial block is filled first. For example, with used at 60 and count at 10, 4 bytes
    // complete the block and it is hashed, then the other 6 are kept with used at 6.
    if (hash.used > 0) {
        const std::size_t taken = count < 64 - hash.used ? count : 64 - hash.used;
        std::memcpy(hash.block + hash.used, in, taken);
        hash.used += taken;
        in += taken;
        count -= taken;
        if (hash.used < 64) {
            return;
        }
        take_block(hash, hash.block);
        hash.used = 0;
    }
    // Whole blocks are hashed in place, with no copy into hash.block.
    for (; count >= 64; in += 64, count -= 64) {
        take_block(hash, in);
    }
    std::memcpy(hash.block, in, count);
    hash.used = count;
}

void sha256_finish(Sha256& hash, unsigned char (&digest)[SHA256_SIZE])
{
    // The bit count is taken before padding, because the padding's own sha256_add calls also raise
    // length.
    const std::uint64_t bits = hash.length * 8;
    const unsigned char one = 0x80;
    sha256_add(hash, &one, 1);
    const unsigned char zero = 0;
    // The zeros stop when 56 bytes are waiting, leaving room for the 8 length bytes. After 55
    // message bytes no zero is added; after 56 bytes the zeros run on into the next block.
    while (hash.used != 56) {
        sha256_add(hash, &zero, 1);
    }
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    // The length completes the block, so used ends at 0; adding more bytes now would go on from
    // the finished state.
    sha256_add(hash, length, sizeof length);
    // The digest is the eight state words, each written big-endian.
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<unsigned char>(hash.state[i] >> (24 - 8 * j));
        }
    }
}
