// The conversion end to end: the POP files a folder becomes, byte for byte.
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

using namespace std::string_literals;

struct ConversionCase {
    const char* name;
    std::string folder;
    std::vector<std::string> pop_files;
};

class Converts : public EndToEnd, public testing::WithParamInterface<ConversionCase> {};

TEST_P(Converts, EveryMessageIntoItsOwnPopFile)
{
    const ProgramRun run = convert(GetParam().folder);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + std::string(GetParam().pop_files.size(), '.'));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contents_in_order(out), GetParam().pop_files);
}

// A line longer than this arrives in pieces of this length; the folder is
// read in blocks of 64 KiB.
const std::string LONG_TEXT(32766, 'x');
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
const std::string FIRST_SEPARATOR = "From - a\n";

// A message of one line whose second piece begins with the text given. The
// line holds a CR, so it is not copied whole with the plain lines around it
// but read piece by piece.
std::string second_piece_in_block(const std::string& text)
{
    return FIRST_SEPARATOR + "\r" + LONG_TEXT + text;
}

// A line that fills the folder's first block after the separator line, but
// for a long line's first piece and two bytes: the second piece of that line
// crosses the block's edge and is gathered from both blocks.
const std::string FIRST_BLOCK_LINE =
    std::string(BLOCK_SIZE - FIRST_SEPARATOR.size() - LONG_TEXT.size() - 2 - 1, 'f') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Folders, Converts,
    testing::Values(
        ConversionCase{"CrLfFolderWithQuotedLines",
                       "dropped before the first message\r\n"
                       "From - Mon Mar 13 09:15:02 2000\r\n"
                       "Subject: one\r\n\r\n"
                       ">From the start\r\n>FROM x\r\n>From:\r\n>fromage\r\n>>From x\r\n"
                       ">From - x\r\n>from\r\nFrom -\r\nfrom - x\r\nFrom x\r\n>Fro\r\n"
                       "From - Tue Mar 14 17:40:11 2000\r\n"
                       "Subject: two\r\n",
                       {"Subject: one\n\n"
                        "From the start\nFROM x\nFrom:\nfromage\n>>From x\n"
                        "From - x\nfrom\nFrom -\nfrom - x\nFrom x\n>Fro\n",
                        "Subject: two\n"}},
        ConversionCase{"EmptyFolder", "", {}},
        ConversionCase{
            "SeparatorsInARowAndAtTheEnd", "From - a\nFrom - b\nx\nFrom - c\n", {"", "x\n", ""}},
        ConversionCase{"LastLineWithoutLineFeed", "From - a\nx\ny", {"x\ny"}},
        ConversionCase{"NulBytesAreCarried", "From - a\na\0b\nc\n\0\n\0"s, {"a\0b\nc\n\0\n\0"s}},
        ConversionCase{"EndMarkerEndsTheFolder",
                       "From - a\nx\r\n\x1a"
                       "From - b\ny\n",
                       {"x\n"}},
        ConversionCase{"LongSeparatorLineIsWrittenNowhere",
                       "From - " + std::string(40000, 's') + "\nbody\n",
                       {"body\n"}},
        ConversionCase{"SeparatorTextInsideALongLineIsText",
                       "From - a\n" + LONG_TEXT + "From - b\nnext\n",
                       {LONG_TEXT + "From - b\nnext\n"}},
        ConversionCase{"QuoteInsideALongLineIsKept",
                       "From - a\n" + LONG_TEXT + ">From b\n",
                       {LONG_TEXT + ">From b\n"}},
        // Only the first piece of a line can be a separator line or a quoted
        // From line.
        ConversionCase{"SeparatorTextStartingALinesSecondPieceIsText",
                       second_piece_in_block("From - b\nnext\n"),
                       {LONG_TEXT + "From - b\nnext\n"}},
        ConversionCase{"QuoteStartingALinesSecondPieceIsKept",
                       second_piece_in_block(">From b\n"),
                       {LONG_TEXT + ">From b\n"}},
        ConversionCase{"SeparatorTextStartingASecondPieceAcrossBlocksIsText",
                       FIRST_SEPARATOR + FIRST_BLOCK_LINE + LONG_TEXT + "From - b\nnext\n",
                       {FIRST_BLOCK_LINE + LONG_TEXT + "From - b\nnext\n"}},
        ConversionCase{"QuoteStartingASecondPieceAcrossBlocksIsKept",
                       FIRST_SEPARATOR + FIRST_BLOCK_LINE + LONG_TEXT + ">From b\n",
                       {FIRST_BLOCK_LINE + LONG_TEXT + ">From b\n"}},
        // The text's last line, with no line feed, ending at the end of the
        // file or at the end marker, is looked at as any other.
        ConversionCase{"BareSeparatorLineAtTheEnd", "From - a\nx\nFrom - ", {"x\n", ""}},
        ConversionCase{"BareSeparatorLineAtTheEndMarker",
                       "From - a\nx\nFrom - \x1a"
                       "From - b\ny\n",
                       {"x\n", ""}},
        ConversionCase{"BareQuotedFromAtTheEnd", "From - a\nx\n>From", {"x\nFrom"}},
        ConversionCase{"BareQuotedFromAtTheEndMarker",
                       "From - a\nx\n>from\x1a"
                       "From - b\ny\n",
                       {"x\nfrom"}},
        ConversionCase{"LongLineIsCarriedWhole",
                       "From - a\n" + std::string(200000, 'L') + "\r\nend\r\n",
                       {std::string(200000, 'L') + "\nend\n"}}),
    case_name<ConversionCase>);

