// The built program, end to end: real folders and directories in a temporary
// directory, exact standard error, exit codes and POP file bytes.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "folder_input/folder_line_reader.hpp"
#include "naming/pop_file_name.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/pop_directory.hpp"
#include "tests/support/pop_names.hpp"
#include "tests/support/program_runner.hpp"
#include "tests/support/program_texts.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::string_literals;

const std::string BANNER = console_text(banner_text());

// The reasons the Windows program shows under wine, which maps the kernel's
// errors to Windows ones: ENOSPC to a full disk, EFBIG (a file-size limit) to
// a general failure, and EIO on a read to a device not ready.
constexpr char WINE_DISK_FULL[] = "Disk full.";
constexpr char WINE_FILE_TOO_LARGE[] = "General failure.";
constexpr char WINE_READ_FAULT[] = "Not ready.";

// A folder of the messages in order, each after a separator line of its own.
std::string folder_of(const std::vector<std::string>& messages)
{
    std::string folder;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        folder += "From - " + std::to_string(i) + "\n" + messages[i];
    }
    return folder;
}

std::string message(const char* what, const std::string& path, const std::string& reason = "")
{
    return console_text(error_text(what, path, reason));
}

// The system's reason for a failure as the program under test words it: the
// C library's for the POSIX program, Windows' English text, as wine gives it,
// for the Windows one.
std::string reason(int posix_error, const char* windows_words)
{
    return program_is_for_windows() ? windows_words : std::strerror(posix_error);
}

// Splits "BANNER dots message-prefix DIR/NAME.POP line-end [reason line]" and
// checks its shape.
void expect_message_with_pop_path(const std::string& err, const std::string& dots,
                                  const char* what, const std::string& directory,
                                  const std::string& reason = "")
{
    const std::string line_end = console_text("\n");
    std::string start = BANNER + dots + message(what, directory + "/");
    start.resize(start.size() - line_end.size());
    const std::string end = line_end + (reason.empty() ? "" : "    " + reason + line_end);
    ASSERT_EQ(err.substr(0, start.size()), start);
    ASSERT_EQ(err.size(), start.size() + 12 + end.size()) << err;
    EXPECT_TRUE(is_pop_file_name(err.substr(start.size(), 12))) << err;
    EXPECT_EQ(err.substr(start.size() + 12), end);
}

// Every test has a directory of its own. convert writes the folder to
// dir/Inbox, makes dir/out and runs the program over the two; start_converting
// leaves that run going.
class EndToEnd : public testing::Test {
protected:
    StartedProgram start_converting(const std::string& folder_bytes,
                                    const RunOptions& options = {})
    {
        write_file(inbox, folder_bytes);
        std::filesystem::create_directory(out);
        return start_program({inbox, out}, options);
    }

    ProgramRun convert(const std::string& folder_bytes, const RunOptions& options = {})
    {
        StartedProgram started = start_converting(folder_bytes, options);
        return finish_program(started);
    }

    // The same into another destination, as it is.
    ProgramRun convert_into(const std::string& destination, const std::string& folder_bytes)
    {
        write_file(inbox, folder_bytes);
        return run_program({inbox, destination});
    }

    TempDir dir;
    const std::string inbox = dir / "Inbox";
    const std::string out = dir / "out";
};

struct ConversionCase {
    const char* name;
    std::string folder;
    std::vector<std::string> pop_files;
};

class Converts : public EndToEnd, public testing::WithParamInterface<ConversionCase> {};

TEST_P(Converts, EveryMessageIntoItsOwnPopFile)
{
    const ProgramRun run = convert(GetParam().folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + std::string(GetParam().pop_files.size(), '.'));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents_in_order(out), GetParam().pop_files);
}

const std::string LONG_TEXT(32766, 'x');

INSTANTIATE_TEST_SUITE_P(
    Folders, Converts,
    testing::Values(
        ConversionCase{"CrLfFolderWithQuotedLines",
                       "dropped before the first message\r\n"
                       "From - Mon Mar 13 09:15:02 2000\r\n"
                       "Subject: one\r\n\r\n"
                       ">From the start\r\n>FROM x\r\n>From:\r\n>fromage\r\n>>From x\r\n"
                       ">From - x\r\n>from\r\nFrom -\r\nfrom - x\r\nFrom x\r\n>Fro\r\n"
                       "From - Tue Mar 14 17:40:11 2000\r\n"
                       "Subject: two\r\n",
                       {"Subject: one\n\n"
                        "From the start\nFROM x\nFrom:\nfromage\n>>From x\n"
                        "From - x\nfrom\nFrom -\nfrom - x\nFrom x\n>Fro\n",
                        "Subject: two\n"}},
        ConversionCase{"EmptyFolder", "", {}},
        ConversionCase{"SeparatorsInARowAndAtTheEnd",
                       "From - a\nFrom - b\nx\nFrom - c\n", {"", "x\n", ""}},
        ConversionCase{"LastLineWithoutLineFeed", "From - a\nx\ny", {"x\ny"}},
        ConversionCase{"NulBytesAreCarried",
                       "From - a\na\0b\nc\n\0\n\0"s, {"a\0b\nc\n\0\n\0"s}},
        ConversionCase{"EndMarkerEndsTheFolder",
                       "From - a\nx\r\n\x1a" "From - b\ny\n", {"x\n"}},
        ConversionCase{"LongSeparatorLineIsWrittenNowhere",
                       "From - " + std::string(40000, 's') + "\nbody\n", {"body\n"}},
        ConversionCase{"SeparatorTextInsideALongLineIsText",
                       "From - a\n" + LONG_TEXT + "From - b\nnext\n",
                       {LONG_TEXT + "From - b\nnext\n"}},
        ConversionCase{"QuoteInsideALongLineIsKept",
                       "From - a\n" + LONG_TEXT + ">From b\n",
                       {LONG_TEXT + ">From b\n"}},
        ConversionCase{"LongLineIsCarriedWhole",
                       "From - a\n" + std::string(200000, 'L') + "\r\nend\r\n",
                       {std::string(200000, 'L') + "\nend\n"}}),
    case_name<ConversionCase>);

