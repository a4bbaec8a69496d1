// folder2pop-tree's run in process, on a clock the tests control and real
// files: the exact lines, what a failure to place a folder's POP directory
// does to the folder or to the run, and the staging directory a stopped run
// left, taken over when it is this program's and refused when it is not.
#include "tree/tree_run.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/temp_dir.hpp"
#include "tree/staging.hpp"

namespace {

const std::string BANNER =
    "\nfolder2pop-tree " FOLDER2POP_VERSION " - mail tree to POP directories converter\n";

std::string folder_of(const std::vector<std::string>& messages)
{
    std::string folder;
    for (const std::string& message : messages) {
        folder += "From - Sat Mar 15 14:25:36 2000\r\n" + message;
    }
    return folder;
}

// The contents of the POP files of a directory, in the order of their names.
std::vector<std::string> contents_in_order(const std::string& directory)
{
    std::vector<std::string> contents;
    for (const std::string& name : list_directory(directory)) {
        contents.push_back(read_file(directory + "/" + name));
    }
    return contents;
}

// Every path below root, relative to it, directories with a "/" at the end.
std::vector<std::string> paths_below(const std::string& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        paths.push_back(std::filesystem::relative(entry.path(), root).string() +
                        (entry.is_directory() ? "/" : ""));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class TreeRun : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::clock_state.now_ms = fake::at(14, 25, 36, 789);
        std::filesystem::create_directories(mail + "/Local.sbd");
        std::filesystem::create_directory(pop);
        write_file(mail + "/Inbox", folder_of({"one\n", "two\n"}));
        write_file(mail + "/Inbox.msf", "// <!-- summary -->\n");
        write_file(mail + "/Local.sbd/Sent", folder_of({"sent\n"}));
    }

    TreeStatus run_tree_here()
    {
        const char* argv[] = {"folder2pop-tree", mail.c_str(), pop.c_str(), nullptr};
        return run_tree(3, argv, fake::platform());
    }

    TempDir dir;
    std::string mail = dir / "mail";
    std::string pop = dir / "pop";
    std::string staging = pop + "/" + STAGING_NAME;
};

TEST_F(TreeRun, ConvertsEachFolderIntoItsPopDirectoryAndSaysWhatItDidWithEveryFile)
{
    write_file(mail + "/Other", "From MAILER-DAEMON Sat Mar 15 14:25:36 2000\nx\n");
    EXPECT_EQ(run_tree_here(), TREE_SOME_FAILED);
    EXPECT_EQ(fake::console_text,
              BANNER +
                  "Inbox: .. 2 messages\n"
                  "Inbox.msf: left out, no message\n"
                  "Local.sbd/Sent: . 1 message\n"
                  "Other: failed, a mail folder of another kind: lines begin \"From \", but none "
                  "\"From - \"\n"
                  "\nConverted: 2 folders, 3 messages. Done before: 0. Left out: 1. Failed: 1.\n");
    EXPECT_EQ(
        paths_below(pop),
        (std::vector<std::string>{"Inbox/", "Inbox/C2AT44C5.POP", "Inbox/C2AT44C6.POP",
                                  "Local.sbd/", "Local.sbd/Sent/", "Local.sbd/Sent/C2AT44C6.POP"}));
    EXPECT_EQ(contents_in_order(pop + "/Inbox"), (std::vector<std::string>{"one\n", "two\n"}));
    EXPECT_EQ(contents_in_order(pop + "/Local.sbd/Sent"), std::vector<std::string>{"sent\n"});

    fake::console_text.clear();
    EXPECT_EQ(run_tree_here(), TREE_SOME_FAILED);
    EXPECT_EQ(fake::console_text,
              BANNER +
                  "Inbox: converted before\n"
                  "Inbox.msf: left out, no message\n"
                  "Local.sbd/Sent: converted before\n"
                  "Other: failed, a mail folder of another kind: lines begin \"From \", but none "
                  "\"From - \"\n"
                  "\nConverted: 0 folders, 0 messages. Done before: 2. Left out: 1. Failed: 1.\n");
}

// A name the POP directory's file system cannot hold fails that folder, and
// the walk goes on; any other failure to put a POP directory in place stops
// the run, and the staging directory stays for the next run to take over.
struct PlacingCase {
    const char* name;  // the output shows the POP directory as {pop}
    SystemError rename_error;
    SystemError flush_error;
    TreeStatus status;
    std::string output;
    std::vector<std::string> left;
};

