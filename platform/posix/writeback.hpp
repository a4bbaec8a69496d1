// Sending a POP file's bytes to the disk while the rest of it is still being
// written.
#ifndef FOLDER2POP_PLATFORM_POSIX_WRITEBACK_HPP
#define FOLDER2POP_PLATFORM_POSIX_WRITEBACK_HPP

#include <cstdint>

// Called after each write at the end of the file, which made it grow from
// size_before to size_after bytes: each time the file has grown past another
// mebibyte, the system is asked to start writing what it holds to the disk,
// without waiting for it. The flush before the file is named then waits only
// for the last of it. Nothing fails here; where the system has no such
// request it does nothing.
void start_writeback(int descriptor, std::uint64_t size_before, std::uint64_t size_after);

#endif
