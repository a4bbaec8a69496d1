// Paths in any script, end to end: folders and directories named in Cyrillic,
// Chinese and a character beyond UTF-16's single units reach their files,
// messages show them byte for byte, and the directory's limit counts bytes.
// Paths are UTF-8 here; the Windows program takes them in UTF-16 and must give
// back the same bytes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

struct ScriptNames {
    const char* name;
    const char* folder;
    const char* directory;
};

void PrintTo(const ScriptNames& names, std::ostream* out)
{
    *out << names.folder << " and " << names.directory;
}

class NamedInAnyScript : public testing::TestWithParam<ScriptNames> {};

TEST_P(NamedInAnyScript, FolderConvertsIntoTheDirectory)
{
    TempDir dir;
    const std::string folder = dir / GetParam().folder;
    const std::string directory = dir / GetParam().directory;
    write_file(folder, "From - a\r\nfirst\r\nFrom - b\nsecond\n");
    std::filesystem::create_directory(directory);
    const ProgramRun run = run_program({folder, directory});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "..");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents_in_order(directory), (std::vector<std::string>{"first\n", "second\n"}));
}

// To a file the message shows the path in UTF-8, as typed.
TEST_P(NamedInAnyScript, MissingFolderShowsItsPath)
{
    TempDir dir;
    const std::string missing = dir / GetParam().folder;
    const ProgramRun run = run_program({missing, dir.path()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, BANNER + error_message("source file could not be opened", missing,
                                              system_reason(ENOENT, "File not found.")));
    EXPECT_TRUE(list_directory(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, NamedInAnyScript,
                         testing::Values(ScriptNames{"Cyrillic", "Входящие.mbx", "Почта"},
                                         ScriptNames{"Chinese", "收件箱", "邮件"},
                                         ScriptNames{"MixedWithBlanks", "Входящие 收件箱.mbx",
                                                     "Почта 邮件"},
                                         // Two UTF-16 units each on Windows: U+1F4EC, U+20BB7.
                                         ScriptNames{"BeyondSingleUnits", "Письма 📬", "邮件 𠮷"}),
                         case_name<ScriptNames>);

// What a terminal got, without the control sequences (ESC [ ... letter) that
// wine's console puts around each write and in place of blanks.
std::string without_control_sequences(const std::string& shown)
{
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown.compare(i, 2, "\x1b[") != 0) {
            text += shown[i];
            continue;
        }
        i += 2;
        while (i < shown.size() && !std::isalpha(static_cast<unsigned char>(shown[i]))) {
            ++i;
        }
    }
    return text;
}

// On a console, too, the path shows as typed: under wine the Windows program
// writes characters to wine's console, which shows them in the terminal's
// UTF-8. (It keeps one UTF-16 unit per cell, so it would show each half of a
// pair of units as U+FFFD.) The long name, of two-byte characters, takes a
// few console writes, and some end inside a character.
TEST(NamedInAnyScript, MissingFolderShowsItsPathOnAConsole)
{
    TempDir dir;
    std::string long_name;
    for (int i = 0; i < 300; ++i) {
        long_name += "Ж";
    }
    RunOptions on_terminal;
    on_terminal.error_on_terminal = true;
    for (const std::string& missing : {dir / "Входящие 收件箱.mbx", dir / long_name}) {
        const ProgramRun run = run_program({missing, dir.path()}, on_terminal);
        EXPECT_EQ(run.exit_code, 2);
        const std::string shown = without_control_sequences(run.err);
        EXPECT_NE(shown.find("Error: The source file could not be opened:"), std::string::npos)
            << shown;
        EXPECT_NE(shown.find(missing), std::string::npos) << shown;
    }
}

// A directory whose path is exactly length bytes long: parts of at most 100
// bytes of the character given, each padded with "d" where another character
// would not fit.
std::string directory_of_length(const std::string& base, std::size_t length,
                                const std::string& character)
{
    std::string path = base;
    while (path.size() < length) {
        std::size_t size = std::min<std::size_t>(length - path.size(), 101);
        if (length - path.size() - size == 1) {
            --size;  // a single byte is too short for a part: "/" and a name
        }
        std::string part = "/";
        while (part.size() + character.size() <= size) {
            part += character;
        }
        part.append(size - part.size(), 'd');
        path += part;
        std::filesystem::create_directory(path);
    }
    EXPECT_EQ(path.size(), length);
    return path;
}

// The directory argument may be 242 bytes long, so that every POP file path
// fits in 255, and the limit counts UTF-8 bytes, not characters: a path of
// 242 bytes is accepted, in one-byte or two-byte characters, and one more
// character is refused.
struct LimitCase {
    const char* name;
    const char* folder;
    const char* character;
};

class DirectoryLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(DirectoryLimit, Is242Utf8Bytes)
{
    TempDir dir;
    const std::string folder = dir / GetParam().folder;
    write_file(folder, "From - a\nx\n");
    const std::string longest = directory_of_length(dir.path(), 242, GetParam().character);
    const ProgramRun accepted = run_program({folder, longest});
    EXPECT_EQ(accepted.exit_code, 0);
    EXPECT_EQ(accepted.err, BANNER + ".");
    const std::vector<std::string> made = list_directory(longest);
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ((longest + "/" + made[0]).size(), 255U);
    EXPECT_EQ(contents_in_order(longest), std::vector<std::string>{"x\n"});

    const std::string too_long = longest + GetParam().character;
    const ProgramRun refused = run_program({folder, too_long});
    EXPECT_EQ(refused.exit_code, 3);
    EXPECT_EQ(refused.err,
              BANNER + error_message("destination directory path is too long", too_long));
}

INSTANTIATE_TEST_SUITE_P(Characters, DirectoryLimit,
                         testing::Values(LimitCase{"OneByte", "Inbox", "d"},
                                         LimitCase{"TwoBytes", "Входящие", "Ж"}),
                         case_name<LimitCase>);

}  // namespace
