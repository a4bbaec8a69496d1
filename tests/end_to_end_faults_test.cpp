// Failures end to end, each with its exit code and message: a folder that
// cannot be opened or read to its end, and POP files that cannot be made or
// written (a full disk, the file-size limit). Every POP file left is whole.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "folder_input/folder_line_reader.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// The reasons the Windows program shows under wine, which maps the kernel's
// errors to Windows ones: ENOSPC to a full disk, EFBIG (a file-size limit) to
// a general failure, and EIO on a read to a device not ready.
constexpr char WINE_DISK_FULL[] = "Disk full.";
constexpr char WINE_FILE_TOO_LARGE[] = "General failure.";
constexpr char WINE_READ_FAULT[] = "Not ready.";

// The system's reason for a failure as the program under test words it: the
// C library's for the POSIX program, Windows' English text, as wine gives it,
// for the Windows one.
std::string reason(int posix_error, const char* windows_words)
{
    return program_is_for_windows() ? windows_words : std::strerror(posix_error);
}

TEST_F(EndToEnd, SourceThatCannotBeOpened)
{
    const std::string too_long(300, 'd');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "missing", dir.path()},
        {"", dir.path()},
        {dir.path(), dir.path()},       // a directory is no folder
        {dir / "missing", too_long},    // the folder is looked at first
        {dir / too_long, dir.path()}};  // a message longer than a console write
    for (const auto& [folder, directory] : cases) {
        const ProgramRun run = run_program({folder, directory});
        EXPECT_EQ(run.exit_code, 2) << folder;
        EXPECT_EQ(run.err, BANNER + error_message("source file could not be opened", folder));
    }
    EXPECT_TRUE(list_directory(dir.path()).empty());
}

// Destinations where no POP file can be made. The read-only ones are tried as
// "nobody" when we are root, for whom no mode bit forbids anything: the
// program must reach the folder, and meet the read-only bits of the directory.
struct DestinationCase {
    const char* name;
    const char* destination;  // in the test's directory
    bool unprivileged;
};

class UnusableDestination : public EndToEnd, public testing::WithParamInterface<DestinationCase> {};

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
    expect_message_with_pop_path(run.err, GetParam().dots, "destination file could not be written",
                                 out, reason(EFBIG, WINE_FILE_TOO_LARGE));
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
        FileSizeLimitCase{"WhenTheNextMessageStarts",
                          10000,
                          "From - a\none\nFrom - b\n" + OVER_10000 + "\nFrom - c\nthree\n",
                          "...",
                          {"one\n"}},
        FileSizeLimitCase{"WhenTheRunEnds",
                          10000,
                          "From - a\none\nFrom - b\n" + OVER_10000 + "\n",
                          "..",
                          {"one\n"}},
        FileSizeLimitCase{"WhileABigMessageIsCopied",
                          100000,
                          "From - a\none\nFrom - b\n" + LONG_LINES + "From - c\nthree\n",
                          "..",
                          {"one\n"}},
        FileSizeLimitCase{"AfterAnEmptyMessage",
                          1000,
                          "From - a\nFrom - b\n" + OVER_10000 + "\nFrom - c\nthree\n",
                          "...",
                          {""}}),
    case_name<FileSizeLimitCase>);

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
    const ProgramRun run = convert_into(dir / "small", folder_of({"one\n", big + "\n", "three\n"}));
    EXPECT_EQ(run.exit_code, 5);
    expect_message_with_pop_path(run.err, "..", "destination file could not be written",
                                 dir / "small", reason(ENOSPC, WINE_DISK_FULL));
    EXPECT_EQ(contents_in_order(dir / "small"), std::vector<std::string>{"one\n"});
}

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
    EXPECT_EQ(
        run.err,
        BANNER + ".." + error_message("source file could not be read", inbox, std::strerror(EIO)));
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
    EXPECT_EQ(run.err, BANNER + error_message("source file could not be read", "/proc/self/mem",
                                              reason(EIO, WINE_READ_FAULT)));
    EXPECT_TRUE(list_directory(dir.path()).empty());
}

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
                           error_message("source file could not be read", inbox,
                                         "The file became shorter while it was read."));
}

}  // namespace