// A file with text but no separator line is no folder of messages (a mail
// client's summary file, a plain mailbox): a failure, not an empty success.
// Empty lines, CRs and what follows the end marker are no text.
TEST_F(EndToEnd, FolderWithoutMessages)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"text\nmore text", 7},
        {"x", 7},
        {"\0\n"s, 7},
        {"\n\r\n\n", 0},
        {"\x1a" "text after the end marker\n", 0},
        {"", 0}};
    for (const auto& [folder, status] : cases) {
        const ProgramRun run = convert(folder);
        EXPECT_EQ(run.exit_code, status) << folder;
        EXPECT_EQ(run.err, BANNER + (status == 0 ? "" : message("source file holds no messages",
                                                                   inbox)));
    }
    EXPECT_TRUE(list_directory(out).empty());
}

// An empty directory argument (an unset variable in a script) names no
// directory: the usage text, as for a wrong count, and nothing is touched.
TEST_F(EndToEnd, EmptyDirectoryArgumentShowsTheUsage)
{
    const ProgramRun run = convert_into("", "From - a\nx\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, BANNER + console_text(usage_text(program_file_name())));
    EXPECT_EQ(list_directory(dir.path()), std::vector<std::string>{"Inbox"});
}

TEST_F(EndToEnd, ConvertsTheSampleFolder)
{
    const ProgramRun run = run_program({FOLDER2POP_SOURCE_DIR "/examples/Inbox", dir.path()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "...");
    const std::vector<std::string> pops = contents_in_order(dir.path());
    ASSERT_EQ(pops.size(), 3U);
    EXPECT_NE(pops[0].find("\nFrom the corner table"), std::string::npos);
    EXPECT_EQ(pops[0].find('\r'), std::string::npos);
}

TEST_F(EndToEnd, PopFilesAreReadableByTheirOwnerOnly)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "Windows has no mode bits: a POP file takes the access rules of "
                        "its directory";
    }
    ASSERT_EQ(convert("From - a\nprivate\n").exit_code, 0);
    ASSERT_EQ(list_directory(out).size(), 1U);
    for (const std::string& name : list_directory(out)) {
        struct stat status {};
        ASSERT_EQ(stat((out + "/" + name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600U) << name;
    }
}

TEST_F(EndToEnd, WrongArgumentCountShowsTheUsage)
{
    const std::string usage = console_text(usage_text(program_file_name()));
    write_file(inbox, "From - a\nx\n");
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {inbox}, {inbox, dir.path(), "extra"}};
    for (const auto& arguments : argument_lists) {
        const ProgramRun run = run_program(arguments);
        EXPECT_EQ(run.exit_code, 1) << arguments.size() << " arguments";
        EXPECT_EQ(run.err, BANNER + usage);
        EXPECT_EQ(run.out, "");
    }
    // A Windows program's arguments come from its command line, which always
    // names the program: it cannot be started with none at all.
    if (!program_is_for_windows()) {
        RunOptions no_arguments_at_all;
        no_arguments_at_all.empty_argument_vector = true;
        const ProgramRun run = run_program({}, no_arguments_at_all);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, BANNER + usage);
    }
    EXPECT_EQ(list_directory(dir.path()), std::vector<std::string>{"Inbox"});
}

TEST_F(EndToEnd, SourceThatCannotBeOpened)
{
    const std::string too_long(300, 'd');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "missing", dir.path()},
        {"", dir.path()},
        {dir.path(), dir.path()},         // a directory is no folder
        {dir / "missing", too_long},      // the folder is looked at first
        {dir / too_long, dir.path()}};    // a message longer than a console write
    for (const auto& [folder, directory] : cases) {
        const ProgramRun run = run_program({folder, directory});
        EXPECT_EQ(run.exit_code, 2) << folder;
        EXPECT_EQ(run.err, BANNER + message("source file could not be opened", folder));
    }
    EXPECT_TRUE(list_directory(dir.path()).empty());
}

// A directory whose path is exactly length bytes long.
std::string directory_of_length(const std::string& base, std::size_t length)
{
    std::string path = base;
    while (path.size() < length) {
        const std::size_t part = std::min<std::size_t>(100, length - path.size() - 1);
        path += "/" + std::string(std::max<std::size_t>(part, 1), 'd');
        std::filesystem::create_directory(path);
    }
    EXPECT_EQ(path.size(), length);
    return path;
}

TEST_F(EndToEnd, DirectoryOfAtMost242BytesIsAccepted)
{
    const std::string longest = directory_of_length(dir.path(), 242);
    const ProgramRun accepted = convert_into(longest, "From - a\nx\n");
    EXPECT_EQ(accepted.exit_code, 0);
    EXPECT_EQ(accepted.err, BANNER + ".");
    ASSERT_EQ(list_directory(longest).size(), 1U);
    EXPECT_EQ((longest + "/" + list_directory(longest)[0]).size(), 255U);

    const std::string too_long = longest + "x";
    const ProgramRun refused = run_program({inbox, too_long});
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_EQ(refused.err, BANNER + message("destination directory path is too long", too_long));
}

