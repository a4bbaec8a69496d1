// Linux starts the writing of a file's dirty pages on request
// (sync_file_range with SYNC_FILE_RANGE_WRITE), as git does for its batched
// flushes. A request for each 64 KiB write would send the disk many small
// writes; one for each mebibyte lets them run in parallel with the
// conversion. A request that fails costs nothing but the overlap: the flush
// still puts everything on the disk, and says whether it could.
#include "platform/posix/writeback.hpp"

#include <fcntl.h>

namespace {

constexpr std::uint64_t WRITEBACK_STEP = 1024 * 1024;

}  // namespace

void start_writeback(int descriptor, std::uint64_t size_before, std::uint64_t size_after)
{
    if (size_before / WRITEBACK_STEP != size_after / WRITEBACK_STEP) {
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}
