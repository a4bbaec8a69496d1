// The command line and the console, end to end: what the program takes as
// its arguments, and what it shows whatever its standard streams are.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// Not exactly two arguments, or an empty directory argument (an unset
// variable in a script), name no folder and directory: the usage text, and
// nothing is touched. The arguments are given in the test's directory, which
// holds a folder.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    bool empty_argument_vector = false;
};

class WrongArguments : public EndToEnd, public testing::WithParamInterface<UsageCase> {};

TEST_P(WrongArguments, ShowTheUsageAndTouchNothing)
{
    if (GetParam().empty_argument_vector && program_is_for_windows()) {
        GTEST_SKIP() << "a Windows program's arguments come from its command line, which "
                        "always names the program: it cannot be started with none at all";
    }
    if (GetParam().empty_argument_vector && program_runs_under_emulator()) {
        GTEST_SKIP() << "the emulator starts the program with at least its own name as an "
                        "argument";
    }
    write_file(inbox, "From - a\nx\n");
    RunOptions in_dir;
    in_dir.working_directory = dir.path();
    in_dir.empty_argument_vector = GetParam().empty_argument_vector;
    const ProgramRun run = run_program(GetParam().arguments, in_dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, BANNER + console_text(usage_text(program_file_name())));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(list_directory(dir.path()), std::vector<std::string>{"Inbox"});
}

INSTANTIATE_TEST_SUITE_P(Arguments, WrongArguments,
                         testing::Values(UsageCase{"None", {}}, UsageCase{"FolderAlone", {"Inbox"}},
                                         UsageCase{"OneTooMany", {"Inbox", ".", "extra"}},
                                         UsageCase{"EmptyDirectory", {"Inbox", ""}},
                                         UsageCase{"NotEvenTheProgramName", {}, true}),
                         case_name<UsageCase>);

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
        for (std::size_t at = err.find('\n'); at != std::string::npos;
             at = err.find('\n', at + 1)) {
            EXPECT_EQ(program_is_for_windows(), at > 0 && err[at - 1] == '\r') << at;
        }
    }
}

// Started without standard input, output or error, as some schedulers
// start programs (the folder and POP files would take their descriptors), or with standard error a
// pipe that nobody reads any longer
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

// A closed standard stream is given /dev/null, or where that cannot be opened
// (a chroot without it, a policy that denies it) the root directory, which no
// write can reach: no file of the run ever takes descriptor 0, 1 or 2, so no
// dot goes into a POP file. Where neither can be opened the run shows why
// after the banner and ends with status 8, before it opens the folder.
struct ReplacementCase {
    const char* name;
    const char* refused;  // words of lacking_calls
    bool error_closed;    // else standard error is kept; input is always closed
    int exit_code;
};

class ClosedStreamReplacement : public EndToEnd,
                                public testing::WithParamInterface<ReplacementCase> {};

TEST_P(ClosedStreamReplacement, NoFileOfTheRunTakesAStandardDescriptor)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the refusals are preloaded into the C library, which a Windows "
                        "program does not call; Windows gives a file no standard handle";
    }
    if (program_runs_under_emulator()) {
        GTEST_SKIP() << "the emulator opens files of its own before the program starts, "
                        "and may hold the descriptors the program would find closed";
    }
    const std::vector<std::string> messages = {"one\n", "two\n", "three\n"};
    const std::string log = dir / "refused";
    RunOptions streams = lacking_calls(GetParam().refused, {"FOLDER2POP_REFUSED_LOG=" + log});
    streams.input_closed = true;
    streams.output = Stream::CLOSED;
    streams.error = GetParam().error_closed ? Stream::CLOSED : Stream::CAPTURED;
    const ProgramRun run = convert(folder_of(messages), streams);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    const std::string shown =
        GetParam().exit_code == 0
            ? BANNER + "..."
            : BANNER + error_message("replacement for a closed standard stream could not be opened",
                                     "/", std::strerror(EACCES));
    EXPECT_EQ(run.err, GetParam().error_closed ? "" : shown);
    EXPECT_EQ(contents_in_order(out),
              GetParam().exit_code == 0 ? messages : std::vector<std::string>{});
    EXPECT_EQ(list_directory(out).size(), GetParam().exit_code == 0 ? messages.size() : 0U);
    EXPECT_EQ(read_file(inbox), folder_of(messages));
    // The stand-ins were asked for and refused: the run went on without them,
    // not past them.
    EXPECT_NE(read_file(log).find("open /dev/null"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ClosedStreamReplacement,
    testing::Values(ReplacementCase{"NullDeviceAllClosed", "devnull", true, 0},
                    ReplacementCase{"NullDeviceErrorKept", "devnull", false, 0},
                    ReplacementCase{"NullDeviceAndRootAllClosed", "devnull root", true, 8},
                    ReplacementCase{"NullDeviceAndRootErrorKept", "devnull root", false, 8}),
    case_name<ReplacementCase>);

// With no replacement to be had, the folder is not even looked at: a missing
// one gives status 8 too, not 2.
TEST_F(EndToEnd, WithoutAReplacementForAClosedStreamTheFolderIsNotOpened)
{
    if (program_is_for_windows() || program_runs_under_emulator()) {
        GTEST_SKIP() << "see ClosedStreamReplacement";
    }
    std::filesystem::create_directory(out);
    RunOptions streams = lacking_calls("devnull root");
    streams.input_closed = true;
    const ProgramRun run = run_program({dir / "missing", out}, streams);
    EXPECT_EQ(run.exit_code, 8);
    EXPECT_EQ(run.err,
              BANNER + error_message("replacement for a closed standard stream could not be opened",
                                     "/", std::strerror(EACCES)));
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(list_directory(out).empty());
}

}  // namespace
