// The check of a POP directory found under a folder's name. The folder's
// messages are had from the conversion itself, run on a platform of this
// file's own: its files take each POP file's bytes into a digest instead of
// writing them, and its clock moves on a tenth of a second at every reading,
// so that no name is ever waited for.
#include "tree/converted_before.hpp"

#include <cstring>

#include "naming/pop_file_name.hpp"

namespace {

constexpr std::size_t READ_SIZE = 64 * 1024;

struct Digesting {
    const Platform* platform;  // the real one, which the folder is read through
    ConvertedCheck* check;
    Sha256 hash;             // of the message being converted
    std::uint64_t tenths;    // the clock's readings so far
    char buffer[READ_SIZE];  // a POP file's bytes as they are read
    char path[2 * PATH_BUFFER_SIZE];
    const char* directory;
    bool stopped;  // the listing was stopped at a file that could not be read
};
Digesting digesting;

void add_to(MessageSet& set, const unsigned char (&digest)[SHA256_SIZE], std::uint64_t bytes)
{
    ++set.count;
    set.bytes += bytes;
    unsigned carry = 0;
    for (std::size_t i = SHA256_SIZE; i-- > 0;) {
        const unsigned sum = unsigned{set.sum[i]} + digest[i] + carry;
        set.sum[i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
    }
}

// The files of the conversion: the folder is the real one, opened as a
// regular file only; every POP file is a digest.
bool open_for_reading(const char* path, FileHandle& file, std::uint64_t& size, SystemError& error)
{
    return digesting.platform->tree->open_regular_for_reading(path, file, size, error);
}

ReadOutcome read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count,
                 SystemError& error)
{
    return digesting.platform->files->read(file, buffer, capacity, count, error);
}

bool close(FileHandle file)
{
    return digesting.platform->files->close(file);
}

bool open_directory(const char* path, Directory& directory, SystemError& /* error */)
{
    directory.handle = 0;
    directory.path = path;
    return true;
}

CreateOutcome create_pending(const Directory& /* directory */, const char* /* temporary_name */,
                             PendingFile& file, SystemError& /* error */)
{
    sha256_start(digesting.hash);
    file.handle = 0;
    file.state = PENDING_UNNAMED;
    file.size = 0;
    return CREATE_DONE;
}

bool write_pending(PendingFile& file, const char* bytes, std::size_t count,
                   SystemError& /* error */)
{
    sha256_add(digesting.hash, bytes, count);
    file.size += count;
    return true;
}

bool flush(const PendingFile& /* file */, SystemError& /* error */)
{
    return true;
}

NameOutcome name_pending(const Directory& /* directory */, PendingFile& file,
                         const char* /* temporary_name */, const char* /* name */,
                         SystemError& /* error */)
{
    unsigned char digest[SHA256_SIZE];
    sha256_finish(digesting.hash, digest);
    ConvertedCheck& check = *digesting.check;
    add_to(check.messages, digest, file.size);
    if (check.messages.count == check.pop_files.count) {
        check.first_messages = check.messages;
    }
    file.state = PENDING_NONE;
    return NAME_DONE;
}

CreateOutcome hold_name(const Directory& /* directory */, const char* /* temporary_name */,
                        SystemError& /* error */)
{
    return CREATE_DONE;
}

bool release_name(const Directory& /* directory */, const char* /* temporary_name */,
                  SystemError& /* error */)
{
    return true;
}

bool discard_pending(const Directory& /* directory */, PendingFile& file,
                     const char* /* temporary_name */, SystemError& /* error */)
{
    file.state = PENDING_NONE;
    return true;
}

bool flush_directory(const Directory& /* directory */, SystemError& /* error */)
{
    return true;
}

void close_directory(Directory& directory)
{
    directory.handle = NO_FILE;
}

constexpr FileSystem DIGESTING_FILES = {
    open_for_reading, read,          close,           open_directory,
    create_pending,   write_pending, flush,           name_pending,
    hold_name,        release_name,  discard_pending, flush_directory,
    close_directory,
};

// A clock a tenth of a second further on at each reading, from 1 January
// 2000: every name the conversion asks for is free at once.
void read_clock(ClockReading& reading)
{
    const std::uint64_t tenths = digesting.tenths++;
    const std::uint64_t seconds = tenths / 10;
    const std::uint64_t days = seconds / 86400;
    reading.millisecond = static_cast<int>(tenths % 10) * 100;
    reading.second = static_cast<int>(seconds % 60);
    reading.minute = static_cast<int>(seconds / 60 % 60);
    reading.hour = static_cast<int>(seconds / 3600 % 24);
    reading.day = 1 + static_cast<int>(days % 28);
    reading.month = static_cast<int>(days / 28 % 12);
    reading.year = 2000 + static_cast<int>(days / (28 * 12));
}

void sleep_milliseconds(std::uint32_t /* milliseconds */) {}

constexpr Clock TICKING_CLOCK = {read_clock, sleep_milliseconds};

void write_nothing(const char* /* text */, std::size_t /* length */) {}

constexpr Console SILENT_CONSOLE = {write_nothing};

// One regular file of the directory into the POP files' set, opened as a
// regular file only, a link not followed: what the open found is what is
// read. Gives false, with the reason, when it cannot be read to its end.
bool digest_file(FileHandle file, ConvertedCheck& check)
{
    const Platform& platform = *digesting.platform;
    Sha256& hash = digesting.hash;
    sha256_start(hash);
    std::uint64_t bytes = 0;
    ReadOutcome outcome = READ_DONE;
    while (outcome == READ_DONE) {
        std::size_t count = 0;
        outcome = platform.files->read(file, digesting.buffer, READ_SIZE, count, check.error);
        if (outcome == READ_DONE) {
            sha256_add(hash, digesting.buffer, count);
            bytes += count;
        }
    }
    platform.files->close(file);
    if (outcome == READ_FAILED) {
        return false;
    }
    unsigned char digest[SHA256_SIZE];
    sha256_finish(hash, digest);
    add_to(check.pop_files, digest, bytes);
    return true;
}

// Each entry of the directory: a regular file named as a POP file is opened
// and digested; anything else counts as no POP file. Only an open that fails
// is looked at, to tell why: gone meanwhile, or no regular file. A file that
// cannot be read stops the listing.
bool take_entry(void* context, const char* name)
{
    ConvertedCheck& check = *static_cast<ConvertedCheck*>(context);
    if (!is_pop_name(name)) {
        ++check.others;
        return true;
    }
    const std::size_t length = std::strlen(digesting.directory);
    std::memcpy(digesting.path, digesting.directory, length);
    digesting.path[length] = '/';
    std::memcpy(digesting.path + length + 1, name, POP_FILE_NAME_LENGTH + 1);
    const TreeSystem& tree = *digesting.platform->tree;
    FileHandle file = NO_FILE;
    std::uint64_t size = 0;
    if (tree.open_regular_for_reading(digesting.path, file, size, check.error)) {
        if (digest_file(file, check)) {
            return true;
        }
    } else {
        EntryKind kind = ENTRY_OTHER;
        FileIdentity identity{};
        SystemError error = 0;
        switch (tree.look_at(digesting.path, false, kind, identity, error)) {
        case LOOK_NOTHING:  // gone meanwhile: it is not there to be one
            return true;
        case LOOK_DONE:
            if (kind != ENTRY_REGULAR_FILE) {
                ++check.others;
                return true;
            }
            break;
        case LOOK_FAILED:
            break;
        }
    }
    std::memcpy(check.failed_path, digesting.path, sizeof check.failed_path);
    digesting.stopped = true;
    return false;
}

}  // namespace

