// Whole or absent, end to end: a POP file is never seen half written, whether
// the run is interrupted, the system lacks the calls that name a file safely,
// or the directory is on FAT; what a failed clean-up leaves is shown.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "naming/pop_file_name.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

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

// Where the system lacks a call that names a file safely, the next is taken,
// down to a ".TMP" file renamed after a look at the name. Every way, the
// messages arrive whole, no file under a name that was taken is replaced, and
// no ".TMP" file is left.
struct LackingCase {
    const char* name;
    const char* lacking;
    std::set<std::string> refused;  // the calls tried and refused on the way
};

class LackingFileSystem : public EndToEnd, public testing::WithParamInterface<LackingCase> {};

// The calls the preloaded library refused, each once, from the log it keeps.
std::set<std::string> refused_calls(const std::string& log)
{
    std::set<std::string> calls;
    if (std::filesystem::exists(log)) {
        std::istringstream lines(read_file(log));
        for (std::string call; std::getline(lines, call);) {
            calls.insert(call);
        }
    }
    return calls;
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
    const std::string log = dir / "refused";
    const ProgramRun run = convert(folder_of({"one\n", "two\n", "three\n"}),
                                   lacking_calls(GetParam().lacking,
                                                 {"FOLDER2POP_REFUSED_LOG=" + log}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "...");
    // Every call the case takes away was tried and refused: the run found its
    // way without them, not past them.
    EXPECT_EQ(refused_calls(log), GetParam().refused);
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
    testing::Values(
        LackingCase{"NothingLacking", "", {}},
        LackingCase{"NoUnnamedFiles", "tmpfile", {"openat O_TMPFILE"}},
        LackingCase{"NoRenameThatRefusesToReplace", "tmpfile noreplace",
                    {"openat O_TMPFILE", "renameat2 RENAME_NOREPLACE"}},
        LackingCase{"NoHardLinksEither", "tmpfile noreplace link",
                    {"openat O_TMPFILE", "renameat2 RENAME_NOREPLACE", "linkat"}}),
    case_name<LackingCase>);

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
                           error_message("destination file could not be written",
                                         out + "/" + temporary, std::strerror(EPERM)));
    EXPECT_EQ(read_file(out + "/" + pop_file), "one\n");
}

}  // namespace
