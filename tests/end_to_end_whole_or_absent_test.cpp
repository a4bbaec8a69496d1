// Whole or absent, end to end: a POP file is never seen half written, whether
// the run is interrupted, the system lacks the calls that name a file safely,
// or the directory is on FAT; what a failed clean-up leaves is shown.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/pop_file_writer.hpp"
#include "folder_input/folder_line_reader.hpp"
#include "naming/pop_file_name.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// The ".TMP" name of a POP file name.
std::string temporary_name_of(const std::string& name)
{
    return name.substr(0, POP_NAME_STEM_LENGTH) + TEMPORARY_NAME_EXTENSION;
}

// The writing end of a FIFO, opened once a run has the FIFO open for reading,
// and closed at the end of its scope: until then the run waits for more.
// Every wait for the run ends after a while, and SIGPIPE is ignored
// meanwhile: a run that stops reading, or is gone, fails a write instead of
// holding up or ending the tests.
class FifoWriter {
public:
    explicit FifoWriter(const std::string& path) : previous_sigpipe_(signal(SIGPIPE, SIG_IGN))
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               errno == ENXIO && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FifoWriter()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        signal(SIGPIPE, previous_sigpipe_);
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Whether every byte went into the FIFO, ten seconds at most after the
    // reader last took some.
    bool write_all(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
                continue;
            }
            pollfd room = {fd_, POLLOUT, 0};
            if (written == 0 || errno != EAGAIN || poll(&room, 1, 10000) != 1) {
                return false;
            }
        }
        return true;
    }

    // Whether the reader has taken every byte written, within ten seconds.
    bool drained()
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int unread = -1;
        while (ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0 &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return unread == 0;
    }

private:
    void (*previous_sigpipe_)(int);
    int fd_ = -1;
};

// A run ended by a signal dies at once, as the platform's default has it,
// between two messages or inside one: every POP file it leaves is whole. On
// Linux the message being written has no name at all, so nothing else is
// left; where it has a ".TMP" name, that file may be left.
struct InterruptCase {
    const char* name;
    int signal;
    bool inside_a_message;
};

class Interrupted : public EndToEnd, public testing::WithParamInterface<InterruptCase> {};