// Destinations where no POP file can be made. The read-only ones are tried as
// "nobody" when we are root, for whom no mode bit forbids anything: the
// program must reach the folder, and meet the read-only bits of the directory.
struct DestinationCase {
    const char* name;
    const char* destination;  // in the test's directory
    bool unprivileged;
};

class UnusableDestination : public EndToEnd,
                            public testing::WithParamInterface<DestinationCase> {};

TEST_P(UnusableDestination, NamesThePopFileItCouldNotCreate)
{
    if (GetParam().unprivileged && !can_run_unprivileged()) {
        GTEST_SKIP() << "root cannot run the program as another user here, and root "
                        "may write into a read-only directory";
    }
    write_file(inbox, "From - a\nx\nFrom - b\ny\n");
    write_file(dir / "a-file", "");
    std::filesystem::create_directory(dir / "read-only");
    std::filesystem::create_directory(dir / "write-only");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(inbox.c_str(), 0644), 0);
    ASSERT_EQ(chmod((dir / "read-only").c_str(), 0555), 0);
    ASSERT_EQ(chmod((dir / "write-only").c_str(), 0333), 0);
    RunOptions options;
    options.unprivileged = GetParam().unprivileged;
    const std::string destination = dir / GetParam().destination;
    const ProgramRun run = run_program({inbox, destination}, options);
    EXPECT_EQ(run.exit_code, 4);
    expect_message_with_pop_path(run.err, ".", "destination file could not be created",
                                 destination);
    EXPECT_EQ(list_directory(dir.path()),
              (std::vector<std::string>{"Inbox", "a-file", "read-only", "write-only"}));
    EXPECT_TRUE(list_directory(dir / "read-only").empty());
    EXPECT_TRUE(list_directory(dir / "write-only").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, UnusableDestination,
    testing::Values(DestinationCase{"Missing", "missing", false},
                    DestinationCase{"MissingEndingInASlash", "missing/", false},
                    DestinationCase{"AFile", "a-file", false},
                    DestinationCase{"ReadOnly", "read-only", true},
                    DestinationCase{"ReadOnlyEndingInASlash", "read-only/", true},
                    // The run opens its directory to flush it to the disk.
                    DestinationCase{"WriteOnly", "write-only", true}),
    case_name<DestinationCase>);

TEST_F(EndToEnd, DirectoryEndingInASlashGetsAnotherOne)
{
    std::filesystem::create_directory(out);
    const ProgramRun run = convert_into(out + "/", "From - a\nx\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(contents_in_order(out), std::vector<std::string>{"x\n"});
}

// A POP file that reaches the file-size limit (as a full disk would stop it):
// the write that fails may come when the next message starts, when the run
// ends, or while a message larger than the write buffer is copied. The limit
// holds for standard error too, so it stays above what the run prints.
// Under wine the limit binds the wine process, whose WriteFile then fails as
// on a full disk on Windows.
struct FileSizeLimitCase {
    const char* name;
    long long limit;
    std::string folder;
    const char* dots;
    std::vector<std::string> pop_files_left;
};

class FileSizeLimit : public EndToEnd, public testing::WithParamInterface<FileSizeLimitCase> {};

TEST_P(FileSizeLimit, StopsTheRunAndRemovesTheIncompleteFile)
{
    RunOptions limited;
    limited.file_size_limit = GetParam().limit;
    const ProgramRun run = convert(GetParam().folder, limited);
    EXPECT_EQ(run.exit_code, 5);
    expect_message_with_pop_path(run.err, GetParam().dots,
                                 "destination file could not be written", out,
                                 reason(EFBIG, WINE_FILE_TOO_LARGE));
    EXPECT_EQ(contents_in_order(out), GetParam().pop_files_left);
}

const std::string OVER_10000(20000, 'b');
const std::string LONG_LINES = [] {
    std::string lines;
    for (int i = 0; i < 10; ++i) {
        lines += std::string(30000, static_cast<char>('a' + i)) + "\n";
    }
    return lines;
}();

INSTANTIATE_TEST_SUITE_P(
    Writes, FileSizeLimit,
    testing::Values(
        FileSizeLimitCase{"WhenTheNextMessageStarts", 10000,
                          "From - a\none\nFrom - b\n" + OVER_10000 + "\nFrom - c\nthree\n",
                          "...", {"one\n"}},
        FileSizeLimitCase{"WhenTheRunEnds", 10000,
                          "From - a\none\nFrom - b\n" + OVER_10000 + "\n", "..", {"one\n"}},
        FileSizeLimitCase{"WhileABigMessageIsCopied", 100000,
                          "From - a\none\nFrom - b\n" + LONG_LINES + "From - c\nthree\n",
                          "..", {"one\n"}},
        FileSizeLimitCase{"AfterAnEmptyMessage", 1000,
                          "From - a\nFrom - b\n" + OVER_10000 + "\nFrom - c\nthree\n",
                          "...", {""}}),
    case_name<FileSizeLimitCase>);

// Reads fail once the folder's first block is in; the second message goes on
// into the second block.
TEST_F(EndToEnd, ReadFailureStopsTheRunAndRemovesTheIncompleteFile)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the fault is preloaded into the C library's read(), which a "
                        "Windows program does not call; see FolderThatCannotBeRead";
    }
    RunOptions failing;
    failing.environment = {"LD_PRELOAD=" FAIL_READS_LIBRARY,
                           "FOLDER2POP_FAIL_READ_AFTER=" + std::to_string(FOLDER_BLOCK_SIZE),
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const ProgramRun run =
        convert("From - a\none\nFrom - b\n" + std::string(70000, 't') + "\n", failing);
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_EQ(run.err, BANNER + ".." +
                           message("source file could not be read", inbox, std::strerror(EIO)));
    EXPECT_EQ(contents_in_order(out), std::vector<std::string>{"one\n"});
}

