// The fakes behind fake_platform.hpp.
#include "tests/support/fake_platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace fake {

// Shared by the fake clock's read and sleep and by the tests that set and inspect it; reset() puts
// it back to its defaults, so each test starts with the clock at zero and no sleeps recorded.
ClockState clock_state;
FileFaults file_faults;
TreeFaults tree_faults;
std::vector<std::string> file_calls;
std::string console_text;
std::string program_path;

namespace {

// Used both to pick the day and, through the modulo steps below, to wrap the hour, minute and
// second within a day.
constexpr std::int64_t MS_PER_DAY = 86400000;

// Builds the reading from now_ms alone, so repeated reads without a sleep or a test change return
// the same time. For example, now_ms 90061001 gives day 16, hour 1, minute 1, second 1,
// millisecond 1, because 90061001 / 86400000 is 1 and 90061001 / 3600000 is 25, which wraps to 1.
void read_fake_clock(ClockReading& reading)
{
    ++clock_state.reads;
    const std::int64_t ms = clock_state.now_ms;
    reading.year = 2000;
    reading.month = 2;
    reading.day = 15 + static_cast<int>(ms / MS_PER_DAY);
    reading.hour = static_cast<int>(ms / 3600000 % 24);
    reading.minute = static_cast<int>(ms / 60000 % 60);
    reading.second = static_cast<int>(ms / 1000 % 60);
    reading.millisecond = static_cast<int>(ms % 1000);
}

// Each requested length is recorded, even when the clock is told not to follow it.
void sleep_fake(std::uint32_t milliseconds)
{
    clock_state.sleeps.push_back(milliseconds);
    // A negative sleep_advances_ms moves the clock by the requested time. Any other value moves it
    // by that fixed amount on every sleep, so 0 records sleeps while leaving the clock still.
    clock_state.now_ms += clock_state.sleep_advances_ms < 0
                              ? static_cast<std::int64_t>(milliseconds)
                              : clock_state.sleep_advances_ms;
}

const Clock fake_clock = {read_fake_clock, sleep_fake};

// The counter is raised before the comparison, so counting starts at 1. Only the call whose number
// equals fail_at fails, and later calls pass through again. A fail_at of 0 never matches.
bool fails_now(int& calls, int fail_at)
{
    ++calls;
    return calls == fail_at;
}

ReadOutcome read_fake(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count,
                      SystemError& error)
{
    // The failing read reports zero bytes, so the caller never sees data alongside READ_FAILED.
    if (fails_now(file_faults.reads, file_faults.fail_read_at)) {
        count = 0;
        error = EIO;
        return READ_FAILED;
    }
    return system_files().read(file, buffer, capacity, count, error);
}

bool open_fake_for_reading(const char* path, FileHandle& file, std::uint64_t& size,
                           SystemError& error)
{
    if (file_faults.fail_open) {
        error = EACCES;
        return false;
    }
    return system_files().open_for_reading(path, file, size, error);
}

CreateOutcome create_fake_pending(const Directory& directory, const char* temporary_name,
                                  PendingFile& file, SystemError& error)
{
    // Recorded before the fault check, so a failed create still appears in file_calls.
    file_calls.emplace_back("create");
    if (file_faults.fail_create) {
        error = ENOSPC;
        return CREATE_FAILED;
    }
    if (!file_faults.temporary_names) {
        return system_files().create_pending(directory, temporary_name, file, error);
    }
    // O_EXCL makes an existing temporary name come back as CREATE_EXISTS, not be reused. The file
    // is opened write-only and made with mode 0600.
    const int fd = openat(static_cast<int>(directory.handle), temporary_name,
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = static_cast<SystemError>(errno);
        return errno == EEXIST ? CREATE_EXISTS : CREATE_FAILED;
    }
    file = PendingFile{fd, PENDING_TEMPORARY_OPEN, 0};
    return CREATE_DONE;
}

bool write_fake(PendingFile& file, const char* bytes, std::size_t count, SystemError& error)
{
    file_calls.emplace_back("write");
    if (fails_now(file_faults.writes, file_faults.fail_write_at)) {
        error = ENOSPC;
        return false;
    }
    return system_files().write_pending(file, bytes, count, error);
}

bool flush_fake(const PendingFile& file, SystemError& error)
{
    file_calls.emplace_back("flush");
    if (fails_now(file_faults.flushes, file_faults.fail_flush_at)) {
        error = EIO;
        return false;
    }
    return system_files().flush(file, error);
}

// Another process removes the ".TMP" file just before the run does, when
// the test asks for that.
void vanish_if_asked(const Directory& directory, const char* temporary_name)
{
    if (file_faults.temporaries_vanish) {
        unlinkat(static_cast<int>(directory.handle), temporary_name, 0);
    }
}

// The call is recorded and counted before anything can fail. Unnamed pending files go straight to
// the system. Files made under a temporary name are named by hard link, and then the temporary
// name is removed.
NameOutcome name_fake_pending(const Directory& directory, PendingFile& file,
                              const char* temporary_name, const char* name, SystemError& error)
{
    file_calls.push_back(std::string("name ") + name);
    if (fails_now(file_faults.names, file_faults.fail_name_at)) {
        error = EIO;
        return NAME_FAILED;
    }
    if (file.state == PENDING_UNNAMED) {
        return system_files().name_pending(directory, file, temporary_name, name, error);
    }
    // A hard link, then the removal of the temporary name, as a system
    // without a rename that refuses to replace names it.
    if (file.state == PENDING_TEMPORARY_OPEN) {
        // The handle is closed before linking. Marking the state closed keeps a later discard from
        // closing it a second time.
        system_files().close(file.handle);
        file.state = PENDING_TEMPORARY_CLOSED;
    }
    const int dir = static_cast<int>(directory.handle);
    // If the final name already exists, the link fails with EEXIST and NAME_EXISTS is returned.
    // The temporary file stays in place.
    if (linkat(dir, temporary_name, dir, name, 0) != 0) {
        error = static_cast<SystemError>(errno);
        return errno == EEXIST ? NAME_EXISTS : NAME_FAILED;
    }
    // From here the file has its final name, so every later failure reports
    // NAME_DONE_TEMPORARY_LEFT and not a failure to name.
    file.state = PENDING_NONE;
    if (file_faults.fail_release) {
        error = EPERM;
        return NAME_DONE_TEMPORARY_LEFT;
    }
    vanish_if_asked(directory, temporary_name);
    // ENOENT is accepted, so a temporary that vanished before its removal still yields NAME_DONE.
    if (unlinkat(dir, temporary_name, 0) != 0 && errno != ENOENT) {
        error = static_cast<SystemError>(errno);
        return NAME_DONE_TEMPORARY_LEFT;
    }
    return NAME_DONE;
}

CreateOutcome hold_fake_name(const Directory& directory, const char* temporary_name,
                             SystemError& error)
{
    file_calls.push_back(std::string("hold ") + temporary_name);
    if (file_faults.fail_hold) {
        error = EIO;
        return CREATE_FAILED;
    }
    return system_files().hold_name(directory, temporary_name, error);
}

bool release_fake_name(const Directory& directory, const char* temporary_name, SystemError& error)
{
    file_calls.push_back(std::string("release ") + temporary_name);
    if (file_faults.fail_release) {
        error = EPERM;
        return false;
    }
    // The vanishing comes just before the real release. That removal then meets a name that is
    // already gone.
    vanish_if_asked(directory, temporary_name);
    return system_files().release_name(directory, temporary_name, error);
}

bool discard_fake_pending(const Directory& directory, PendingFile& file, const char* temporary_name,
                          SystemError& error)
{
    file_calls.emplace_back("discard");
    // Unnamed files have no temporary name to leave behind, so the fault applies only to the other
    // states. The open handle is still closed and the state cleared, but the temporary file is
    // left on disk.
    if (file_faults.fail_release && file.state != PENDING_UNNAMED) {
        if (file.state == PENDING_TEMPORARY_OPEN) {
            system_files().close(file.handle);
        }
        file.state = PENDING_NONE;
        error = EPERM;
        return false;
    }
    if (file.state == PENDING_TEMPORARY_OPEN || file.state == PENDING_TEMPORARY_CLOSED) {
        vanish_if_asked(directory, temporary_name);
    }
    return system_files().discard_pending(directory, file, temporary_name, error);
}

bool flush_fake_directory(const Directory& directory, SystemError& error)
{
    file_calls.emplace_back("flush directory");
    if (file_faults.fail_directory_flush) {
        error = EIO;
        return false;
    }
    return system_files().flush_directory(directory, error);
}

// The system's files, with the faked operations put in their place.
FileSystem make_fake_files()
{
    // The copy starts from the real operations, so any operation not replaced below stays real.
    // The fakes forward to system_files(), not to fake_files, so they never call themselves.
    FileSystem faked = system_files();
    faked.open_for_reading = open_fake_for_reading;
    faked.read = read_fake;
    faked.create_pending = create_fake_pending;
    faked.write_pending = write_fake;
    faked.flush = flush_fake;
    faked.name_pending = name_fake_pending;
    faked.hold_name = hold_fake_name;
    faked.release_name = release_fake_name;
    faked.discard_pending = discard_fake_pending;
    faked.flush_directory = flush_fake_directory;
    return faked;
}

const FileSystem fake_files = make_fake_files();

// Folds only ASCII A–Z. Other bytes, including those of multibyte characters, are compared
// unchanged.
std::string lower_case(std::string text)
{
    for (char& byte : text) {
        byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    }
    return text;
}

// The path as a file system that folds case below tree_faults.folds_case_below
// finds it: each name that does not stand as given is taken in the case it
// stands in, if it stands in any.
std::string as_found(const std::string& path)
{
    const std::string& top = tree_faults.folds_case_below;
    // Paths outside the folding directory, and the directory itself given without a trailing
    // component, come back untouched.
    if (top.empty() || path.compare(0, top.size() + 1, top + "/") != 0) {
        return path;
    }
    std::string found = top;
    std::size_t start = top.size() + 1;
    // Each component is resolved in turn under the part already found, so a folded parent is used
    // when looking up its children. With folds_case_below "pop" and only "pop/LOCAL.SBD" on disk,
    // "pop/Local.sbd/Inbox" becomes "pop/LOCAL.SBD/Inbox".
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        std::string taken = name;
        // symlink_status makes a dangling link count as existing. A name with no match in any case
        // is kept as given, so new names are made in the case asked for. If several entries match,
        // the last one listed wins.
        if (!std::filesystem::exists(std::filesystem::symlink_status(found + "/" + name)) &&
            std::filesystem::is_directory(found)) {
            for (const auto& entry : std::filesystem::directory_iterator(found)) {
                const std::string standing = entry.path().filename().string();
                if (lower_case(standing) == lower_case(name)) {
                    taken = standing;
                }
            }
        }
        found += "/" + taken;
        start = end + 1;
    }
    return found;
}

