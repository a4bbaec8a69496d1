// Failures end to end, each with its exit code, its message and the system's
// reason: a folder that cannot be opened or read to its end, POP files that
// cannot be made or written (a full disk, no inodes, the file-size limit), and
// a directory that cannot be flushed. Every POP file left is whole.
#include <algorithm>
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
// a general failure, EIO on a read to a device not ready, and a missing file,
// a missing directory, a refused one and a directory where a file should be
// to the Windows errors of each.
constexpr char WINE_DISK_FULL[] = "Disk full.";
constexpr char WINE_FILE_TOO_LARGE[] = "General failure.";
constexpr char WINE_READ_FAULT[] = "Not ready.";
constexpr char WINE_FILE_NOT_FOUND[] = "File not found.";
constexpr char WINE_PATH_NOT_FOUND[] = "Path not found.";
constexpr char WINE_ACCESS_DENIED[] = "Access denied.";
constexpr char WINE_NOT_A_DIRECTORY[] = "Directory name invalid.";
constexpr char WINE_NAME_TOO_LONG[] = "File name is too long.";

// The folder cannot be opened: the message shows it as given, and the
// system's reason tells a missing folder from a refused one.
TEST_F(EndToEnd, SourceThatCannotBeOpened)
{
    struct SourceCase {
        std::string folder;
        std::string directory;
        std::string reason;
    };
    const std::string too_long(300, 'd');
    write_file(dir / "secret", "From - a\nx\n");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "secret").c_str(), 0200), 0);
    const std::vector<SourceCase> cases = {
        {dir / "missing", dir.path(), system_reason(ENOENT, WINE_FILE_NOT_FOUND)},
        {"", dir.path(), system_reason(ENOENT, WINE_PATH_NOT_FOUND)},
        // A directory is no folder.
        {dir.path(), dir.path(), system_reason(EISDIR, WINE_ACCESS_DENIED)},
        // The folder is looked at first.
        {dir / "missing", too_long, system_reason(ENOENT, WINE_FILE_NOT_FOUND)},
        // A message longer than a console write.
        {dir / too_long, dir.path(), system_reason(ENAMETOOLONG, WINE_NAME_TOO_LONG)}};
    for (const auto& [folder, directory, why] : cases) {
        const ProgramRun run = run_program({folder, directory});
        EXPECT_EQ(run.exit_code, 2) << folder;
        EXPECT_EQ(run.err, BANNER + error_message("source file could not be opened", folder, why));
    }
    if (can_run_unprivileged()) {
        RunOptions unprivileged;
        unprivileged.unprivileged = true;
        const ProgramRun run = run_program({dir / "secret", dir.path()}, unprivileged);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, BANNER + error_message("source file could not be opened", dir / "secret",
                                                  std::strerror(EACCES)));
    }
    EXPECT_EQ(list_directory(dir.path()), std::vector<std::string>{"secret"});
}

// Destinations where no POP file can be made. The read-only ones are tried as
// "nobody" when we are root, for whom no mode bit forbids anything: the
// program must reach the folder, and meet the read-only bits of the directory.
struct DestinationCase {
    const char* name;
    const char* destination;  // in the test's directory
    bool unprivileged;
    int error;
    const char* windows_words;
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
    expect_message_with_pop_path(run.err, ".", "destination file could not be created", destination,
                                 system_reason(GetParam().error, GetParam().windows_words));
    EXPECT_EQ(list_directory(dir.path()),
              (std::vector<std::string>{"Inbox", "a-file", "read-only", "write-only"}));
    EXPECT_TRUE(list_directory(dir / "read-only").empty());
    EXPECT_TRUE(list_directory(dir / "write-only").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, UnusableDestination,
    testing::Values(
        DestinationCase{"Missing", "missing", false, ENOENT, WINE_FILE_NOT_FOUND},
        DestinationCase{"MissingEndingInASlash", "missing/", false, ENOENT, WINE_FILE_NOT_FOUND},
        DestinationCase{"AFile", "a-file", false, ENOTDIR, WINE_NOT_A_DIRECTORY},
        DestinationCase{"ReadOnly", "read-only", true, EACCES, WINE_ACCESS_DENIED},
        DestinationCase{"ReadOnlyEndingInASlash", "read-only/", true, EACCES, WINE_ACCESS_DENIED},
        // The run opens its directory to flush it to the disk.
        DestinationCase{"WriteOnly", "write-only", true, EACCES, WINE_ACCESS_DENIED}),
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
                                 out, system_reason(EFBIG, WINE_FILE_TOO_LARGE));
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
    std::string why;
    if (!mount_tmpfs(dir / "small", "size=1m", why)) {
        GTEST_SKIP() << why;
    }
    const Unmount unmount{dir / "small"};
    const std::string big(3 << 20, 'b');
    const ProgramRun run = convert_into(dir / "small", folder_of({"one\n", big + "\n", "three\n"}));
    EXPECT_EQ(run.exit_code, 5);
    expect_message_with_pop_path(run.err, "..", "destination file could not be written",
                                 dir / "small", system_reason(ENOSPC, WINE_DISK_FULL));
    EXPECT_EQ(contents_in_order(dir / "small"), std::vector<std::string>{"one\n"});
}

