// A path on folder2pop-tree's console: as it is, or whole in double quotes
// with C escapes when a byte of it would act on the terminal or make the
// line read otherwise; each write holds whole characters, as the Windows
// console needs them.
#include "tree/shown_path.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"

namespace {

std::vector<std::string> writes;

void keep_write(const char* text, std::size_t length)
{
    writes.emplace_back(text, length);
}

const Console keeping_console = {keep_write};

struct ShownCase {
    const char* name;
    const char* path;
    const char* shown;
    bool backslash_separates = false;
};

// A failure names the case: its path may hold what a terminal acts on.
void PrintTo(const ShownCase& shown, std::ostream* out)
{
    *out << shown.name;
}

class ShownPath : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownPath, IsThePathOrItsQuotedForm)
{
    writes.clear();
    write_shown_path(keeping_console, GetParam().path, GetParam().backslash_separates);
    std::string shown;
    for (const std::string& written : writes) {
        EXPECT_FALSE(written.empty());
        EXPECT_FALSE((static_cast<unsigned char>(written[0]) & 0xC0) == 0x80)
            << "a write begins within a character: " << written;
        shown += written;
    }
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShownPath,
    testing::Values(ShownCase{"Plain", "Local.sbd/Inbox", "Local.sbd/Inbox"},
                    ShownCase{"Utf8", "Ordner.sbd/Überweisungen 📬", "Ordner.sbd/Überweisungen 📬"},
                    ShownCase{"NoUtf8", "caf\xe9", "caf\xe9"},
                    ShownCase{"NoBreakSpaceAfterC2", "a\xc2\xa0z", "a\xc2\xa0z"},
                    ShownCase{"LoneC1ByteIsNoUtf8", "a\x9b[2K", "a\x9b[2K"},
                    ShownCase{"ForgedLine", "x\rInbox: converted before\n\x1b[2KSent",
                              "\"x\\rInbox: converted before\\n\\033[2KSent\""},
                    ShownCase{"TerminalTitle", "\x1b]0;title\x07", "\"\\033]0;title\\007\""},
                    ShownCase{"Tab", "a\tb", "\"a\\tb\""},
                    ShownCase{"Quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
                    ShownCase{"Backslash", "a\\b", "\"a\\\\b\""},
                    ShownCase{"Delete", "a\x7f", "\"a\\177\""},
                    ShownCase{"FirstAndLastControls", "\x01\x1f", "\"\\001\\037\""},
                    ShownCase{"C1Controls", "\xc2\x80x\xc2\x9b[2K\xc2\x9f",
                              "\"\\302\\200x\\302\\233[2K\\302\\237\""},
                    ShownCase{"WholePathQuotedUtf8KeptWithin", "Local.sbd/café\n",
                              "\"Local.sbd/café\\n\""},
                    ShownCase{"BackslashThatSeparates", "C:\\Mail\\POP", "C:\\Mail\\POP", true},
                    ShownCase{"BackslashThatSeparatesWithinQuotes", "C:\\Mail\\In\x1b",
                              "\"C:\\\\Mail\\\\In\\033\"", true}),
    case_name<ShownCase>);

}  // namespace