LookOutcome look_at_fake(const char* path, bool follow_links, EntryKind& kind,
                         FileIdentity& identity, SystemError& error)
{
    // The failing path is compared with the path as given, before any case folding.
    if (tree_faults.look_error != 0 && tree_faults.look_fails_at == path) {
        error = tree_faults.look_error;
        return LOOK_FAILED;
    }
    return system_tree().look_at(as_found(path).c_str(), follow_links, kind, identity, error);
}

bool list_fake_directory(const char* path, NameVisitor visit, void* context, SystemError& error)
{
    return system_tree().list_directory(as_found(path).c_str(), visit, context, error);
}

CreateOutcome make_fake_directory(const char* path, SystemError& error)
{
    return system_tree().make_directory(as_found(path).c_str(), error);
}

NameOutcome rename_fake_directory(const char* from, const char* to, SystemError& error)
{
    if (tree_faults.rename_error != 0) {
        error = tree_faults.rename_error;
        return NAME_FAILED;
    }
    // Only the target is folded; the source path goes to the system as given.
    return system_tree().rename_directory(from, as_found(to).c_str(), error);
}

bool flush_fake_directory_path(const char* path, SystemError& error)
{
    if (tree_faults.flush_error != 0) {
        error = tree_faults.flush_error;
        return false;
    }
    return system_tree().flush_directory(path, error);
}