// A file system out of inodes, a tmpfs of one: no file can be made in it,
// though it has room for bytes. The reason tells it from a refused directory.
TEST_F(EndToEnd, NoInodesLeftIsToldByItsReason)
{
    std::string why;
    if (!mount_tmpfs(dir / "small", "size=1m,nr_inodes=1", why)) {
        GTEST_SKIP() << why;
    }
    const Unmount unmount{dir / "small"};
    const ProgramRun run = convert_into(dir / "small", folder_of({"one\n"}));
    EXPECT_EQ(run.exit_code, 4);
    expect_message_with_pop_path(run.err, ".", "destination file could not be created",
                                 dir / "small", system_reason(ENOSPC, WINE_DISK_FULL));
    EXPECT_TRUE(list_directory(dir / "small").empty());
}

// Some systems cannot flush a directory, and answer so: then every file was
// flushed and the names are as safe as that system makes them, and the run
// succeeds. Any other answer fails the run, naming the directory, though
// every POP file stands whole.
struct DirectoryFlushCase {
    const char* name;
    const char* answer;
    int exit_code;
};

class DirectoryFlush : public EndToEnd, public testing::WithParamInterface<DirectoryFlushCase> {};

TEST_P(DirectoryFlush, FailsTheRunUnlessTheSystemCannotFlushDirectories)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the answer is preloaded into the C library, which a Windows "
                        "program does not call; Windows has no flush of a directory";
    }
    const ProgramRun run = convert(
        folder_of({"one\n", "two\n"}),
        lacking_calls("", {std::string("FOLDER2POP_DIRECTORY_FLUSH_ERROR=") + GetParam().answer}));
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    EXPECT_EQ(run.err, GetParam().exit_code == 0
                           ? BANNER + ".."
                           : BANNER + ".." +
                                 error_message("destination file could not be written", out,
                                               std::strerror(EIO)));
    EXPECT_EQ(contents_in_order(out), (std::vector<std::string>{"one\n", "two\n"}));
}

INSTANTIATE_TEST_SUITE_P(Answers, DirectoryFlush,
                         testing::Values(DirectoryFlushCase{"NotForDirectories", "EINVAL", 0},
                                         DirectoryFlushCase{"NotSupported", "ENOTSUP", 0},
                                         DirectoryFlushCase{"InputOutputError", "EIO", 5}),
                         case_name<DirectoryFlushCase>);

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
                                              system_reason(EIO, WINE_READ_FAULT)));
    EXPECT_TRUE(list_directory(dir.path()).empty());
}

// The mail client compacts the folder while it is converted: the folder ends
// before the size it had when the run opened it. That is a failed read, not
// the end of the folder: the message being read is removed. Where it cannot
// be (its ".TMP" file, in a directory where files may be added but not
// removed), the run still fails for the folder, and names the file it left.
struct CutShortCase {
    const char* name;
    bool removal_refused;
};

class FolderCutShort : public EndToEnd, public testing::WithParamInterface<CutShortCase> {};

TEST_P(FolderCutShort, IsAReadFailure)
{
    if (GetParam().removal_refused && program_is_for_windows()) {
        GTEST_SKIP() << "the refusal is preloaded into the C library, which a Windows "
                        "program does not call";
    }
    std::vector<std::string> messages;
    for (int i = 0; i < 20; ++i) {
        messages.push_back(std::string(20000, static_cast<char>('a' + i)) + "\n");
    }
    // Without a hard link every message is named by a rename, which removes
    // no name: only the file of the message cut short has to go.
    StartedProgram started = start_converting(
        folder_of(messages),
        GetParam().removal_refused ? lacking_calls("tmpfile link removal") : RunOptions{});
    wait_for_pop_files(out, 2);
    std::filesystem::resize_file(inbox, 100000);
    const ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 6);
    std::vector<std::string> names = list_directory(out);
    const auto temporary = std::partition(names.begin(), names.end(), is_pop_file_name);
    std::vector<std::string> left;
    for (auto name = temporary; name != names.end(); ++name) {
        left.push_back(out + "/" + *name);
    }
    names.erase(temporary, names.end());
    const std::vector<std::string> pops = contents_of_pop_files(out, names);
    ASSERT_GE(pops.size(), 2U);
    for (std::size_t i = 0; i < pops.size(); ++i) {
        EXPECT_EQ(pops[i], messages[i]) << "POP file " << i;
    }
    EXPECT_LT(pops.size(), 100000U / 20000U);
    ASSERT_EQ(left.size(), GetParam().removal_refused ? 1U : 0U);
    for (const std::string& path : left) {
        EXPECT_TRUE(messages[pops.size()].starts_with(read_file(path)))
            << "the .TMP file holds part of the message being written";
    }
    EXPECT_EQ(run.err, BANNER + std::string(pops.size() + 1, '.') +
                           error_message("source file could not be read", inbox,
                                         "The file became shorter while it was read.", left));
}

INSTANTIATE_TEST_SUITE_P(Removals, FolderCutShort,
                         testing::Values(CutShortCase{"FileRemoved", false},
                                         CutShortCase{"RemovalRefused", true}),
                         case_name<CutShortCase>);

}  // namespace