TEST_P(Interrupted, LeavesOnlyWholePopFiles)
{
    const std::vector<std::string> messages = small_messages();
    std::unique_ptr<FifoWriter> sender;
    StartedProgram started;
    if (GetParam().inside_a_message && program_is_for_windows()) {
        // wine reads a FIFO as an empty file. The Windows program gets a
        // fourth message of 200 MiB instead, written a mebibyte at a time,
        // which it cannot copy before the signal comes.
        write_file(inbox, folder_of({messages.begin(), messages.begin() + 3}) + "From - 3\n");
        std::ofstream folder(inbox, std::ios::binary | std::ios::app);
        const std::string mebibyte(1 << 20, 'B');
        for (int i = 0; i < 200; ++i) {
            folder << mebibyte;
        }
        folder << "\n" << folder_of({messages.begin() + 4, messages.end()});
        folder.close();
        std::filesystem::create_directory(out);
        started = start_program({inbox, out});
    } else if (GetParam().inside_a_message) {
        // The folder comes through a FIFO: the first three messages whole,
        // then more of the fourth than a POP file's write buffer holds, and
        // the rest never. The signal comes while the run waits for it.
        ASSERT_EQ(mkfifo(inbox.c_str(), 0600), 0);
        std::filesystem::create_directory(out);
        started = start_program({inbox, out});
        sender = std::make_unique<FifoWriter>(inbox);
        const std::string fourth_begun =
            "From - 3\n" + std::string(POP_WRITE_BUFFER_SIZE + FOLDER_BLOCK_SIZE, 'B');
        EXPECT_TRUE(
            sender->write_all(folder_of({messages.begin(), messages.begin() + 3}) + fourth_begun));
        EXPECT_TRUE(sender->drained()) << "the run took not all that was sent";
    } else {
        started = start_converting(folder_of(messages));
    }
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
    EXPECT_LE(temporary, program_writes_temporary_files() ? 1U : 0U);
    const std::vector<std::string> pops = contents_of_pop_files(out, names);
    ASSERT_GE(pops.size(), 3U);
    ASSERT_LT(pops.size(), messages.size()) << "the run ended before the signal";
    for (std::size_t i = 0; i < pops.size(); ++i) {
        EXPECT_EQ(pops[i], messages[i]) << "POP file " << i;
    }
    if (GetParam().inside_a_message) {
        EXPECT_EQ(pops.size(), 3U) << "a POP file holds the message begun";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(InterruptCase{"SIGINT", SIGINT, false},
                                         InterruptCase{"SIGTERM", SIGTERM, false},
                                         InterruptCase{"SIGKILL", SIGKILL, false},
                                         InterruptCase{"SIGINTInsideAMessage", SIGINT, true},
                                         InterruptCase{"SIGKILLInsideAMessage", SIGKILL, true}),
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
    const ProgramRun run =
        convert(folder_of({"one\n", "two\n", "three\n"}),
                lacking_calls(GetParam().lacking, {"FOLDER2POP_REFUSED_LOG=" + log}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "...");
    // Every call the case takes away was tried and refused: the run found its
    // way without them, not past them. A program built for plain POSIX never
    // tries the Linux calls, and so meets only the refused link.
    std::set<std::string> refused = GetParam().refused;
    if (PROGRAM_IS_POSIX_ONLY) {
        refused.erase("openat O_TMPFILE");
        refused.erase("renameat2 RENAME_NOREPLACE");
        refused.erase("linkat AT_EMPTY_PATH");
    }
    EXPECT_EQ(refused_calls(log), refused);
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
    testing::Values(LackingCase{"NothingLacking", "", {}},
                    // An unnamed file is then linked through /proc/self/fd.
                    LackingCase{"NoLinkByDescriptor", "emptypath", {"linkat AT_EMPTY_PATH"}},
                    LackingCase{"NoUnnamedFiles", "tmpfile", {"openat O_TMPFILE"}},
                    LackingCase{"NoRenameThatRefusesToReplace",
                                "tmpfile noreplace",
                                {"openat O_TMPFILE", "renameat2 RENAME_NOREPLACE"}},
                    LackingCase{"NoHardLinksEither",
                                "tmpfile noreplace link",
                                {"openat O_TMPFILE", "renameat2 RENAME_NOREPLACE", "linkat"}}),
    case_name<LackingCase>);

// An unnamed file is named by its descriptor, or else through /proc. Where
// no /proc is mounted (a chroot, some containers) it can still be named by
// its descriptor where the system allows that (from Linux 6.10 for a file
// the process opened itself, or with CAP_DAC_READ_SEARCH): the run probes for
// that once, and a run killed inside a message then leaves nothing but whole
// POP files, as README says of Linux. Where neither way works, every message
// goes through a ".TMP" name, which a run killed inside a message may leave,
// holding part of it.
struct NoProcCase {
    const char* name;
    const char* lacking;
    bool unnamed;                   // whether messages are written unnamed
    std::set<std::string> refused;  // the calls tried and refused on the way
};

class WithoutProc : public EndToEnd, public testing::WithParamInterface<NoProcCase> {
protected:
    void SetUp() override
    {
        if (program_is_for_windows()) {
            GTEST_SKIP() << "the calls are preloaded into the C library, which a Windows "
                            "program does not call";
        }
    }

    // Whether the program under test writes this case's messages unnamed.
    static bool writes_unnamed()
    {
        return GetParam().unnamed && !program_writes_temporary_files();
    }
};

TEST_P(WithoutProc, ConvertsEveryMessageAndLeavesNoTemporaryFile)
{
    const std::vector<std::string> messages = {"one\n", std::string(100000, 'b') + "\n", "three\n"};
    const std::string log = dir / "refused";
    const ProgramRun run = convert(
        folder_of(messages), lacking_calls(GetParam().lacking, {"FOLDER2POP_REFUSED_LOG=" + log}));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "...");
    EXPECT_EQ(contents_in_order(out), messages);
    EXPECT_EQ(list_directory(out).size(), messages.size());
    // A program built for plain POSIX never looks for /proc nor links by
    // descriptor: it has no unnamed files.
    EXPECT_EQ(refused_calls(log),
              PROGRAM_IS_POSIX_ONLY ? std::set<std::string>{} : GetParam().refused);
}

TEST_P(WithoutProc, KilledInsideAMessageLeavesWholeMessagesAndAtMostItsTemporaryFile)
{
    const std::string third(3 * POP_WRITE_BUFFER_SIZE, 'c');
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    // The run pauses at the second write of the third message, which has
    // filled the POP file's buffer once.
    StartedProgram started = start_converting(
        folder_of({"one\n", "two\n", third + "\n", "four\n"}),
        lacking_calls(GetParam().lacking,
                      {"FOLDER2POP_PAUSE_DIRECTORY=" + pause, "FOLDER2POP_PAUSE_AT=write"}));
    const bool paused = wait_for_file(pause + "/paused");
    EXPECT_EQ(kill(started.pid, SIGKILL), 0);
    const ProgramRun run = finish_program(started);
    ASSERT_TRUE(paused) << "the run never wrote inside the third message: " << run.err;
    EXPECT_EQ(run.signal, SIGKILL);

    std::vector<std::string> names = list_directory(out);
    const auto temporary = std::partition(names.begin(), names.end(), is_pop_file_name);
    const std::vector<std::string> left(temporary, names.end());
    names.erase(temporary, names.end());
    EXPECT_EQ(contents_of_pop_files(out, names), (std::vector<std::string>{"one\n", "two\n"}));
    if (writes_unnamed()) {
        EXPECT_EQ(left, std::vector<std::string>{});
    } else {
        ASSERT_EQ(left.size(), 1U);
        EXPECT_EQ(read_file(out + "/" + left.front()), third.substr(0, POP_WRITE_BUFFER_SIZE));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Naming, WithoutProc,
    testing::Values(NoProcCase{"ThroughProc", "emptypath", true, {"linkat AT_EMPTY_PATH"}},
                    NoProcCase{"LinkByDescriptor", "noproc", true, {"access /proc"}},
                    NoProcCase{"NeitherWay",
                               "noproc emptypath",
                               false,
                               {"access /proc", "linkat AT_EMPTY_PATH"}}),
    case_name<NoProcCase>);

TEST_F(EndToEnd, ConvertsOntoAFatFileSystem)
{
    if (!can_mount_fat()) {
        GTEST_SKIP() << NO_FAT;
    }
    ASSERT_NO_FATAL_FAILURE(mount_fat(dir / "stick"));
    const Unmount unmount{dir / "stick"};
    const std::vector<std::string> messages = {"one\n", std::string(100000, 'b') + "\n", "three\n"};
    const ProgramRun run = convert_into(dir / "stick", folder_of(messages));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, BANNER + "...");
    EXPECT_EQ(contents_in_order(dir / "stick"), messages);
}

// Where a run cannot remove its ".TMP" files (an append-only directory,
// say), every POP file it named stands whole, and the run fails at the first
// removal refused, showing that file, then names every ".TMP" file it leaves.
// Named by a hard link, a file keeps its ".TMP" link; named under a later
// name than the one it was made for, the ".TMP" held for that name stays too.
struct RefusedRemovalCase {
    const char* name;
    bool first_name_taken;
};

class RemovalRefused : public EndToEnd, public testing::WithParamInterface<RefusedRemovalCase> {};

TEST_P(RemovalRefused, FailsTheRunAndNamesEveryFileLeft)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the calls are preloaded into the C library, which a Windows "
                        "program does not call";
    }
    const time_t start = local_hour(2031, 5, 20, 10);
    const std::vector<std::string> names = names_from(start * 1000LL, 2);
    std::filesystem::create_directory(out);
    std::vector<std::string> expected_files;
    std::vector<std::string> left;
    if (GetParam().first_name_taken) {
        write_file(out + "/" + names[0], "an earlier run's message");
        expected_files = {names[0], temporary_name_of(names[0]), names[1],
                          temporary_name_of(names[1])};
        left = {out + "/" + temporary_name_of(names[0]), out + "/" + temporary_name_of(names[1])};
    } else {
        expected_files = {names[0], temporary_name_of(names[0])};
        left = {out + "/" + temporary_name_of(names[0])};
    }
    const ProgramRun run =
        convert(folder_of({"one\n", "two\n"}),
                lacking_calls("tmpfile noreplace removal", {clock_start(start)}));
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_EQ(run.err, BANNER + ".." +
                           error_message("destination file could not be written", left[0],
                                         std::strerror(EPERM), left));
    EXPECT_EQ(list_directory(out), expected_files);
    const std::string named = GetParam().first_name_taken ? names[1] : names[0];
    EXPECT_EQ(read_file(out + "/" + named), "one\n");
    EXPECT_EQ(read_file(out + "/" + temporary_name_of(named)),
              GetParam().first_name_taken ? "" : "one\n");
}

