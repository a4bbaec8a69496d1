// Systems without a request to start writing a file's pages to the disk:
// the flush before a POP file is named writes all of it.
#include "platform/posix/writeback.hpp"

void start_writeback(int, std::uint64_t, std::uint64_t) {}