// A file every read of which fails: the memory of the reading process at
// address 0, which is never mapped. Under wine the Windows program reads the
// same kernel file through ReadFile, so this reaches its read failure too.
TEST_F(EndToEnd, FolderThatCannotBeRead)
{
    if (!std::filesystem::exists("/proc/self/mem")) {
        GTEST_SKIP() << "no /proc on this system";
    }
    const ProgramRun run = run_program({"/proc/self/mem", dir.path()});
    EXPECT_EQ(run.exit_code, 6);
    EXPECT_EQ(run.err, BANNER + message("source file could not be read", "/proc/self/mem",
                                        reason(EIO, WINE_READ_FAULT)));
    EXPECT_TRUE(list_directory(dir.path()).empty());
}

long long milliseconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The POP file names the local clock gives at start_ms and at each tenth
// after it, count names in all.
std::vector<std::string> names_from(long long start_ms, int count)
{
    std::vector<std::string> names;
    for (long long ms = start_ms; ms < start_ms + count * 100LL; ms += 100) {
        const time_t seconds = static_cast<time_t>(ms / 1000);
        tm local{};
        localtime_r(&seconds, &local);
        const ClockReading reading = {local.tm_year + 1900, local.tm_mon, local.tm_mday,
                                      local.tm_hour, local.tm_min, local.tm_sec,
                                      static_cast<int>(ms % 1000)};
        char stem[POP_NAME_STEM_LENGTH + 1] = {};
        encode_pop_name_stem(reading, stem);
        names.push_back(std::string(stem) + ".POP");
    }
    return names;
}

// Writes a file where nothing may stand yet.
bool create_new_file(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

// POP file names taken ahead of the clock, in turn by a file that holds
// earlier_message(its index), a link to a file that must stay as it is, and
// an empty directory.
struct Planting {
    std::string directory;
    std::string link_target;
    long long next_ms;               // the moment whose name is planted next
    std::vector<std::string> names;  // planted, in the clock's order
};

std::string earlier_message(std::size_t index)
{
    return "earlier message " + std::to_string(index);
}

// Plants every name due from next_ms until a second and a half from now.
// False when one of them was taken already.
bool plant_ahead(Planting& planting)
{
    bool all_planted = true;
    for (; planting.next_ms <= milliseconds_now() + 1500; planting.next_ms += 100) {
        const std::string name = names_from(planting.next_ms, 1)[0];
        const std::string path = planting.directory + "/" + name;
        const std::size_t index = planting.names.size();
        bool planted = false;
        switch (index % 3) {
        case 0:
            planted = create_new_file(path, earlier_message(index));
            break;
        case 1:
            planted = symlink(planting.link_target.c_str(), path.c_str()) == 0;
            break;
        default:
            planted = mkdir(path.c_str(), 0700) == 0;
        }
        if (planted) {
            planting.names.push_back(name);
        }
        all_planted = all_planted && planted;
    }
    return all_planted;
}

// The names are planted from just before the program starts until a second
// and a half past its banner, however long it takes to start (a cold wine):
// it meets planted names from its first on.
TEST_F(EndToEnd, NeverOverwritesAFileOrFollowsALinkOrMeetsADirectoryOfAPopFileName)
{
    std::filesystem::create_directory(out);
    write_file(dir / "precious", "the target of a planted link");
    Planting planting{out, dir / "precious", milliseconds_now() - 100, {}};
    EXPECT_TRUE(plant_ahead(planting));
    StartedProgram started = start_converting("From - a\none\nFrom - b\ntwo\n");
    const std::string err_path = *started.captures / "stderr";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(std::filesystem::exists(err_path) && read_file(err_path).starts_with(BANNER)) &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(plant_ahead(planting)) << "the program took a name before it was planted";
    }
    const ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "..");

    const std::vector<std::string>& planted = planting.names;
    for (std::size_t i = 0; i < planted.size(); i += 3) {
        EXPECT_EQ(read_file(out + "/" + planted[i]), earlier_message(i));
    }
    for (std::size_t i = 2; i < planted.size(); i += 3) {
        EXPECT_TRUE(list_directory(out + "/" + planted[i]).empty()) << planted[i];
    }
    EXPECT_EQ(read_file(dir / "precious"), "the target of a planted link");
    std::vector<std::string> made_names;
    std::vector<std::string> made;
    for (const std::string& name : pop_files_in_order(out)) {
        if (std::find(planted.begin(), planted.end(), name) == planted.end()) {
            made_names.push_back(name);
            made.push_back(read_file(out + "/" + name));
        }
    }
    EXPECT_EQ(made, (std::vector<std::string>{"one\n", "two\n"}));
    // Having passed over every planted name, the program took the next free
    // tenth, or one soon after when a sleep ran long.
    ASSERT_FALSE(made_names.empty());
    const std::vector<std::string> after = names_from(planting.next_ms, 10);
    EXPECT_NE(std::find(after.begin(), after.end(), made_names[0]), after.end())
        << made_names[0] << " does not follow the last planted name, " << planted.back();
}

// The name is the local date and time as this test reads it too, so a
// platform's clock that is off by a month or a time zone shows here.
TEST_F(EndToEnd, NameComesFromTheLocalClock)
{
    // From the tenth before now, ten seconds on.
    const std::vector<std::string> due = names_from(milliseconds_now() - 100, 101);
    ASSERT_EQ(convert("From - a\nx\n").exit_code, 0);
    const std::vector<std::string> made = pop_files_in_order(out);
    ASSERT_EQ(made.size(), 1U);
    EXPECT_NE(std::find(due.begin(), due.end(), made[0]), due.end()) << made[0];
}

