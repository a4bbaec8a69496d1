// The helpers behind end_to_end.hpp.
#include "tests/support/end_to_end.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "naming/pop_file_name.hpp"
#include "tests/support/pop_names.hpp"

std::string system_reason(int posix_error, const char* windows_words)
{
    // The choice is made at run time by the program under test, not by the host. The POSIX wording
    // is the host C library's text for that error number.
    return program_is_for_windows() ? windows_words : std::strerror(posix_error);
}

std::string error_message(const std::string& what, const std::string& path,
                          const std::string& reason, const std::vector<std::string>& left)
{
    // error_text builds the plain text and console_text turns it into the program's console form,
    // so the result can be compared byte for byte with a run's err.
    return console_text(error_text(what, path, reason, left));
}

std::string folder_of(const std::vector<std::string>& messages)
{
    std::string folder;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The separator carries the message's index and nothing divides one message from the next.
        // Each message must end in its own newline: {"a\n", "b\n"} gives "From - 0\na\nFrom -
        // 1\nb\n".
        folder += "From - " + std::to_string(i) + "\n" + messages[i];
    }
    return folder;
}

void expect_message_with_pop_path(const std::string& err, const std::string& dots, const char* what,
                                  const std::string& directory, const std::string& reason)
{
    const std::string line_end = console_text("\n");
    // The expected message, with directory + "/" as its path, stands in for the part before the
    // POP file's name.
    std::string start = BANNER + dots + error_message(what, directory + "/");
    // Drops the console line end that ends that message, so start stops exactly where the name
    // begins.
    start.resize(start.size() - line_end.size());
    // A reason, when given, is a second line indented by four spaces with its own line end; an
    // empty reason adds no line.
    const std::string end = line_end + (reason.empty() ? "" : "    " + reason + line_end);
    ASSERT_EQ(err.substr(0, start.size()), start);
    // The length check makes sure that nothing more than one name of POP_FILE_NAME_LENGTH bytes
    // sits between start and end. The clock chooses the name, so it is checked by its form only.
    ASSERT_EQ(err.size(), start.size() + POP_FILE_NAME_LENGTH + end.size()) << err;
    EXPECT_TRUE(is_pop_file_name(err.substr(start.size(), POP_FILE_NAME_LENGTH))) << err;
    EXPECT_EQ(err.substr(start.size() + POP_FILE_NAME_LENGTH), end);
}

StartedProgram EndToEnd::start_converting(const std::string& folder_bytes,
                                          const RunOptions& options)
{
    write_file(inbox, folder_bytes);
    // create_directory reports an existing directory without throwing, so a test may make out
    // beforehand.
    std::filesystem::create_directory(out);
    return start_program({inbox, out}, options);
}

ProgramRun EndToEnd::convert(const std::string& folder_bytes, const RunOptions& options)
{
    StartedProgram started = start_converting(folder_bytes, options);
    return finish_program(started);
}

ProgramRun EndToEnd::convert_into(const std::string& destination, const std::string& folder_bytes)
{
    // The destination is neither made nor checked, so tests can pass a missing or unusual one.
    write_file(inbox, folder_bytes);
    return run_program({inbox, destination});
}

std::vector<std::string> small_messages()
{
    std::vector<std::string> messages;
    for (int i = 0; i < 30; ++i) {
        // The letter cycles through a to z, so message 26 repeats message 0's letter, but its
        // subject differs.
        messages.push_back("Subject: " + std::to_string(i) + "\n\n" +
                           std::string(3000, static_cast<char>('a' + i % 26)) + "\n");
    }
    return messages;
}

