// README's recipe for a whole mail profile, run as README gives it, in sh, on
// a small profile: every folder into a POP directory of its own at the same
// place in a matching tree, and no directory for a summary file.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// The sh block of README that follows the recipe's marker.
std::string readme_recipe()
{
    // Finds the recipe's marker, then the first "```sh" fence after it, then the closing fence
    // after that. The 6 skipped is the length of "```sh\n". For example, a fence at offset 100
    // gives a body from 106 up to the closing fence. The result is empty when any of the three is
    // missing.
    const std::string readme = read_file(FOLDER2POP_SOURCE_DIR "/README.md");
    const std::size_t marker = readme.find("<!-- whole-profile recipe, POSIX sh");
    const std::size_t start = readme.find("```sh\n", marker);
    const std::size_t end = readme.find("```\n", start + 6);
    if (marker == std::string::npos || start == std::string::npos || end == std::string::npos) {
        return "";
    }
    return readme.substr(start + 6, end - start - 6);
}

// Every directory below root, relative to it, and what POP files each holds.
void list_tree(const std::string& root, std::vector<std::string>& directories)
{
    // Only directories are collected, as paths relative to root, so root/Archive.sbd/2005 becomes
    // "Archive.sbd/2005". Files are skipped.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_directory()) {
            directories.push_back(std::filesystem::relative(entry.path(), root).string());
        }
    }
    // Sorting makes the comparison independent of the order the iterator visits entries.
    std::sort(directories.begin(), directories.end());
}

TEST_F(EndToEnd, ReadmeRecipeConvertsAWholeProfile)
{
    if (program_is_for_windows() || program_runs_under_emulator()) {
        GTEST_SKIP() << "the recipe starts the program by its name from a POSIX shell, "
                        "as a native POSIX program";
    }
    const std::string recipe = readme_recipe();
    ASSERT_FALSE(recipe.empty()) << "README has no whole-profile recipe for sh";

    // The profile has a top folder, a subfolder tree under Archive.sbd, a name with a blank ("Sent
    // Items") and a .msf summary beside most folders. None of these summaries may produce a POP
    // directory.
    const std::string profile = dir / "mail/profile";
    std::filesystem::create_directories(profile + "/Archive.sbd");
    write_file(profile + "/Inbox", folder_of({"in one\n", "in two\n"}));
    write_file(profile + "/Inbox.msf", "// <!-- summary of Inbox -->\n(1 2 3)\n");
    write_file(profile + "/Archive", folder_of({"archived\n"}));
    write_file(profile + "/Archive.msf", "// <!-- summary of Archive -->\n");
    write_file(profile + "/Archive.sbd/2005", folder_of({"2005 one\n", "2005 two\n"}));
    write_file(profile + "/Archive.sbd/2005.msf", "// <!-- summary of 2005 -->\n");
    write_file(profile + "/Sent Items", folder_of({"sent\n"}));
    // The link lets the recipe start the program by the name folder2pop through PATH.
    std::filesystem::create_directory(dir / "bin");
    std::filesystem::create_symlink(program_under_test(), dir / "bin/folder2pop");

    // HOME and PATH are set ahead of the recipe's own lines, so the recipe works inside the test's
    // directory and finds the linked program first.
    write_file(dir / "recipe.sh",
               "HOME='" + dir.path() + "'\nPATH='" + (dir / "bin") + "':\"$PATH\"\n" + recipe);
    // Both streams go to one file, so any output from the recipe, normal or error, breaks the
    // expectation that it stays empty.
    const int status =
        std::system(("sh '" + (dir / "recipe.sh") + "' >'" + (dir / "said") + "' 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(dir / "said");
    EXPECT_EQ(read_file(dir / "said"), "");

    std::vector<std::string> directories;
    // Archive.sbd shows up as a directory because its subfolder 2005 needs a parent. No entry ends
    // in .msf.
    list_tree(dir / "pop", directories);
    EXPECT_EQ(directories, (std::vector<std::string>{"Archive", "Archive.sbd", "Archive.sbd/2005",
                                                     "Inbox", "Sent Items"}));
    EXPECT_EQ(contents_in_order(dir / "pop/Inbox"),
              (std::vector<std::string>{"in one\n", "in two\n"}));
    EXPECT_EQ(contents_in_order(dir / "pop/Archive"), std::vector<std::string>{"archived\n"});
    EXPECT_EQ(contents_in_order(dir / "pop/Archive.sbd/2005"),
              (std::vector<std::string>{"2005 one\n", "2005 two\n"}));
    EXPECT_EQ(contents_in_order(dir / "pop/Sent Items"), std::vector<std::string>{"sent\n"});
}

}  // namespace