TEST_F(EndToEnd, ManyMessagesGetDistinctNamesInOrder)
{
    std::string folder;
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        folder += "From - " + std::to_string(i) + "\r\nmessage " + std::to_string(i) + "\r\n";
        expected.push_back("message " + std::to_string(i) + "\n");
    }
    const ProgramRun run = convert(folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + std::string(12, '.'));
    EXPECT_EQ(contents_in_order(out), expected);
}

// Blanks stay inside an argument. On Windows the arguments travel as one
// command line, where quotes group them and are removed again.
TEST_F(EndToEnd, PathsWithBlanksAreOneArgumentEach)
{
    std::filesystem::create_directory(dir / "my mail");
    std::filesystem::create_directory(dir / "pop  files");
    write_file(dir / "my mail/In box", "From - a\nx\n");
    const ProgramRun run = run_program({dir / "my mail/In box", dir / "pop  files"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + ".");
    EXPECT_EQ(contents_in_order(dir / "pop  files"), std::vector<std::string>{"x\n"});

    const std::string missing = dir / "my mail/no such\tfolder ";
    const ProgramRun refused = run_program({missing, dir / "pop  files"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, BANNER + message("source file could not be opened", missing));
}

// Run where "*" and "?" match two files each: expanded, either would make
// more than two arguments and show the usage text.
TEST_F(EndToEnd, WildcardsArePassedOnUnexpanded)
{
    write_file(dir / "a", "From - a\nx\n");
    write_file(dir / "b", "");
    RunOptions in_dir;
    in_dir.working_directory = dir.path();

    const ProgramRun source = run_program({"*", "?"}, in_dir);
    EXPECT_EQ(source.exit_code, 2);
    EXPECT_EQ(source.err, BANNER + message("source file could not be opened", "*"));

    const ProgramRun destination = run_program({"a", "?"}, in_dir);
    EXPECT_EQ(destination.exit_code, 4);
    expect_message_with_pop_path(destination.err, ".", "destination file could not be created",
                                 "?");
    EXPECT_EQ(list_directory(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// The console is text: each line end is CR LF on Windows, a line feed alone
// elsewhere. POP files are bytes and never get a CR.
TEST_F(EndToEnd, ConsoleLineEndsAreThePlatformsAndPopFilesHaveNoCarriageReturn)
{
    const ProgramRun converted = convert("From - a\r\nx\r\n\r\ny\r\n");
    EXPECT_EQ(converted.exit_code, 0);
    EXPECT_EQ(contents_in_order(out), std::vector<std::string>{"x\n\ny\n"});

    const ProgramRun failed = run_program({inbox, dir / "missing"});
    EXPECT_EQ(failed.exit_code, 4);
    for (const std::string& err : {converted.err, failed.err}) {
        const auto line_feeds = std::count(err.begin(), err.end(), '\n');
        const auto returns = std::count(err.begin(), err.end(), '\r');
        EXPECT_GE(line_feeds, 2);
        EXPECT_EQ(returns, program_is_for_windows() ? line_feeds : 0) << err;
        for (std::size_t at = err.find('\n'); at != std::string::npos; at = err.find('\n', at + 1)) {
            EXPECT_EQ(program_is_for_windows(), at > 0 && err[at - 1] == '\r') << at;
        }
    }
}

// Waits until the directory holds count POP files, for at most ten seconds.
void wait_for_pop_files(const std::string& directory, std::size_t count)
{
    const auto pop_files = [&directory] {
        const std::vector<std::string> names = list_directory(directory);
        return std::count_if(names.begin(), names.end(), is_pop_file_name);
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (static_cast<std::size_t>(pop_files()) < count &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Thirty small messages: names come ten a second at most, so a run takes 3 s.
std::vector<std::string> small_messages()
{
    std::vector<std::string> messages;
    for (int i = 0; i < 30; ++i) {
        messages.push_back("Subject: " + std::to_string(i) + "\n\n" +
                           std::string(3000, static_cast<char>('a' + i % 26)) + "\n");
    }
    return messages;
}

// A run ended by a signal dies at once, as the platform's default has it,
// between two messages or in the middle of a big one: every POP file it
// leaves is whole. On Linux the message being written has no name at all, so
// nothing else is left; a Windows program leaves its ".TMP" file.
struct InterruptCase {
    const char* name;
    int signal;
    bool in_a_big_message;
};

class Interrupted : public EndToEnd, public testing::WithParamInterface<InterruptCase> {};

TEST_P(Interrupted, LeavesOnlyWholePopFiles)
{
    std::vector<std::string> messages = small_messages();
    if (GetParam().in_a_big_message) {
        messages[3] = std::string(200 << 20, 'B') + "\n";
    }
    StartedProgram started = start_converting(folder_of(messages));
    // The third POP file is named when the fourth message starts.
    wait_for_pop_files(out, 3);
    ASSERT_EQ(kill(started.pid, GetParam().signal), 0);
    const ProgramRun run = finish_program(started);
    // Under wine, SIGINT becomes a console Ctrl-C event, and wine's default
    // handler ends the Windows program with an exit code of its own choosing
    // (0 with wine 8), not by the signal.
    if (!(program_is_for_windows() && GetParam().signal == SIGINT)) {
        EXPECT_EQ(run.signal, GetParam().signal) << "exit code " << run.exit_code;
    }
    std::vector<std::string> names = list_directory(out);
    const std::size_t temporary =
        std::erase_if(names, [](const std::string& name) { return name.ends_with(".TMP"); });
    EXPECT_LE(temporary, program_is_for_windows() ? 1U : 0U);
    const std::vector<std::string> pops = contents_of_pop_files(out, names);
    ASSERT_GE(pops.size(), 3U);
    ASSERT_LT(pops.size(), messages.size()) << "the run ended before the signal";
    for (std::size_t i = 0; i < pops.size(); ++i) {
        EXPECT_EQ(pops[i], messages[i]) << "POP file " << i;
    }
    if (GetParam().in_a_big_message) {
        EXPECT_EQ(pops.size(), 3U) << "the signal came after the big message";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    testing::Values(InterruptCase{"SIGINT", SIGINT, false},
                    InterruptCase{"SIGTERM", SIGTERM, false},
                    InterruptCase{"SIGKILL", SIGKILL, false},
                    InterruptCase{"SIGINTInABigMessage", SIGINT, true},
                    InterruptCase{"SIGKILLInABigMessage", SIGKILL, true}),
    case_name<InterruptCase>);

// Started without standard input, output or error, as some schedulers
// start programs (the folder and POP files would take their descriptors), or with standard error a pipe that nobody reads any longer
// (`folder2pop Inbox out 2>&1 | head -c 57`): the run goes on to the end,
// and no POP file gets a dot.
struct StreamCase {
    const char* name;
    bool input_closed;
    Stream output;
    Stream error;
};

class StandardStreams : public EndToEnd, public testing::WithParamInterface<StreamCase> {};

TEST_P(StandardStreams, NeitherStopNorChangeTheRun)
{
    if (program_is_for_windows() && GetParam().output == Stream::CLOSED &&
        GetParam().error == Stream::CLOSED) {
        GTEST_SKIP() << "wine itself takes the descriptors of closed standard streams and "
                        "ends the program before it starts; Windows gives it no handles";
    }
    const std::vector<std::string> messages = {"one\n", "two\n", "three\n"};
    RunOptions streams;
    streams.input_closed = GetParam().input_closed;
    streams.output = GetParam().output;
    streams.error = GetParam().error;
    const ProgramRun run = convert(folder_of(messages), streams);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(contents_in_order(out), messages);
    EXPECT_EQ(read_file(inbox), folder_of(messages));
}

INSTANTIATE_TEST_SUITE_P(
    Closed, StandardStreams,
    testing::Values(
        StreamCase{"AllThree", true, Stream::CLOSED, Stream::CLOSED},
        StreamCase{"OutputAndError", false, Stream::CLOSED, Stream::CLOSED},
        StreamCase{"ErrorOnly", false, Stream::CAPTURED, Stream::CLOSED},
        StreamCase{"ErrorAPipeNobodyReads", false, Stream::CAPTURED, Stream::CLOSED_PIPE},
        StreamCase{"OutputClosedAndErrorAPipe", false, Stream::CLOSED, Stream::CLOSED_PIPE}),
    case_name<StreamCase>);

// The mail client compacts the folder while it is converted: the folder ends
// before the size it had when the run opened it. That is a failed read, not
// the end of the folder: the message being read is removed.
TEST_F(EndToEnd, FolderCutShortDuringTheRunIsAReadFailure)
{
    std::vector<std::string> messages;
    for (int i = 0; i < 20; ++i) {
        messages.push_back(std::string(20000, static_cast<char>('a' + i)) + "\n");
    }
    StartedProgram started = start_converting(folder_of(messages));
    wait_for_pop_files(out, 2);
    std::filesystem::resize_file(inbox, 100000);
    const ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 6);
    const std::vector<std::string> pops = contents_in_order(out);
    ASSERT_GE(pops.size(), 2U);
    for (std::size_t i = 0; i < pops.size(); ++i) {
        EXPECT_EQ(pops[i], messages[i]) << "POP file " << i;
    }
    EXPECT_LT(pops.size(), 100000U / 20000U);
    EXPECT_EQ(run.err, BANNER + std::string(pops.size() + 1, '.') +
                           message("source file could not be read", inbox,
                                   "The file became shorter while it was read."));
}

// The directory renamed and a link put in its place during the run: every
// POP file still lands in the directory the run began in.
TEST_F(EndToEnd, DirectoryReplacedDuringTheRunKeepsEveryFile)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "on Windows the run holds its directory against renaming; under "
                        "wine a Linux program may rename it all the same";
    }
    const std::vector<std::string> messages = small_messages();
    StartedProgram started = start_converting(folder_of({messages.begin(), messages.begin() + 8}));
    wait_for_pop_files(out, 2);
    std::filesystem::rename(out, dir / "moved");
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", out);
    const ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(contents_in_order(dir / "moved"),
              (std::vector<std::string>{messages.begin(), messages.begin() + 8}));
    EXPECT_TRUE(list_directory(dir / "elsewhere").empty());
}

// Unmounts what a test mounted at path when the test ends, however it ends.
struct Unmount {
    std::string path;
    ~Unmount() { EXPECT_EQ(std::system(("umount " + path).c_str()), 0); }
};

// A real full disk, a small tmpfs: the message that does not fit fails the
// run; the POP files before it are whole and nothing else is left.
TEST_F(EndToEnd, FullDiskStopsTheRunAndLeavesOnlyWholeFiles)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    std::filesystem::create_directory(dir / "small");
    ASSERT_EQ(std::system(("mount -t tmpfs -o size=1m tmpfs " + (dir / "small")).c_str()), 0);
    const Unmount unmount{dir / "small"};
    const std::string big(3 << 20, 'b');
    const ProgramRun run =
        convert_into(dir / "small", folder_of({"one\n", big + "\n", "three\n"}));
    EXPECT_EQ(run.exit_code, 5);
    expect_message_with_pop_path(run.err, "..", "destination file could not be written",
                                 dir / "small", reason(ENOSPC, WINE_DISK_FULL));
    EXPECT_EQ(contents_in_order(dir / "small"), std::vector<std::string>{"one\n"});
}

TEST_F(EndToEnd, TwoRunsIntoOneDirectoryKeepEveryMessage)
{
    std::filesystem::create_directory(out);
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int i = 0; i < 15; ++i) {
        first.push_back("first folder, message " + std::to_string(i) + "\n");
        second.push_back("second folder, message " + std::to_string(i) + "\n");
    }
    write_file(dir / "first", folder_of(first));
    write_file(dir / "second", folder_of(second));
    // Both ask the clock for the same names; each passes over those taken.
    StartedProgram first_started = start_program({dir / "first", out});
    StartedProgram second_started = start_program({dir / "second", out});
    for (StartedProgram* started : {&first_started, &second_started}) {
        const ProgramRun run = finish_program(*started);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, BANNER + std::string(15, '.'));
    }
    std::vector<std::string> from_first;
    std::vector<std::string> from_second;
    for (const std::string& pop : contents_in_order(out)) {
        (pop.starts_with("first") ? from_first : from_second).push_back(pop);
    }
    EXPECT_EQ(from_first, first);
    EXPECT_EQ(from_second, second);
}

// Where the system lacks a call that names a file safely, the next is taken,
// down to a ".TMP" file renamed after a look at the name. Every way, the
// messages arrive whole, no file under a name that was taken is replaced, and
// no ".TMP" file is left.
struct LackingCase {
    const char* name;
    const char* lacking;
};

class LackingFileSystem : public EndToEnd, public testing::WithParamInterface<LackingCase> {};

// The program with tests/support/lacking_calls.cpp preloaded, lacking the
// calls named, with the settings given.
RunOptions lacking_calls(const std::string& lacking, std::vector<std::string> settings = {})
{
    RunOptions options;
    options.environment = {"LD_PRELOAD=" LACKING_CALLS_LIBRARY, "FOLDER2POP_LACKING=" + lacking,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

TEST_P(LackingFileSystem, StillNamesEveryFileWithoutReplacing)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the calls are preloaded into the C library, which a Windows "
                        "program does not call";
    }
    std::filesystem::create_directory(out);
    // Every name of the next second is taken, so the first message meets
    // them all, at creation or at naming.
    const std::vector<std::string> planted = names_from(milliseconds_now() - 100, 11);
    for (const std::string& name : planted) {
        write_file(out + "/" + name, "earlier " + name);
    }
    const ProgramRun run =
        convert(folder_of({"one\n", "two\n", "three\n"}), lacking_calls(GetParam().lacking));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "...");
    std::vector<std::string> made;
    for (const std::string& name : pop_files_in_order(out)) {
        const std::string bytes = read_file(out + "/" + name);
        if (std::find(planted.begin(), planted.end(), name) != planted.end()) {
            EXPECT_EQ(bytes, "earlier " + name);
        } else {
            made.push_back(bytes);
        }
    }
    EXPECT_EQ(made, (std::vector<std::string>{"one\n", "two\n", "three\n"}));
    EXPECT_EQ(list_directory(out).size(), planted.size() + 3);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LackingFileSystem,
    testing::Values(LackingCase{"NothingLacking", ""},
                    LackingCase{"NoUnnamedFiles", "tmpfile"},
                    LackingCase{"NoRenameThatRefusesToReplace", "tmpfile noreplace"},
                    LackingCase{"NoHardLinksEither", "tmpfile noreplace link"}),
    case_name<LackingCase>);

// A real FAT file system, as on a USB stick, mounted through FUSE: it lacks
// unnamed files, hard links and the rename that refuses to replace.
bool can_mount_fat()
{
    return geteuid() == 0 && std::filesystem::exists("/dev/fuse") &&
           std::system("command -v fusefat mkfs.fat >/dev/null") == 0;
}

// Makes a 2 MiB FAT image beside mount_point and mounts it there.
void mount_fat(const std::string& mount_point)
{
    std::filesystem::create_directory(mount_point);
    const std::string image = mount_point + ".img";
    ASSERT_EQ(std::system(("mkfs.fat -C " + image + " 2048 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("fusefat -o rw+ " + image + " " + mount_point + " >/dev/null")
                              .c_str()),
              0);
}

constexpr char NO_FAT[] = "needs root, /dev/fuse, fusefat and mkfs.fat (dosfstools)";

TEST_F(EndToEnd, ConvertsOntoAFatFileSystem)
{
    if (!can_mount_fat()) {
        GTEST_SKIP() << NO_FAT;
    }
    ASSERT_NO_FATAL_FAILURE(mount_fat(dir / "stick"));
    const Unmount unmount{dir / "stick"};
    const std::vector<std::string> messages = {"one\n", std::string(100000, 'b') + "\n",
                                               "three\n"};
    const ProgramRun run = convert_into(dir / "stick", folder_of(messages));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, BANNER + "...");
    EXPECT_EQ(contents_in_order(dir / "stick"), messages);
}

// Several folders converted into one directory of a USB stick at once: the
// runs meet each other's names all the time, and every message of every run
// arrives exactly once, with nothing else left.
TEST_F(EndToEnd, RunsSideBySideOnAFatFileSystemKeepEveryMessage)
{
    if (!can_mount_fat()) {
        GTEST_SKIP() << NO_FAT;
    }
    ASSERT_NO_FATAL_FAILURE(mount_fat(dir / "stick"));
    const Unmount unmount{dir / "stick"};
    constexpr int RUNS = 8;
    constexpr int MESSAGES = 10;
    std::vector<std::string> expected;
    std::vector<StartedProgram> runs;
    for (int run = 0; run < RUNS; ++run) {
        std::vector<std::string> messages;
        for (int i = 0; i < MESSAGES; ++i) {
            messages.push_back("run " + std::to_string(run) + ", message " +
                               std::to_string(i) + "\n");
        }
        expected.insert(expected.end(), messages.begin(), messages.end());
        const std::string folder = dir / ("folder" + std::to_string(run));
        write_file(folder, folder_of(messages));
        runs.push_back(start_program({folder, dir / "stick"}));
    }
    for (StartedProgram& started : runs) {
        const ProgramRun run = finish_program(started);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, BANNER + std::string(MESSAGES, '.'));
    }
    std::vector<std::string> found = contents_in_order(dir / "stick");
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(list_directory(dir / "stick").size(), expected.size());
}

// Where a run can only look at a name before it renames onto it, it does so
// only while it holds the name's ".TMP", so another run cannot name a file
// there in between. Both runs' clocks start at the same moment, whose first
// five names are taken: each run meets them at naming and moves on. The
// first is held between its look and its rename onto the sixth name while
// the second reaches that name: the second must pass over it, not name its
// file there for the first to replace.
struct MeetingCase {
    const char* name;
    bool on_fat;
};

class RunsMeetAtAName : public EndToEnd, public testing::WithParamInterface<MeetingCase> {};

TEST_P(RunsMeetAtAName, TheSecondPassesOverTheNameTheFirstIsAboutToTake)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the pause is preloaded into the C library, which a Windows "
                        "program does not call";
    }
    std::string target = out;
    std::unique_ptr<Unmount> unmount;
    if (GetParam().on_fat) {
        if (!can_mount_fat()) {
            GTEST_SKIP() << NO_FAT;
        }
        target = dir / "stick";
        ASSERT_NO_FATAL_FAILURE(mount_fat(target));
        unmount.reset(new Unmount{target});
    } else {
        std::filesystem::create_directory(target);
    }
    tm start_time{};
    start_time.tm_year = 2031 - 1900;
    start_time.tm_mon = 4;
    start_time.tm_mday = 20;
    start_time.tm_hour = 10;
    start_time.tm_isdst = -1;
    const time_t start = mktime(&start_time);
    const std::vector<std::string> names = names_from(start * 1000LL, 7);
    for (std::size_t i = 0; i < 5; ++i) {
        write_file(target + "/" + names[i], "earlier " + names[i]);
    }
    const std::string lacking = GetParam().on_fat ? "" : "tmpfile noreplace link";
    const std::string clock = "FOLDER2POP_CLOCK_START=" + std::to_string(start);
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    const RunOptions options = lacking_calls(lacking, {clock});
    const RunOptions held =
        lacking_calls(lacking, {clock, "FOLDER2POP_PAUSE_DIRECTORY=" + pause});
    write_file(dir / "first", "From - 1\nthe first run's message\n");
    write_file(dir / "second", "From - 2\nthe second run's message\n");

    StartedProgram first = start_program({dir / "first", target}, held);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(pause + "/paused") &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool paused = std::filesystem::exists(pause + "/paused");
    ProgramRun second;
    if (paused) {
        EXPECT_EQ(read_file(pause + "/paused"), names[5]);
        second = run_program({dir / "second", target}, options);
    }
    write_file(pause + "/go", "");
    const ProgramRun first_run = finish_program(first);
    ASSERT_TRUE(paused) << "the first run never renamed onto a POP file name: "
                        << first_run.err;

    EXPECT_EQ(first_run.exit_code, 0);
    EXPECT_EQ(first_run.err, BANNER + ".");
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, BANNER + ".");
    EXPECT_EQ(read_file(target + "/" + names[5]), "the first run's message\n");
    EXPECT_EQ(read_file(target + "/" + names[6]), "the second run's message\n");
    EXPECT_EQ(list_directory(target).size(), names.size());
}