INSTANTIATE_TEST_SUITE_P(Names, RemovalRefused,
                         testing::Values(RefusedRemovalCase{"FirstNameFree", false},
                                         RefusedRemovalCase{"FirstNameTaken", true}),
                         case_name<RefusedRemovalCase>);

// A ".TMP" file of the run's that someone else removed first (or a directory
// emptied under the run) is removed all the same: its removal, answered "no
// such file", is no failure and leaves nothing to name. So after the hard
// link that names a file and after the release of a held name, the run ends
// well; and a run that fails for its folder, whose discarded file is gone,
// names no file left (its files are named by a rename, which removes no name,
// where the system has the rename that refuses to replace).
struct VanishedCase {
    const char* name;
    const char* lacking;
    bool first_name_taken;
    bool read_fails;  // after the folder's first block, in the second message
};

class TemporaryFileGone : public EndToEnd, public testing::WithParamInterface<VanishedCase> {};

TEST_P(TemporaryFileGone, CountsAsRemoved)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the removal is preloaded into the C library, which a Windows "
                        "program does not call";
    }
    const VanishedCase& c = GetParam();
    const time_t start = local_hour(2031, 5, 20, 10);
    const std::vector<std::string> names = names_from(start * 1000LL, 3);
    std::filesystem::create_directory(out);
    if (c.first_name_taken) {
        write_file(out + "/" + names[0], "an earlier run's message");
    }
    RunOptions options = lacking_calls(c.lacking, {clock_start(start)});
    const std::string second = c.read_fails ? std::string(70000, 't') + "\n" : "two\n";
    if (c.read_fails) {
        // Its first setting preloads the library; the one that fails reads goes
        // beside it.
        options.environment[0] += " " FAIL_READS_LIBRARY;
        options.environment.push_back("FOLDER2POP_FAIL_READ_AFTER=" +
                                      std::to_string(FOLDER_BLOCK_SIZE));
    }
    const ProgramRun run = convert(folder_of({"one\n", second}), options);
    std::vector<std::string> expected_files = {names[0], names[1]};
    if (c.read_fails) {
        EXPECT_EQ(run.exit_code, 6);
        EXPECT_EQ(run.err,
                  BANNER + ".." +
                      error_message("source file could not be read", inbox, std::strerror(EIO)));
        expected_files.pop_back();
    } else {
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, BANNER + "..");
        if (c.first_name_taken) {
            expected_files.push_back(names[2]);
        }
    }
    EXPECT_EQ(list_directory(out), expected_files);
    const std::size_t first = c.first_name_taken ? 1 : 0;
    EXPECT_EQ(read_file(out + "/" + names[first]), "one\n");
    if (!c.read_fails) {
        EXPECT_EQ(read_file(out + "/" + names[first + 1]), "two\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Removals, TemporaryFileGone,
    testing::Values(VanishedCase{"AfterTheLink", "tmpfile noreplace vanish", false, false},
                    VanishedCase{"AfterTheLinkAndTheHeldName", "tmpfile noreplace vanish", true,
                                 false},
                    VanishedCase{"DiscardedFile", "tmpfile vanish", false, true}),
    case_name<VanishedCase>);

// A run killed while it names a file under a ".TMP" name leaves only what
// README and the manual page say it may: at most two ".TMP" files, one that
// holds the message (part of it, or here all of it, not yet named) or is a
// second name of a whole POP file, and one, empty, that holds a later name.
// The run is stopped inside each window: after it took the later name's
// ".TMP" and before the rename, where the first name was taken; and between
// the hard link that names the file and the removal of its ".TMP" name.
struct KillWindowCase {
    const char* name;
    const char* lacking;
    const char* pause_at;
    bool first_name_taken;
};

class KilledWhileNaming : public EndToEnd, public testing::WithParamInterface<KillWindowCase> {};

TEST_P(KilledWhileNaming, LeavesOnlyWhatThePageSays)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the pause is preloaded into the C library, which a Windows "
                        "program does not call";
    }
    const time_t start = local_hour(2031, 5, 20, 10);
    const std::vector<std::string> names = names_from(start * 1000LL, 2);
    std::filesystem::create_directory(out);
    if (GetParam().first_name_taken) {
        write_file(out + "/" + names[0], "an earlier run's message");
    }
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    StartedProgram started = start_converting(
        "From - 1\none\n",
        lacking_calls(GetParam().lacking,
                      {clock_start(start), "FOLDER2POP_PAUSE_DIRECTORY=" + pause,
                       std::string("FOLDER2POP_PAUSE_AT=") + GetParam().pause_at}));
    const bool paused = wait_for_file(pause + "/paused");
    EXPECT_EQ(kill(started.pid, SIGKILL), 0);
    const ProgramRun run = finish_program(started);
    ASSERT_TRUE(paused) << "the run never reached the window: " << run.err;
    EXPECT_EQ(run.signal, SIGKILL);

    const std::string own = temporary_name_of(names[0]);
    if (GetParam().first_name_taken) {
        // Paused before the rename onto the second name, holding its ".TMP".
        const std::string held = temporary_name_of(names[1]);
        EXPECT_EQ(read_file(pause + "/paused"), names[1]);
        EXPECT_EQ(list_directory(out), (std::vector<std::string>{names[0], own, held}));
        EXPECT_EQ(read_file(out + "/" + own), "one\n");
        EXPECT_EQ(read_file(out + "/" + held), "");
    } else {
        // Paused before the removal of the ".TMP" name of the named file.
        EXPECT_EQ(read_file(pause + "/paused"), own);
        EXPECT_EQ(list_directory(out), (std::vector<std::string>{names[0], own}));
        struct stat pop_file {};
        struct stat temporary {};
        ASSERT_EQ(stat((out + "/" + names[0]).c_str(), &pop_file), 0);
        ASSERT_EQ(stat((out + "/" + own).c_str(), &temporary), 0);
        EXPECT_EQ(pop_file.st_ino, temporary.st_ino) << "the .TMP is a second name of the POP file";
        EXPECT_EQ(read_file(out + "/" + names[0]), "one\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, KilledWhileNaming,
                         testing::Values(KillWindowCase{"HoldingALaterName",
                                                        "tmpfile noreplace link", "renameat", true},
                                         KillWindowCase{"BetweenLinkAndRemoval",
                                                        "tmpfile noreplace", "unlinkat", false}),
                         case_name<KillWindowCase>);

}  // namespace
