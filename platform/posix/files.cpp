// POSIX files through raw descriptors: no stdio buffering in between, so every
// failure of the system shows in the result. The folder is read here; POP
// files are made in pending_files.cpp.
#include "platform/system_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptor_writes.hpp"
#include "platform/posix/writeback.hpp"

namespace {

int descriptor(FileHandle file)
{
    return static_cast<int>(file);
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
