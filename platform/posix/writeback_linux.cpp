// Linux starts the writing of a file's dirty pages on request
// (sync_file_range with SYNC_FILE_RANGE_WRITE), as git does for its batched
// flushes. A request for each 64 KiB write would send the disk many small
// writes; one for each mebibyte lets them run in parallel with the
// conversion. A request that fails costs nothing but the overlap: the flush
// still puts everything on the disk, and says whether it could.
#include "platform/posix/writeback.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr off_t WRITEBACK_STEP = 1024 * 1024;

}  // namespace

void start_writeback(int descriptor, std::size_t just_written)
{
    const off_t end = lseek(descriptor, 0, SEEK_CUR);
    const off_t start = end - static_cast<off_t>(just_written);
    if (end > 0 && start / WRITEBACK_STEP != end / WRITEBACK_STEP) {
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}
