// Paths end to end: blanks and wildcards in the arguments, a directory
// given with a slash at its end, a Windows drive given alone, and a directory
// moved away during the run.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// What a wine prefix of a test's own copies from the one the tests run in:
// its registry, and the stamp that tells wine the prefix needs no setting up.
// It links to that prefix's C: drive, too.
constexpr const char* COPIED_FROM_PREFIX[] = {"system.reg", "user.reg", "userdef.reg",
                                              ".update-timestamp"};

// The wine prefix the program under test runs in: WINEPREFIX, else wine's
// own default. Empty when the program is not run through wine or the prefix
// lacks what a prefix of a test's own takes from it.
std::string wine_prefix_in_use()
{
    const char* runner = std::getenv("FOLDER2POP_RUNNER");
    if (!program_is_for_windows() || runner == nullptr ||
        std::string(runner).find("wine") == std::string::npos) {
        return "";
    }
    const char* set = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    const std::string prefix = set != nullptr && *set != '\0' ? set
                               : home != nullptr              ? std::string(home) + "/.wine"
                                                              : "";
    for (const char* copied : COPIED_FROM_PREFIX) {
        if (!std::filesystem::exists(prefix + "/" + copied)) {
            return "";
        }
    }
    return std::filesystem::exists(prefix + "/drive_c") ? prefix : "";
}

// A unix path as a Windows program under wine reaches it: through Z:, the
// unix root.
std::string through_drive_z(std::string path)
{
    for (char& byte : path) {
        byte = byte == '/' ? '\\' : byte;
    }
    return "Z:" + path;
}

// A wine prefix in the test's own directory, so that the test gives a drive
// letter a directory of its own without touching the prefix the tests run
// in: what it copies from that prefix, that prefix's C: drive, Z: for the
// unix root as in every prefix, and Q: for the directory given. Its wine
// server, started by the first program run in it, ends with it.
struct OwnWinePrefix {
    OwnWinePrefix(const std::string& borrowed, const std::string& own, const std::string& drive_q)
        : path(own)
    {
        std::filesystem::create_directories(own + "/dosdevices");
        for (const char* copied : COPIED_FROM_PREFIX) {
            std::filesystem::copy_file(borrowed + "/" + copied, own + "/" + copied);
        }
        std::filesystem::create_directory_symlink(borrowed + "/drive_c", own + "/dosdevices/c:");
        std::filesystem::create_directory_symlink("/", own + "/dosdevices/z:");
        std::filesystem::create_directory_symlink(drive_q, own + "/dosdevices/q:");
    }
    ~OwnWinePrefix()
    {
        EXPECT_EQ(std::system(("WINEPREFIX='" + path + "' wineserver -k").c_str()), 0);
    }
    std::string path;
};

// The directory argument is taken as it is given: each POP file's path is it,
// "/" and the name, which shows in the path of a file that fails.
TEST_F(EndToEnd, DirectoryEndingInASlashGetsAnotherOne)
{
    std::filesystem::create_directory(out);
    const ProgramRun run = convert_into(out + "/", "From - a\nx\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(contents_in_order(out), std::vector<std::string>{"x\n"});

    // A message larger than the file-size limit: wine words that failure as
    // a general one.
    write_file(inbox, "From - b\n" + std::string(20000, 'y') + "\n");
    RunOptions limited;
    limited.file_size_limit = 10000;
    const ProgramRun failed = run_program({inbox, out + "/"}, limited);
    EXPECT_EQ(failed.exit_code, 5);
    expect_message_with_pop_path(failed.err, ".", "destination file could not be written",
                                 out + "/", system_reason(EFBIG, "General failure."));
    EXPECT_EQ(contents_in_order(out), std::vector<std::string>{"x\n"});
}

// Blanks stay inside an argument. On Windows the arguments travel as one
// command line, where quotes group them and are removed again.
TEST_F(EndToEnd, PathsWithBlanksAreOneArgumentEach)
{
    if (!program_is_for_windows()) {
        GTEST_SKIP() << "on POSIX the shell splits the command line: the program gets "
                        "each argument as it is, blanks and all, and has nothing to split";
    }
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
    // wine's own words for a name it will not take, with a tab in it.
    EXPECT_EQ(refused.err, BANNER + error_message("source file could not be opened", missing,
                                                  system_reason(ENOENT, "Invalid name.")));
}

// Run where "*" and "?" match two files each: expanded, either would make
// more than two arguments and show the usage text.
TEST_F(EndToEnd, WildcardsArePassedOnUnexpanded)
{
    if (!program_is_for_windows()) {
        GTEST_SKIP() << "on POSIX the shell expands wildcards before the program starts: "
                        "the program gets each argument as it is, and expands nothing";
    }
    write_file(dir / "a", "From - a\nx\n");
    write_file(dir / "b", "");
    RunOptions in_dir;
    in_dir.working_directory = dir.path();

    const ProgramRun source = run_program({"*", "?"}, in_dir);
    EXPECT_EQ(source.exit_code, 2);
    EXPECT_EQ(source.err, BANNER + error_message("source file could not be opened", "*",
                                                 system_reason(ENOENT, "Invalid name.")));

    const ProgramRun destination = run_program({"a", "?"}, in_dir);
    EXPECT_EQ(destination.exit_code, 4);
    expect_message_with_pop_path(destination.err, ".", "destination file could not be created", "?",
                                 system_reason(ENOENT, "Invalid name."));
    EXPECT_EQ(list_directory(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// A drive given alone ("Q:") names the drive's current directory, but the
// run's files go to Q:/NAME.POP, in the drive's root: the run holds that root.
// The batch file sets Q:'s current directory as Command Prompt keeps it for a
// drive it is not on, then removes that directory, so that a run that held it
// in place of the root would fail to open it.
TEST_F(EndToEnd, DriveGivenAloneHoldsTheRootItsFilesGoTo)
{
    const std::string borrowed = wine_prefix_in_use();
    if (borrowed.empty()) {
        GTEST_SKIP() << "drive letters are Windows': the test gives one a directory of its own "
                        "through wine";
    }
    const std::string drive = dir / "drive";
    std::filesystem::create_directories(drive + "/sub");
    write_file(inbox, "From - a\nx\n");
    const OwnWinePrefix prefix(borrowed, dir / "prefix", drive);
    write_file(dir / "run.cmd", "@cd Q:\\sub\r\n@rd Q:\\sub\r\n@\"" +
                                    through_drive_z(program_under_test()) + "\" \"" +
                                    through_drive_z(inbox) + "\" Q:\r\n");
    const std::string command = "cd '" + dir.path() + "' && WINEPREFIX='" + prefix.path +
                                "' WINEDEBUG=-all LC_ALL=C.UTF-8 " +
                                std::getenv("FOLDER2POP_RUNNER") + " cmd /c '" +
                                through_drive_z(dir / "run.cmd") + "' </dev/null >'" +
                                dir / "out.txt" + "' 2>'" + dir / "err.txt" + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dir / "err.txt"), BANNER + ".");
    EXPECT_EQ(read_file(dir / "out.txt"), "");
    EXPECT_EQ(contents_in_order(drive), std::vector<std::string>{"x\n"});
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

}  // namespace