// A folder of a classic Mac ends its lines with a lone CR. Its first line end
// tells: a run of CRs that no LF follows. Then each CR LF, each other CR and
// each lone LF ends a line, and every line of its POP files ends in LF.
std::string mac_lines_to_the_block_edge(std::size_t left_before_edge)
{
    std::string lines = "From - a\r";
    while (lines.size() + 100 + 20 <= BLOCK_SIZE - left_before_edge) {
        lines += std::string(99, 'm') + "\r";
    }
    return lines + std::string(BLOCK_SIZE - left_before_edge - lines.size() - 1, 'n') + "\r";
}

std::string as_lf_lines(std::string text)
{
    for (char& byte : text) {
        byte = byte == '\r' ? '\n' : byte;
    }
    return text;
}

// A separator line that begins 3 bytes before the edge of the first block.
const std::string MAC_BEFORE_EDGE = mac_lines_to_the_block_edge(3);

INSTANTIATE_TEST_SUITE_P(
    ClassicMacFolders, Converts,
    testing::Values(
        ConversionCase{"BlankLines",
                       "From - a\rSubject: one\r\rbody\r\r\rFrom - b\rtwo\r",
                       {"Subject: one\n\nbody\n\n\n", "two\n"}},
        ConversionCase{"QuotedFromLinesInAnyCase",
                       "From - a\r>From x\r>FROM y\r>fRoM z\r>>From w\rFrom x\r>Fro\r",
                       {"From x\nFROM y\nfRoM z\n>>From w\nFrom x\n>Fro\n"}},
        ConversionCase{"EndMarkerWithTextAfterIt",
                       "From - a\rx\r\x1a"
                       "From - b\ry\r",
                       {"x\n"}},
        ConversionCase{"LineLongerThanTheLimit",
                       "From - a\r" + LONG_TEXT + "From - b\r>From c\rnext\r",
                       {LONG_TEXT + "From - b\nFrom c\nnext\n"}},
        ConversionCase{"SeparatorAcrossTheBlockEdge",
                       MAC_BEFORE_EDGE + "From - b\rnext\r",
                       {as_lf_lines(MAC_BEFORE_EDGE.substr(9)), "next\n"}},
        ConversionCase{"TextBeforeTheFirstSeparator", "dropped\r\rFrom - a\rx\r", {"x\n"}},
        ConversionCase{"FirstLineBlank", "\rFrom - a\rx\r", {"x\n"}},
        ConversionCase{"CrLfInside", "From - a\rx\r\ny\r\r\nz\n\rw", {"x\ny\n\nz\n\nw"}},
        ConversionCase{"LoneCrFirstThenLineFeeds", "From - x\ry\nbody\n", {"y\nbody\n"}},
        // Folders whose first line end is LF or CR LF read as they always
        // did: every CR dropped.
        ConversionCase{"CrCrLfLineEnds", "From - a\r\r\nx\r\r\ny\r\r\n", {"x\ny\n"}},
        ConversionCase{"CrLfThenLoneCrs", "From - a\r\nx\ry\r\n\rz\r", {"xy\nz"}},
        ConversionCase{"LfThenLoneCrs", "From - a\nx\ry\n\r\rz\rw\n", {"xy\nzw\n"}}),
    case_name<ConversionCase>);

// A file with text but no separator line is no folder of messages (a mail
// client's summary file, a plain mailbox): a failure, not an empty success.
// Empty lines, CRs and what follows the end marker are no text.
TEST_F(EndToEnd, FolderWithoutMessages)
{
    const std::vector<std::pair<std::string, int>> cases = {{"text\nmore text", 7},
                                                            {"text\rmore text\r", 7},
                                                            {"\r\r\r", 0},
                                                            {"x", 7},
                                                            {"\0\n"s, 7},
                                                            {"\n\r\n\n", 0},
                                                            {"\x1a"
                                                             "text after the end marker\n",
                                                             0},
                                                            {"", 0}};
    for (const auto& [folder, status] : cases) {
        const ProgramRun run = convert(folder);
        EXPECT_EQ(run.exit_code, status) << folder;
        EXPECT_EQ(
            run.err,
            BANNER + (status == 0 ? "" : error_message("source file holds no messages", inbox)));
    }
    EXPECT_TRUE(list_directory(out).empty());
}

TEST_F(EndToEnd, ConvertsTheSampleFolder)
{
    const ProgramRun run = run_program({FOLDER2POP_SOURCE_DIR "/examples/Inbox", dir.path()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, BANNER + "...");
    const std::vector<std::string> pops = contents_in_order(dir.path());
    ASSERT_EQ(pops.size(), 3U);
    EXPECT_NE(pops[0].find("\nFrom the corner table"), std::string::npos);
    EXPECT_EQ(pops[0].find('\r'), std::string::npos);
}

TEST_F(EndToEnd, PopFilesAreReadableByTheirOwnerOnly)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "Windows has no mode bits: a POP file takes the access rules of "
                        "its directory";
    }
    ASSERT_EQ(convert("From - a\nprivate\n").exit_code, 0);
    ASSERT_EQ(list_directory(out).size(), 1U);
    for (const std::string& name : list_directory(out)) {
        struct stat status {};
        ASSERT_EQ(stat((out + "/" + name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600U) << name;
    }
}

}  // namespace
