// Whether a directory that stands under a folder's POP directory's name holds
// exactly that folder's messages now: as many POP files as the folder has
// messages, each message's bytes in one of them, duplicates counted, and
// nothing else. The folder is converted as folder2pop converts it, with
// nothing written and no wait for the clock: each message's bytes are taken
// only to a digest. The directory's files are read to digests too. The two
// are compared as multisets in fixed memory: the digests added up, with the
// count and the byte total of each side.
#ifndef FOLDER2POP_TREE_CONVERTED_BEFORE_HPP
#define FOLDER2POP_TREE_CONVERTED_BEFORE_HPP

#include <cstdint>

#include "app/folder_conversion.hpp"
#include "platform/platform.hpp"
#include "tree/sha256.hpp"

// Messages, or files, as a multiset: their number, their bytes, and the
// SHA-256 digests of each added up, modulo 2^256.
struct MessageSet {
    std::uint64_t count;
    std::uint64_t bytes;
    unsigned char sum[SHA256_SIZE];
};

bool same_messages(const MessageSet& a, const MessageSet& b);

enum CheckOutcome {
    CHECK_SAME,              // exactly the folder's messages
    CHECK_DIFFERENT,         // anything else: the sets tell how
    CHECK_FOLDER_FAILED,     // the folder could not be opened or read: folder tells why
    CHECK_DIRECTORY_FAILED,  // the directory, or a file in it, could not be read
};

struct ConvertedCheck {
    FolderConversion folder;    // nothing written: only how it ended and the messages met
    MessageSet messages;        // the folder's
    MessageSet pop_files;       // the regular files of the directory named as POP files
    MessageSet first_messages;  // the folder's first pop_files.count messages
    std::uint64_t others;       // entries of the directory that are no POP files
    // What could not be read, and why.
    char failed_path[2 * PATH_BUFFER_SIZE];
    SystemError error;
};

// Checks the directory, a POP directory of at most MAX_DIRECTORY_LENGTH
// bytes, against the folder, both reached through the platform given; it
// reads both and writes nothing.
CheckOutcome check_converted_before(const char* folder, const char* directory,
                                    const Platform& platform, ConvertedCheck& check);

#endif