bool same_messages(const MessageSet& a, const MessageSet& b)
{
    return a.count == b.count && a.bytes == b.bytes && std::memcmp(a.sum, b.sum, sizeof a.sum) == 0;
}

CheckOutcome check_converted_before(const char* folder, const char* directory,
                                    const Platform& platform, ConvertedCheck& check)
{
    check.messages = {};
    check.pop_files = {};
    check.first_messages = {};
    check.others = 0;
    check.failed_path[0] = '\0';
    check.error = 0;
    digesting.platform = &platform;
    digesting.check = &check;
    digesting.tenths = 0;
    digesting.directory = directory;
    digesting.stopped = false;
    // The directory first: the folder's first messages are then summed as
    // many as it holds POP files.
    SystemError error = 0;
    if (!platform.tree->list_directory(directory, take_entry, &check, error) || digesting.stopped) {
        if (!digesting.stopped) {
            std::strcpy(check.failed_path, directory);
            check.error = error;
        }
        return CHECK_DIRECTORY_FAILED;
    }
    Platform converting = platform;
    converting.files = &DIGESTING_FILES;
    converting.clock = &TICKING_CLOCK;
    converting.console = &SILENT_CONSOLE;
    convert_folder(folder, directory, converting, check.folder);
    if (check.folder.status != STATUS_OK &&
        check.folder.status != STATUS_SOURCE_HOLDS_NO_MESSAGES) {
        return CHECK_FOLDER_FAILED;
    }
    return check.others == 0 && same_messages(check.messages, check.pop_files) ? CHECK_SAME
                                                                               : CHECK_DIFFERENT;
}
