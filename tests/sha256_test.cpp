// SHA-256 against the digests FIPS 180-4's examples give, fed whole and in
// pieces of every size, so that the blocks are met at every offset.
#include "tree/sha256.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

// Each byte becomes two lowercase hex digits, high half first, so a byte of 0xba gives "b" then
// "a", the order the expected digests are written in.
std::string hex_of(const unsigned char (&digest)[SHA256_SIZE])
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 15];
    }
    return hex;
}

// The bytes go to sha256_add in consecutive pieces of piece bytes, the last one shorter when the
// size is not a multiple: 1000 bytes in pieces of 63 make fifteen of 63 and one of 55. For the
// empty input the loop does not run, so only start and finish are exercised. piece must not be
// zero, or at never advances.
std::string digest_in_pieces(const std::string& bytes, std::size_t piece)
{
    Sha256 hash;
    sha256_start(hash);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        sha256_add(hash, bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    unsigned char digest[SHA256_SIZE];
    sha256_finish(hash, digest);
    return hex_of(digest);
}

TEST(Sha256, GivesTheKnownDigests)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [bytes, digest] : cases) {
        // The size plus one hands over the whole input in one call. Pieces of 63, 64 and 65 end
        // just before, on and just after a 64-byte block, and pieces of 1 meet every offset.
        for (const std::size_t piece : {bytes.size() + 1, std::size_t{1}, std::size_t{63},
                                        std::size_t{64}, std::size_t{65}, std::size_t{1000}}) {
            EXPECT_EQ(digest_in_pieces(bytes, piece), digest)
                << bytes.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
