// A platform that tests control: a clock that moves only when told or slept
// on, a console that keeps what it is given, and real files that can be made
// to fail on a chosen call.
#ifndef FOLDER2POP_TESTS_FAKE_PLATFORM_HPP
#define FOLDER2POP_TESTS_FAKE_PLATFORM_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace fake {

// The clock reads 15 March 2000 00:00:00.000 plus now_ms; each sleep moves it
// on by exactly the time slept, unless sleep_advances_ms says otherwise.
struct ClockState {
    std::int64_t now_ms = 0;
    int reads = 0;
    std::vector<std::uint32_t> sleeps;
    std::int64_t sleep_advances_ms = -1;  // -1: as long as asked
};
extern ClockState clock_state;
const Clock& clock();

// Milliseconds from the clock's start to the given time of 15 March 2000.
std::int64_t at(int hour, int minute, int second, int millisecond);

// The system's files, but the nth call (counting from 1) of an operation
// fails; 0 never fails. Writes fail with ENOSPC, removals with EPERM, the
// rest with EIO.
struct FileFaults {
    int fail_read_at = 0;
    int fail_write_at = 0;
    int fail_flush_at = 0;
    int fail_name_at = 0;
    bool fail_open = false;    // the folder cannot be opened: EACCES
    bool fail_create = false;  // no pending file can be made: ENOSPC
    bool fail_hold = false;    // no name can be held: EIO
    bool fail_directory_flush = false;
    // Pending files are made under their temporary names, as on a file
    // system without unnamed files, and named by a hard link that the
    // temporary name is then removed from.
    bool temporary_names = false;
    // No ".TMP" file goes: neither a held name, nor a discarded file, nor
    // the temporary name of a file named by a link.
    bool fail_release = false;
    // Every ".TMP" file is gone when the run comes to remove it, removed by
    // another process just before: the removal answers ENOENT.
    bool temporaries_vanish = false;
    int reads = 0;
    int writes = 0;
    int flushes = 0;
    int names = 0;
};
extern FileFaults file_faults;
// The POP file operations in the order they were made: "create", "write",
// "flush", "name NAME", "hold NAME", "release NAME", "discard",
// "flush directory".
extern std::vector<std::string> file_calls;
const FileSystem& files();

// The system's tree, but the operations named fail with the error given (0:
// none fails), or the lock is held by another.
struct TreeFaults {
    SystemError rename_error = 0;  // every rename of a directory
    SystemError flush_error = 0;   // every flush of a directory by its path
    SystemError look_error = 0;    // every look at look_fails_at
    std::string look_fails_at;
    bool lock_held = false;
    // Names below this directory are looked at, made and renamed onto as on
    // a file system that keeps their case but finds them in any case (FAT,
    // macOS): "pop/LOCAL.SBD" answers for "pop/Local.sbd". Listings keep the
    // names as made.
    std::string folds_case_below;
};
extern TreeFaults tree_faults;

// What the run wrote to the console.
extern std::string console_text;

// The program's path the platform reports; "/opt/mail/folder2pop" after reset.
extern std::string program_path;

// All of the above, with the C library's words for a failure.
const Platform& platform();

// Puts every fake back as a new test expects it.
void reset();

}  // namespace fake

#endif
