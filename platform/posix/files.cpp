// POSIX files through raw descriptors: no stdio buffering in between, so every
// failure of the system shows in the result. The folder is read here; POP
// files are made in pending_files.cpp.
#include "platform/system_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptor_writes.hpp"

namespace {

int descriptor(FileHandle file)
{
    return static_cast<int>(file);
}

// Called after each write at the end of a POP file, which made it grow from
// size_before to size_after bytes. Linux starts writing a file's dirty pages
// on request, as git does for its batched flushes: each time the file has
// grown past another mebibyte it is asked to, without waiting, so that the
// flush before the file is named waits only for the last of it. A request
// for each 64 KiB write would send the disk many small writes. A request that
// fails costs nothing but the overlap. Other systems have no such request.
void start_writeback(int fd, std::uint64_t size_before, std::uint64_t size_after)
{
#ifdef SYNC_FILE_RANGE_WRITE
    constexpr std::uint64_t WRITEBACK_STEP = 1024 * 1024;
    if (size_before / WRITEBACK_STEP != size_after / WRITEBACK_STEP) {
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#else
    static_cast<void>(fd);
    static_cast<void>(size_before);
    static_cast<void>(size_after);
#endif
}

}  // namespace

bool system_file::open_for_reading(const char* path, FileHandle& file, std::uint64_t& size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return false;
    }
    file = fd;
    size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0U;
    return true;
}

ReadOutcome system_file::read(FileHandle file, char* buffer, std::size_t capacity,
                              std::size_t& count)
{
    for (;;) {
        const ssize_t got = ::read(descriptor(file), buffer, capacity);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return READ_DONE;
        }
        count = 0;
        if (got == 0) {
            return READ_END;
        }
        if (errno != EINTR) {
            return READ_FAILED;
        }
    }
}

bool system_file::close(FileHandle file)
{
    return ::close(descriptor(file)) == 0;
}

bool system_file::write_pending(PendingFile& file, const char* bytes, std::size_t count)
{
    if (!write_all_to_descriptor(descriptor(file.handle), bytes, count)) {
        return false;
    }
    start_writeback(descriptor(file.handle), file.size, file.size + count);
    file.size += count;
    return true;
}