class PlacingFails : public TreeRun, public testing::WithParamInterface<PlacingCase> {};

TEST_P(PlacingFails, FailsTheFolderOrStopsTheRun)
{
    fake::tree_faults.rename_error = GetParam().rename_error;
    fake::tree_faults.flush_error = GetParam().flush_error;
    EXPECT_EQ(run_tree_here(), GetParam().status);
    std::string output = GetParam().output;
    const std::string placeholder = "{pop}";
    for (std::size_t at = output.find(placeholder); at != std::string::npos;
         at = output.find(placeholder, at)) {
        output.replace(at, placeholder.size(), pop);
        at += pop.size();
    }
    EXPECT_EQ(fake::console_text, BANNER + output);
    EXPECT_EQ(paths_below(pop), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, PlacingFails,
    testing::Values(
        PlacingCase{"NameTheFileSystemCannotHold",
                    EINVAL,
                    0,
                    TREE_SOME_FAILED,
                    "Inbox: .. failed, the POP directory's file system cannot hold its name: "
                    "Invalid argument\n"
                    "Inbox.msf: left out, no message\n"
                    "Local.sbd/Sent: . failed, the POP directory's file system cannot hold its "
                    "name: Invalid argument\n"
                    "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 1. Failed: 2.\n",
                    {"Local.sbd/"}},
        // The POP directory still takes a name of the run's own: the
        // failure was the name's.
        PlacingCase{"OtherFailureOfTheNameAlone",
                    EPERM,
                    0,
                    TREE_SOME_FAILED,
                    "Inbox: .. failed, its POP directory could not be made under its name: "
                    "Operation not permitted\n"
                    "Inbox.msf: left out, no message\n"
                    "Local.sbd/Sent: . failed, its POP directory could not be made under its "
                    "name: Operation not permitted\n"
                    "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 1. Failed: 2.\n",
                    {"Local.sbd/"}},
        PlacingCase{
            "NoSpaceLeft",
            ENOSPC,
            0,
            TREE_STOPPED,
            "Inbox: .. stopped\n"
            "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 0. Failed: 0.\n"
            "\nError: The POP directory could not be written:\n"
            "    {pop}/Inbox\n"
            "    No space left on device\n",
            {std::string(STAGING_NAME) + "/", std::string(STAGING_NAME) + "/" + STAGING_MARK_NAME}},
        PlacingCase{
            "RenameFails",
            EIO,
            0,
            TREE_STOPPED,
            "Inbox: .. stopped\n"
            "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 0. Failed: 0.\n"
            "\nError: The POP directory could not be written:\n"
            "    {pop}/Inbox\n"
            "    Input/output error\n",
            {std::string(STAGING_NAME) + "/", std::string(STAGING_NAME) + "/" + STAGING_MARK_NAME}},
        PlacingCase{
            "FlushFails",
            0,
            EIO,
            TREE_STOPPED,
            "Inbox: .. stopped\n"
            "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 0. Failed: 0.\n"
            "\nError: The POP directory could not be written:\n"
            "    {pop}\n"
            "    Input/output error\n",
            {"Inbox/", "Inbox/C2AT44C5.POP", "Inbox/C2AT44C6.POP", std::string(STAGING_NAME) + "/",
             std::string(STAGING_NAME) + "/" + STAGING_MARK_NAME}}),
    case_name<PlacingCase>);

// A look at where a folder's POP directory goes that fails: with an error of
// the file system's own the run stops; with any other, while the POP
// directory still takes a name of the run's, that folder alone fails.
TEST_F(TreeRun, AFailedLookAtAPopDirectoryFailsItsFolderOrStopsTheRun)
{
    fake::tree_faults.look_fails_at = pop + "/Inbox";
    fake::tree_faults.look_error = EACCES;
    EXPECT_EQ(run_tree_here(), TREE_SOME_FAILED);
    EXPECT_EQ(fake::console_text,
              BANNER +
                  "Inbox: failed, its POP directory could not be looked at: Permission denied\n"
                  "Inbox.msf: left out, no message\n"
                  "Local.sbd/Sent: . 1 message\n"
                  "\nConverted: 1 folder, 1 message. Done before: 0. Left out: 1. Failed: 1.\n");

    fake::console_text.clear();
    fake::tree_faults.look_error = EIO;
    EXPECT_EQ(run_tree_here(), TREE_STOPPED);
    EXPECT_EQ(fake::console_text,
              BANNER +
                  "Inbox: stopped\n"
                  "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 0. Failed: 0.\n"
                  "\nError: The POP directory could not be written:\n    " +
                  pop + "/Inbox\n    Input/output error\n");
    EXPECT_FALSE(std::filesystem::exists(pop + "/Inbox"));
}

// The path of a stop is shown as an entry's is: quoted, with C escapes,
// where a byte of it would act on the terminal.
TEST_F(TreeRun, AStopShowsItsPathQuotedWhereItMustBe)
{
    write_file(mail + "/In\x1b[2Kbox", folder_of({"cleared\n"}));
    fake::tree_faults.rename_error = EIO;
    EXPECT_EQ(run_tree_here(), TREE_STOPPED);
    EXPECT_EQ(fake::console_text,
              BANNER +
                  "\"In\\033[2Kbox\": . stopped\n"
                  "\nConverted: 0 folders, 0 messages. Done before: 0. Left out: 0. Failed: 0.\n"
                  "\nError: The POP directory could not be written:\n"
                  "    \"" +
                  pop +
                  "/In\\033[2Kbox\"\n"
                  "    Input/output error\n");
}

// What a stopped run can leave in the staging directory is taken over and
// removed; anything else there is not this program's, stays, and the run is
// refused before it writes anything.
struct StagingCase {
    const char* name;
    std::vector<std::string> directories;  // below the staging directory
    std::vector<std::string> files;        // below it, each holding "x"
    bool marked;                           // the mark holds its text
    TreeStatus status;
    std::string refusal;  // the message's first line, or empty
    std::string path;     // the path it shows, below the staging directory
};

class StagingLeft : public TreeRun, public testing::WithParamInterface<StagingCase> {};

TEST_P(StagingLeft, IsTakenOverOnlyWhenItIsThisProgramsOwn)
{
    std::filesystem::create_directory(staging);
    for (const std::string& directory : GetParam().directories) {
        std::filesystem::create_directory(staging + "/" + directory);
    }
    for (const std::string& file : GetParam().files) {
        write_file(staging + "/" + file, "x");
    }
    if (GetParam().marked) {
        write_file(staging + "/" + STAGING_MARK_NAME, STAGING_MARK_TEXT);
    }
    const std::vector<std::string> before = paths_below(pop);
    EXPECT_EQ(run_tree_here(), GetParam().status);
    if (GetParam().status == TREE_OK) {
        EXPECT_FALSE(std::filesystem::exists(staging));
        EXPECT_EQ(contents_in_order(pop + "/Inbox"), (std::vector<std::string>{"one\n", "two\n"}));
        return;
    }
    EXPECT_EQ(fake::console_text, BANNER + "\nError: The " + GetParam().refusal + ":\n    " +
                                      staging + "/" + GetParam().path + "\n");
    EXPECT_EQ(paths_below(pop), before);
}

const std::string WORK = std::string(WORK_NAME) + "/";

INSTANTIATE_TEST_SUITE_P(
    Tree, StagingLeft,
    testing::Values(StagingCase{"EmptyAndUnmarked", {}, {}, false, TREE_OK, "", ""},
                    StagingCase{"MarkedWithPopFilesOfAStoppedRun",
                                {WORK_NAME},
                                {WORK + "C2AT44C5.POP", WORK + "C2AT44C6.TMP"},
                                true,
                                TREE_OK,
                                "",
                                ""},
                    // A run killed while it saw whether the POP directory
                    // takes a new name leaves its probe, empty.
                    StagingCase{
                        "MarkedWithTheProbeOfAStoppedRun", {PROBE_NAME}, {}, true, TREE_OK, "", ""},
                    StagingCase{"ForeignFileBesideTheMark",
                                {},
                                {"notes.txt"},
                                true,
                                TREE_REFUSED,
                                "staging directory holds something this program did not make",
                                "notes.txt"},
                    StagingCase{"ForeignFileInTheWorkingDirectory",
                                {WORK_NAME},
                                {WORK + "C2AT44C5.POP", WORK + "notes.txt"},
                                true,
                                TREE_REFUSED,
                                "staging directory holds something this program did not make",
                                WORK + "notes.txt"},
                    StagingCase{"UnmarkedWithFiles",
                                {WORK_NAME},
                                {WORK + "C2AT44C5.POP"},
                                false,
                                TREE_REFUSED,
                                "staging directory holds something this program did not make",
                                WORK_NAME}),
    case_name<StagingCase>);

TEST_F(TreeRun, AStagingDirectoryWhoseMarkSaysOtherwiseIsRefused)
{
    std::filesystem::create_directory(staging);
    write_file(staging + "/" + STAGING_MARK_NAME, "someone else's\n");
    EXPECT_EQ(run_tree_here(), TREE_REFUSED);
    EXPECT_EQ(
        fake::console_text,
        BANNER + "\nError: The staging directory holds something this program did not make:\n    " +
            staging + "/" + STAGING_MARK_NAME + "\n");
    EXPECT_EQ(read_file(staging + "/" + STAGING_MARK_NAME), "someone else's\n");
}

// The mark is locked as this run's only while it still stands under its
// name: a file opened before another came under the name, or before it was
// removed, is no mark of the staging directory's, locked or not.
TEST(MarkLock, HoldsOnlyTheFileThatStandsUnderTheMarksName)
{
    const TempDir dir;
    const std::string mark = dir / STAGING_MARK_NAME;
    const TreeSystem& tree = system_tree();
    SystemError error = 0;
    FileHandle made = NO_FILE;
    ASSERT_EQ(tree.create_marker(mark.c_str(), made, error), CREATE_DONE);
    write_file(dir / "another", "");
    std::filesystem::rename(dir / "another", mark);
    EXPECT_EQ(tree.lock_made(mark.c_str(), made, error), LOCK_GONE);
    tree.unlock(made);

    FileHandle found = NO_FILE;
    ASSERT_EQ(tree.lock(mark.c_str(), found, error), LOCK_DONE);
    tree.unlock(found);
    std::filesystem::remove(mark);
    EXPECT_EQ(tree.lock(mark.c_str(), found, error), LOCK_GONE);
}

TEST_F(TreeRun, ASecondRunAtOnceIsRefused)
{
    fake::tree_faults.lock_held = true;
    EXPECT_EQ(run_tree_here(), TREE_REFUSED);
    EXPECT_EQ(fake::console_text,
              BANNER + "\nError: Another run is converting into the POP directory:\n    " +
                  staging + "\n");
    EXPECT_FALSE(std::filesystem::exists(pop + "/Inbox"));
}

}  // namespace