void wait_for_pop_files(const std::string& directory, std::size_t count)
{
    const auto pop_files = [&directory] {
        const std::vector<std::string> names = list_directory(directory);
        return std::count_if(names.begin(), names.end(), is_pop_file_name);
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checks every 10 ms and returns silently when ten seconds pass, so the caller must check the
    // count itself.
    while (static_cast<std::size_t>(pop_files()) < count &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool wait_for_file(const std::string& path)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checks again after the loop, so the answer reflects the file's state even when the deadline
    // ended the wait.
    return std::filesystem::exists(path);
}

long long milliseconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Uses the real-time clock because POP names come from the wall clock. Example: tv_sec 1 and
    // tv_nsec 2500000 give 1002.
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

time_t local_hour(int year, int month, int day, int hour)
{
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    // A value of -1 lets mktime decide whether daylight saving applies that day. Minutes and
    // seconds stay zero from the value-initialisation.
    local.tm_isdst = -1;
    return mktime(&local);
}

std::vector<std::string> names_from(long long start_ms, int count)
{
    std::vector<std::string> names;
    // Steps of 100 ms. With start_ms 1500 and count 3 this gives 1500, 1600 and 1700: second 1
    // with milliseconds 500, 600 and 700.
    for (long long ms = start_ms; ms < start_ms + count * 100LL; ms += 100) {
        const time_t seconds = static_cast<time_t>(ms / 1000);
        tm local{};
        localtime_r(&seconds, &local);
        // The year gets 1900 added back, but tm_mon is passed as it is, 0 to 11.
        const ClockReading reading = {local.tm_year + 1900,
                                      local.tm_mon,
                                      local.tm_mday,
                                      local.tm_hour,
                                      local.tm_min,
                                      local.tm_sec,
                                      static_cast<int>(ms % 1000)};
        // One byte more than the stem for the terminator, before the extension is appended.
        char stem[POP_NAME_STEM_LENGTH + 1] = {};
        encode_pop_name_stem(reading, stem);
        names.push_back(std::string(stem) + POP_NAME_EXTENSION);
    }
    return names;
}

RunOptions lacking_calls(const std::string& lacking, std::vector<std::string> settings)
{
    RunOptions options;
    // The library path is joined to "LD_PRELOAD=" at compile time. verify_asan_link_order=0 keeps
    // a sanitizer build from refusing to start when another library is preloaded ahead of its
    // runtime.
    options.environment = {"LD_PRELOAD=" LACKING_CALLS_LIBRARY, "FOLDER2POP_LACKING=" + lacking,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

std::string clock_start(time_t seconds)
{
    return "FOLDER2POP_CLOCK_START=" + std::to_string(seconds);
}

Unmount::~Unmount()
{
    // EXPECT reports a failed umount without aborting the destructor.
    EXPECT_EQ(std::system(("umount " + path).c_str()), 0);
}

ExfatMount::~ExfatMount()
{
    // Each field is empty where mount_exfat stopped before setting it. Unmounting comes before
    // detaching, since the loop device is busy while mounted.
    if (!mount_point.empty()) {
        EXPECT_EQ(std::system(("umount " + mount_point).c_str()), 0);
    }
    if (!device.empty()) {
        EXPECT_EQ(std::system(("losetup -d " + device).c_str()), 0);
    }
}

bool mount_exfat(const std::string& mount_point, ExfatMount& mounted, std::string& why)
{
    if (geteuid() != 0 || !std::filesystem::exists("/dev/fuse") ||
        std::system("command -v mkfs.exfat mount.exfat-fuse losetup >/dev/null") != 0) {
        why =
            "mounting exFAT through FUSE needs root, /dev/fuse, mount.exfat-fuse (exfat-fuse), "
            "mkfs.exfat (exfatprogs) and losetup (mount)";
        return false;
    }
    const std::string image = mount_point + ".img";
    std::filesystem::create_directory(mount_point);
    write_file(image, "");
    // Sets the image's size to 16 MiB before mkfs.exfat formats it.
    std::filesystem::resize_file(image, 16 * 1024 * 1024);
    EXPECT_EQ(std::system(("mkfs.exfat " + image + " >/dev/null 2>&1").c_str()), 0);
    const std::string listed = mount_point + ".device";
    // losetup -f --show picks a free loop device and prints its path into the listed file, which
    // is read back and stripped of trailing newlines.
    if (std::system(("losetup -f --show " + image + " >" + listed + " 2>/dev/null").c_str()) != 0) {
        why = "no loop device could be set up for the exFAT image";
        return false;
    }
    mounted.device = read_file(listed);
    while (!mounted.device.empty() && mounted.device.back() == '\n') {
        mounted.device.pop_back();
    }
    // device is already set here, so the destructor detaches it even when mounting fails;
    // mount_point is set only once mounting succeeds.
    if (std::system(("mount.exfat-fuse " + mounted.device + " " + mount_point + " >/dev/null 2>&1")
                        .c_str()) != 0) {
        why = "the exFAT image could not be mounted";
        return false;
    }
    mounted.mount_point = mount_point;
    return true;
}

bool mount_tmpfs(const std::string& path, const std::string& options, std::string& why)
{
    if (geteuid() != 0) {
        why = "mounting a small tmpfs needs root";
        return false;
    }
    std::filesystem::create_directory(path);
    // options go straight into the command line, for example "size=1m".
    if (std::system(("mount -t tmpfs -o " + options + " tmpfs " + path).c_str()) != 0) {
        why =
            "mount -t tmpfs failed: no mount program (Debian: package mount), or no right to "
            "mount here (a container without CAP_SYS_ADMIN)";
        return false;
    }
    return true;
}

bool can_mount_fat()
{
    return geteuid() == 0 && std::filesystem::exists("/dev/fuse") &&
           std::system("command -v fusefat mkfs.fat >/dev/null") == 0;
}

void mount_fat(const std::string& mount_point)
{
    std::filesystem::create_directory(mount_point);
    const std::string image = mount_point + ".img";
    // -C creates the image file; mkfs.fat counts 2048 in 1 KiB blocks, making 2 MiB. The ASSERTs
    // return from this function on failure, so the caller should check HasFatalFailure.
    ASSERT_EQ(std::system(("mkfs.fat -C " + image + " 2048 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("fusefat -o rw+ " + image + " " + mount_point + " >/dev/null").c_str()),
              0);
}