INSTANTIATE_TEST_SUITE_P(Places, RunsMeetAtAName,
                         testing::Values(MeetingCase{"WithoutTheSafeCalls", false},
                                         MeetingCase{"OnAFatFileSystem", true}),
                         case_name<MeetingCase>);

// A file named by a hard link still has its ".TMP" link, which must go. Where
// it cannot (an append-only directory, say), the POP file stands whole and
// the run fails, naming the ".TMP" file to delete.
TEST_F(EndToEnd, TemporaryLinkThatCannotBeRemovedFailsTheRunAndIsShown)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the calls are preloaded into the C library, which a Windows "
                        "program does not call";
    }
    const ProgramRun run =
        convert(folder_of({"one\n", "two\n"}), lacking_calls("tmpfile noreplace removal"));
    EXPECT_EQ(run.exit_code, 5);
    const std::vector<std::string> left = list_directory(out);
    ASSERT_EQ(left.size(), 2U);
    const std::string pop_file = left[0];
    const std::string temporary = pop_file.substr(0, POP_NAME_STEM_LENGTH) + ".TMP";
    EXPECT_TRUE(is_pop_file_name(pop_file)) << pop_file;
    EXPECT_EQ(left[1], temporary);
    EXPECT_EQ(run.err, BANNER + ".." +
                           message("destination file could not be written",
                                   out + "/" + temporary, std::strerror(EPERM)));
    EXPECT_EQ(read_file(out + "/" + pop_file), "one\n");
}

}  // namespace
