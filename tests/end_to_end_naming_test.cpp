// Naming end to end: names from the local clock, never a file, link or
// directory that stands under a name replaced or followed, and runs side by
// side that meet each other's names.
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// Writes a file where nothing may stand yet.
bool create_new_file(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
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

// Two runs into one directory at once ask the clock for the same names, and
// each passes over those the other took. Both clocks start at the same
// moment, however far apart the runs start, so the run that does not get the
// clock's first name has met it; every message of each arrives once.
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
    // The clock is set through the C library, which a Windows program does
    // not call: its runs meet only as their starts fall.
    const bool same_clock = !program_is_for_windows();
    const time_t start = local_hour(2031, 5, 20, 10);
    const RunOptions options = same_clock ? lacking_calls("", {clock_start(start)}) : RunOptions{};
    StartedProgram first_started = start_program({dir / "first", out}, options);
    StartedProgram second_started = start_program({dir / "second", out}, options);
    for (StartedProgram* started : {&first_started, &second_started}) {
        const ProgramRun run = finish_program(*started);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, BANNER + std::string(15, '.'));
    }
    std::vector<std::string> from_first;
    std::vector<std::string> from_second;
    std::vector<std::string> first_names;
    std::vector<std::string> second_names;
    for (const std::string& name : pop_files_in_order(out)) {
        const std::string pop = read_file(out + "/" + name);
        const bool of_first = pop.starts_with("first");
        (of_first ? from_first : from_second).push_back(pop);
        (of_first ? first_names : second_names).push_back(name);
    }
    EXPECT_EQ(from_first, first);
    EXPECT_EQ(from_second, second);
    EXPECT_EQ(list_directory(out).size(), first.size() + second.size());
    if (same_clock && !first_names.empty() && !second_names.empty()) {
        const std::string clocks_first = names_from(start * 1000LL, 1)[0];
        EXPECT_TRUE((first_names[0] == clocks_first) != (second_names[0] == clocks_first))
            << "the runs began at " << first_names[0] << " and " << second_names[0]
            << ", the clock at " << clocks_first;
    }
}

// Several folders converted into one directory of a USB stick at once: the
// runs meet each other's names all the time, and every message of every run
// arrives exactly once, with nothing else left. The POSIX program's clocks
// all start at one moment, so that the runs surely meet: all want its name
// for their first message, and only one may have it; the runs that lose it
// meet names taken by the others from then on.
TEST_F(EndToEnd, RunsSideBySideOnAFatFileSystemKeepEveryMessage)
{
    if (!can_mount_fat()) {
        GTEST_SKIP() << NO_FAT;
    }
    ASSERT_NO_FATAL_FAILURE(mount_fat(dir / "stick"));
    const Unmount unmount{dir / "stick"};
    constexpr int RUNS = 8;
    constexpr int MESSAGES = 10;
    const bool same_clock = !program_is_for_windows();
    const time_t start = local_hour(2031, 5, 20, 10);
    const RunOptions options = same_clock ? lacking_calls("", {clock_start(start)}) : RunOptions{};
    std::vector<std::string> expected;
    std::vector<StartedProgram> runs;
    for (int run = 0; run < RUNS; ++run) {
        std::vector<std::string> messages;
        for (int i = 0; i < MESSAGES; ++i) {
            messages.push_back("run " + std::to_string(run) + ", message " + std::to_string(i) +
                               "\n");
        }
        expected.insert(expected.end(), messages.begin(), messages.end());
        const std::string folder = dir / ("folder" + std::to_string(run));
        write_file(folder, folder_of(messages));
        runs.push_back(start_program({folder, dir / "stick"}, options));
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
    if (same_clock) {
        // Every run wanted the clock's first name for its first message, and
        // every name after it that another run had taken: one run had it,
        // every other was passed over it.
        const std::string first = read_file(dir / ("stick/" + names_from(start * 1000LL, 1)[0]));
        EXPECT_TRUE(first.starts_with("run ") && first.ends_with(", message 0\n")) << first;
    }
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
    const time_t start = local_hour(2031, 5, 20, 10);
    const std::vector<std::string> names = names_from(start * 1000LL, 7);
    for (std::size_t i = 0; i < 5; ++i) {
        write_file(target + "/" + names[i], "earlier " + names[i]);
    }
    const std::string lacking = GetParam().on_fat ? "" : "tmpfile noreplace link";
    const std::string clock = clock_start(start);
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    const RunOptions options = lacking_calls(lacking, {clock});
    const RunOptions held = lacking_calls(lacking, {clock, "FOLDER2POP_PAUSE_DIRECTORY=" + pause});
    write_file(dir / "first", "From - 1\nthe first run's message\n");
    write_file(dir / "second", "From - 2\nthe second run's message\n");

    StartedProgram first = start_program({dir / "first", target}, held);
    const bool paused = wait_for_file(pause + "/paused");
    ProgramRun second;
    if (paused) {
        EXPECT_EQ(read_file(pause + "/paused"), names[5]);
        second = run_program({dir / "second", target}, options);
    }
    write_file(pause + "/go", "");
    const ProgramRun first_run = finish_program(first);
    ASSERT_TRUE(paused) << "the first run never renamed onto a POP file name: " << first_run.err;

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

}  // namespace
