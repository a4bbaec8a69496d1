// The walk through a mail tree, on a tree held in memory: every entry once, in
// byte order within each directory whatever order the system lists them in, a
// directory's entries right after it, and a directory that cannot be read
// reported and passed over.
#include "tree/tree_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"

namespace {

// A tree of paths: each directory lists its names in the order they were
// added, and one directory may fail to be read after a number of names.
struct MemoryTree {
    std::map<std::string, EntryKind> kinds;
    std::map<std::string, std::vector<std::string>> names;
    std::string unreadable;            // this directory's listing fails
    std::size_t unreadable_after = 0;  // after handing out this many names
    std::string unseen;                // this entry cannot be looked at
    std::vector<std::string> gone;     // listed, but gone when looked at
    std::vector<std::string> looked_at;
    std::map<std::string, int> listings;
};
MemoryTree memory_tree;

void add(const std::string& path, EntryKind kind)
{
    memory_tree.kinds[path] = kind;
    const std::size_t slash = path.rfind('/');
    memory_tree.names[path.substr(0, slash)].push_back(path.substr(slash + 1));
}

LookOutcome look_at(const char* path, bool, EntryKind& kind, FileIdentity& identity,
                    SystemError& error)
{
    memory_tree.looked_at.emplace_back(path);
    if (path == memory_tree.unseen) {
        error = EACCES;
        return LOOK_FAILED;
    }
    const auto found = memory_tree.kinds.find(path);
    if (found == memory_tree.kinds.end() ||
        std::find(memory_tree.gone.begin(), memory_tree.gone.end(), path) !=
            memory_tree.gone.end()) {
        error = ENOENT;
        return LOOK_NOTHING;
    }
    kind = found->second;
    identity = {};
    return LOOK_DONE;
}

bool list_directory(const char* path, NameVisitor visit, void* context, SystemError& error)
{
    ++memory_tree.listings[path];
    const bool fails = path == memory_tree.unreadable;
    std::size_t handed = 0;
    for (const std::string& name : memory_tree.names[path]) {
        if (fails && handed == memory_tree.unreadable_after) {
            break;
        }
        ++handed;
        if (!visit(context, name.c_str())) {
            return true;
        }
    }
    if (fails) {
        error = EACCES;
        return false;
    }
    return true;
}

TreeSystem memory_tree_system()
{
    TreeSystem tree{};
    tree.look_at = look_at;
    tree.list_directory = list_directory;
    return tree;
}

// Each step of a whole walk, as "entry PATH", "directory PATH",
// "unreadable PATH", "unseen PATH" or "too long PATH"; the names given are
// passed over, and so is the directory given, once the walk gives it.
std::vector<std::string> walk_all(const std::string& top, PassedOver passed_over = nullptr,
                                  const std::string& not_entered = "")
{
    static const TreeSystem tree = memory_tree_system();
    static TreeWalk walk;
    std::vector<std::string> steps;
    EXPECT_TRUE(start_walk(walk, tree, top.c_str(), passed_over));
    for (;;) {
        switch (walk_on(walk)) {
        case WALK_DONE:
            return steps;
        case WALK_ENTRY:
            steps.push_back((walk.kind == ENTRY_DIRECTORY ? "directory " : "entry ") +
                            std::string(walk.path));
            if (walk.path == not_entered) {
                pass_over_directory(walk);
            }
            break;
        case WALK_UNREADABLE:
            steps.push_back("unreadable " + std::string(walk.path));
            break;
        case WALK_UNSEEN:
            steps.push_back("unseen " + std::string(walk.path));
            break;
        case WALK_PATH_TOO_LONG:
            steps.push_back("too long " + std::string(walk.path) + "/" + walk.last_name);
            break;
        }
    }
}

class TreeWalkTest : public testing::Test {
protected:
    void SetUp() override
    {
        memory_tree = MemoryTree{};
    }
};

TEST_F(TreeWalkTest, TakesEveryNameOnceInByteOrderWhateverTheListingsOrder)
{
    // More names than one listing takes up, listed shuffled; bytes above
    // 0x7F sort after every ASCII one.
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        std::string name = "f" + std::to_string(1000 + i);
        expected.push_back("entry mail/" + name);
    }
    expected.push_back("entry mail/\xc3\xa9t\xc3\xa9");
    expected.push_back("entry mail/\xe9t\xe9");
    std::vector<std::string> names;
    for (const std::string& step : expected) {
        names.push_back(step.substr(std::string("entry mail/").size()));
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    for (const std::string& name : names) {
        add("mail/" + name, ENTRY_REGULAR_FILE);
    }
    EXPECT_EQ(walk_all("mail"), expected);
}

TEST_F(TreeWalkTest, EntersEachDirectoryRightAfterItsNameAndGoesOnAfterIt)
{
    add("mail/Sent", ENTRY_REGULAR_FILE);
    add("mail/Local.sbd", ENTRY_DIRECTORY);
    add("mail/Inbox", ENTRY_REGULAR_FILE);
    add("mail/Local.sbd/b.sbd", ENTRY_DIRECTORY);
    add("mail/Local.sbd/a", ENTRY_REGULAR_FILE);
    add("mail/Local.sbd/b.sbd/c.sbd", ENTRY_DIRECTORY);
    add("mail/Local.sbd/b.sbd/c.sbd/deep", ENTRY_REGULAR_FILE);
    add("mail/Local.sbd/c", ENTRY_LINK);
    add("mail/Local.sbd/empty.sbd", ENTRY_DIRECTORY);
    add("mail/Local", ENTRY_REGULAR_FILE);
    EXPECT_EQ(walk_all("mail"), (std::vector<std::string>{
                                    "entry mail/Inbox",
                                    "entry mail/Local",
                                    "directory mail/Local.sbd",
                                    "entry mail/Local.sbd/a",
                                    "directory mail/Local.sbd/b.sbd",
                                    "directory mail/Local.sbd/b.sbd/c.sbd",
                                    "entry mail/Local.sbd/b.sbd/c.sbd/deep",
                                    "entry mail/Local.sbd/c",
                                    "directory mail/Local.sbd/empty.sbd",
                                    "entry mail/Sent",
                                }));
}

// Names the walk is to pass over are neither looked at nor given, and count
// for nothing in its listings: a directory of a thousand of them among a few
// others is listed once, and once more after each subdirectory entered, as
// any directory is. A directory the walk is told to pass over once it gives
// it is not entered.
TEST_F(TreeWalkTest, PassesOverTheNamesAndTheDirectoryItIsToldTo)
{
    for (int i = 0; i < 1000; ++i) {
        add("mail/Inbox/x" + std::to_string(1000 + i), ENTRY_REGULAR_FILE);
    }
    add("mail/Inbox", ENTRY_DIRECTORY);
    add("mail/Inbox/a", ENTRY_REGULAR_FILE);
    add("mail/Inbox/sub", ENTRY_DIRECTORY);
    add("mail/Inbox/sub/x1", ENTRY_REGULAR_FILE);
    add("mail/Inbox/sub/z", ENTRY_REGULAR_FILE);
    add("mail/Inbox/z", ENTRY_REGULAR_FILE);
    add("mail/skipped", ENTRY_DIRECTORY);
    add("mail/skipped/z", ENTRY_REGULAR_FILE);
    const PassedOver starts_with_x = [](const char* name) { return name[0] == 'x'; };
    EXPECT_EQ(walk_all("mail", starts_with_x, "mail/skipped"),
              (std::vector<std::string>{"directory mail/Inbox", "entry mail/Inbox/a",
                                        "directory mail/Inbox/sub", "entry mail/Inbox/sub/z",
                                        "entry mail/Inbox/z", "directory mail/skipped"}));
    EXPECT_EQ(memory_tree.looked_at,
              (std::vector<std::string>{"mail/Inbox", "mail/Inbox/a", "mail/Inbox/sub",
                                        "mail/Inbox/sub/z", "mail/Inbox/z", "mail/skipped"}));
    EXPECT_EQ(memory_tree.listings,
              (std::map<std::string, int>{{"mail", 2}, {"mail/Inbox", 2}, {"mail/Inbox/sub", 1}}));
}

// A directory that cannot be read, at once or after some of its names, is
// reported by its path once, and the walk goes on after it.
struct UnreadableCase {
    const char* name;
    std::size_t fails_after;
    std::vector<std::string> steps;
};

class UnreadableDirectory : public TreeWalkTest,
                            public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableDirectory, IsReportedOnceAndPassedOver)
{
    add("mail/a.sbd", ENTRY_DIRECTORY);
    for (int i = 0; i < 40; ++i) {
        add("mail/a.sbd/n" + std::to_string(10 + i), ENTRY_REGULAR_FILE);
    }
    add("mail/b", ENTRY_REGULAR_FILE);
    memory_tree.unreadable = "mail/a.sbd";
    memory_tree.unreadable_after = GetParam().fails_after;
    EXPECT_EQ(walk_all("mail"), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, UnreadableDirectory,
    testing::Values(
        UnreadableCase{
            "AtOnce", 0, {"directory mail/a.sbd", "unreadable mail/a.sbd", "entry mail/b"}},
        // A listing that fails takes nothing: the names it handed out
        // before it failed are not walked either.
        UnreadableCase{
            "PartWay", 5, {"directory mail/a.sbd", "unreadable mail/a.sbd", "entry mail/b"}}),
    case_name<UnreadableCase>);

TEST_F(TreeWalkTest, TheTopThatCannotBeReadIsReportedAndEndsTheWalk)
{
    memory_tree.unreadable = "mail";
    EXPECT_EQ(walk_all("mail"), std::vector<std::string>{"unreadable mail"});
}

TEST_F(TreeWalkTest, AnEntryGoneIsPassedOverAndOneNotLookedAtIsReported)
{
    add("mail/a", ENTRY_REGULAR_FILE);
    add("mail/b", ENTRY_REGULAR_FILE);
    add("mail/c", ENTRY_REGULAR_FILE);
    memory_tree.gone = {"mail/a"};
    memory_tree.unseen = "mail/b";
    EXPECT_EQ(walk_all("mail"), (std::vector<std::string>{"unseen mail/b", "entry mail/c"}));
}

TEST_F(TreeWalkTest, AnEntryWhosePathDoesNotFitIsReportedByItsDirectoryAndName)
{
    // Directories deep enough that the last name no longer fits.
    std::string path = "mail";
    while (path.size() + 101 < TREE_PATH_CAPACITY - 100) {
        path += "/" + std::string(100, 'd');
        add(path, ENTRY_DIRECTORY);
    }
    const std::string long_name(200, 'x');
    add(path + "/" + long_name, ENTRY_REGULAR_FILE);
    add(path + "/short", ENTRY_REGULAR_FILE);
    const std::vector<std::string> steps = walk_all("mail");
    ASSERT_GE(steps.size(), 2U);
    EXPECT_EQ(steps[steps.size() - 2], "entry " + path + "/short");
    EXPECT_EQ(steps.back(), "too long " + path + "/" + long_name);
}

// A name as long as Windows allows, 255 UTF-16 units, takes up to three times
// as many bytes of UTF-8: it is handed to the look whole, not cut short to a
// name that may be another file's, or none.
TEST_F(TreeWalkTest, TheLongestNameWindowsGivesIsTakenWhole)
{
    std::string longest;
    for (int i = 0; i < 255; ++i) {
        longest += "\xe5\x8f\x97";  // U+53D7
    }
    add("mail/" + longest, ENTRY_REGULAR_FILE);
    add("mail/" + longest.substr(0, 255), ENTRY_REGULAR_FILE);
    EXPECT_EQ(walk_all("mail"), (std::vector<std::string>{"entry mail/" + longest.substr(0, 255),
                                                          "entry mail/" + longest}));
}

}  // namespace
