// Paths end to end: blanks and wildcards in the arguments, a directory
// given with a slash at its end, and a directory moved away during the run.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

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
