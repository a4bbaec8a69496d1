// What the end-to-end tests share: the program's texts as its console shows
// them, folders made of messages, a directory of its own for every test, the
// clock's names, and the places a run can be sent to (a FAT file system, a
// system that lacks calls).
#ifndef FOLDER2POP_TESTS_END_TO_END_HPP
#define FOLDER2POP_TESTS_END_TO_END_HPP

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_runner.hpp"
#include "tests/support/program_texts.hpp"
#include "tests/support/temp_dir.hpp"

// Whether the program under test was built for plain POSIX, without the
// Linux calls (unnamed files, the rename that refuses to replace).
constexpr bool PROGRAM_IS_POSIX_ONLY = FOLDER2POP_POSIX_ONLY != 0;

// Whether the program under test writes each message under a ".TMP" name
// wherever it runs: the Windows program, and a POSIX one built without the
// Linux calls. A run killed inside a message may then leave that file.
inline bool program_writes_temporary_files()
{
    return program_is_for_windows() || PROGRAM_IS_POSIX_ONLY;
}

// The banner as the program under test shows it.
inline const std::string BANNER = console_text(banner_text());

// The system's reason for a failure as the program under test words it: the
// C library's for the POSIX program, Windows' English text, as wine gives it,
// for the Windows one.
std::string system_reason(int posix_error, const char* windows_words);

// An error message as the program under test shows it, after the banner and
// the dots, with the system's reason when there is one and the paths of the
// files the run left behind.
std::string error_message(const std::string& what, const std::string& path,
                          const std::string& reason = "",
                          const std::vector<std::string>& left = {});

// A folder of the messages in order, each after a separator line of its own.
std::string folder_of(const std::vector<std::string>& messages);

// Checks that err is "BANNER dots message DIRECTORY/NAME.POP line-end
// [reason line]", the message naming a POP file of the directory.
void expect_message_with_pop_path(const std::string& err, const std::string& dots, const char* what,
                                  const std::string& directory, const std::string& reason = "");

// Every test has a directory of its own. convert writes the folder to
// dir/Inbox, makes dir/out and runs the program over the two; start_converting
// leaves that run going.
class EndToEnd : public testing::Test {
protected:
    StartedProgram start_converting(const std::string& folder_bytes,
                                    const RunOptions& options = {});
    ProgramRun convert(const std::string& folder_bytes, const RunOptions& options = {});
    // The same into another destination, as it is.
    ProgramRun convert_into(const std::string& destination, const std::string& folder_bytes);

    TempDir dir;
    const std::string inbox = dir / "Inbox";
    const std::string out = dir / "out";
};

// Thirty small messages: names come ten a second at most, so a run takes 3 s.
std::vector<std::string> small_messages();

// Waits until the directory holds count POP files, for at most ten seconds.
void wait_for_pop_files(const std::string& directory, std::size_t count);

// Waits until the file exists, for at most a minute; whether it does.
bool wait_for_file(const std::string& path);

// The real-time clock now, in milliseconds since 1970.
long long milliseconds_now();

// The moment the local clock shows the given date (month 1 to 12) at the
// full hour, in seconds since 1970.
time_t local_hour(int year, int month, int day, int hour);

// The POP file names the local clock gives at start_ms and at each tenth
// after it, count names in all.
std::vector<std::string> names_from(long long start_ms, int count);

// The program with tests/support/lacking_calls.cpp preloaded, lacking the
// calls named or refusing the files named (any of "tmpfile noreplace link
// removal vanish emptypath noproc devnull root"), with the settings given
// (NAME=value).
RunOptions lacking_calls(const std::string& lacking, std::vector<std::string> settings = {});

// The setting that starts the clock of a run with lacking_calls at the
// moment given, whenever the run starts.
std::string clock_start(time_t seconds);

// Unmounts what a test mounted at path when the test ends, however it ends.
struct Unmount {
    std::string path;
    ~Unmount();
};

// A real FAT file system, as on a USB stick, mounted through FUSE: it lacks
// unnamed files, hard links and the rename that refuses to replace.
bool can_mount_fat();
constexpr char NO_FAT[] = "needs root, /dev/fuse, fusefat and mkfs.fat (dosfstools)";
// Mounts a tmpfs with the options given ("size=1m") at path, a new
// directory; false, with the reason to skip the test in why, where that
// cannot be done (not root, no mount program, no right to mount). An Unmount
// takes it away.
bool mount_tmpfs(const std::string& path, const std::string& options, std::string& why);

// Makes a 2 MiB FAT image beside mount_point and mounts it there.
void mount_fat(const std::string& mount_point);

// A real exFAT file system, as on a larger stick, mounted through FUSE from a
// loop device over an image beside the mount point; both go when it ends.
struct ExfatMount {
    std::string mount_point;
    std::string device;
    ~ExfatMount();
};
// Makes the image and mounts it at mount_point, a new directory; false, with
// the reason to skip the test in why, where that cannot be done (not root, no
// /dev/fuse, a program missing, no loop device free).
bool mount_exfat(const std::string& mount_point, ExfatMount& mounted, std::string& why);

#endif