namespace {

// On a file system that folds case, a POP directory is done before only
// when every name on its way stands exactly as the folder's path has it:
// another folder's directory in another case is no conversion of this one,
// and is not converted into either.
TEST_F(TreeRun, ADirectoryInAnotherCaseIsNoOneElsesConversion)
{
    fake::tree_faults.folds_case_below = pop;
    std::filesystem::create_directories(mail + "/LOCAL.SBD");
    write_file(mail + "/LOCAL.SBD/Sent", folder_of({"other sent\n"}));
    write_file(mail + "/Local.sbd/Drafts", folder_of({"draft\n"}));
    std::filesystem::create_directories(pop + "/INBOX");
    const std::string in_case =
        "a directory whose name differs from its own only in case stands in the POP directory";
    EXPECT_EQ(run_tree_here(), TREE_SOME_FAILED);
    EXPECT_EQ(fake::console_text,
              BANNER + "Inbox: failed, " + in_case +
                  "\n"
                  "Inbox.msf: left out, no message\n"
                  "LOCAL.SBD/Sent: . 1 message\n"
                  "Local.sbd/Drafts: . failed, " +
                  in_case +
                  "\n"
                  "Local.sbd/Sent: failed, " +
                  in_case +
                  "\n"
                  "\nConverted: 1 folder, 1 message. Done before: 0. Left out: 1. Failed: 3.\n");
    EXPECT_EQ(paths_below(pop), (std::vector<std::string>{"INBOX/", "LOCAL.SBD/", "LOCAL.SBD/Sent/",
                                                          "LOCAL.SBD/Sent/C2AT44C5.POP"}));
    EXPECT_EQ(contents_in_order(pop + "/LOCAL.SBD/Sent"), std::vector<std::string>{"other sent\n"});
}

}  // namespace