LockOutcome lock_fake(const char* path, FileHandle& handle, SystemError& error)
{
    // The held lock is reported without calling the system, so no handle is filled in.
    if (tree_faults.lock_held) {
        error = EAGAIN;
        return LOCK_HELD;
    }
    return system_tree().lock(path, handle, error);
}

LockOutcome lock_made_fake(const char* path, FileHandle file, SystemError& error)
{
    if (tree_faults.lock_held) {
        error = EAGAIN;
        return LOCK_HELD;
    }
    return system_tree().lock_made(path, file, error);
}

// The system's tree, with the faked operations put in their place.
TreeSystem make_fake_tree()
{
    TreeSystem faked = system_tree();
    faked.look_at = look_at_fake;
    faked.list_directory = list_fake_directory;
    faked.make_directory = make_fake_directory;
    faked.rename_directory = rename_fake_directory;
    faked.flush_directory = flush_fake_directory_path;
    faked.lock = lock_fake;
    faked.lock_made = lock_made_fake;
    return faked;
}

const TreeSystem fake_tree = make_fake_tree();

void write_fake_console(const char* text, std::size_t length)
{
    console_text.append(text, length);
}

const Console fake_console = {write_fake_console};

// Ignores its argument. The pointer it returns stays valid only until program_path is next
// changed.
const char* fake_program_path(const char*)
{
    return program_path.c_str();
}

// The C library's words, as the POSIX program's.
const char* describe_fake_error(SystemError error)
{
    return std::strerror(static_cast<int>(error));
}

const Platform fake_platform = {
    .clock = &fake_clock,
    .files = &fake_files,
    .tree = &fake_tree,
    .console = &fake_console,
    .program_path = fake_program_path,
    .describe_error = describe_fake_error,
};

}  // namespace

const Clock& clock()
{
    return fake_clock;
}

std::int64_t at(int hour, int minute, int second, int millisecond)
{
    // The 60LL factor makes the arithmetic 64-bit before any multiplication. For example, at(1, 2,
    // 3, 4) = ((60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((hour * 60LL + minute) * 60LL + second) * 1000LL + millisecond;
}

const FileSystem& files()
{
    return fake_files;
}

const Platform& platform()
{
    return fake_platform;
}

void reset()
{
    // Assigning fresh structs clears the call counters as well as the faults, because the counters
    // live in FileFaults.
    clock_state = ClockState{};
    file_faults = FileFaults{};
    tree_faults = TreeFaults{};
    file_calls.clear();
    console_text.clear();
    program_path = "/opt/mail/folder2pop";
}

}  // namespace fake
