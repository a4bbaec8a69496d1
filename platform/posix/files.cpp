// POSIX files through raw descriptors: no stdio buffering in between, so every
// failure of the system shows in the result.
#include "platform/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/descriptor_writes.hpp"
#include "platform/posix/pending_files.hpp"

namespace {

int descriptor(FileHandle file)
{
    return static_cast<int>(file);
}

bool open_posix_for_reading(const char* path, FileHandle& file, std::uint64_t& size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return false;
    }
    file = fd;
    size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0U;
    return true;
}

ReadOutcome read_posix(FileHandle file, char* buffer, std::size_t capacity,
                       std::size_t& count)
{
    for (;;) {
        const ssize_t got = read(descriptor(file), buffer, capacity);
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

bool close_posix(FileHandle file)
{
    return close(descriptor(file)) == 0;
}

bool write_posix_all(FileHandle file, const char* bytes, std::size_t count)
{
    return write_all_to_descriptor(descriptor(file), bytes, count);
}

const FileSystem posix_files = {
    .open_for_reading = open_posix_for_reading,
    .read = read_posix,
    .close = close_posix,
    .open_directory = open_posix_directory,
    .create_pending = create_posix_pending,
    .write_all = write_posix_all,
    .flush = flush_posix,
    .name_pending = name_posix_pending,
    .discard_pending = discard_posix_pending,
    .flush_directory = flush_posix_directory,
    .close_directory = close_posix_directory,
};

}  // namespace

const FileSystem& system_files()
{
    return posix_files;
}
