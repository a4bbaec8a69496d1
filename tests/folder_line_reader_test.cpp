// The folder line reader: which bytes become which lines, where the text ends,
// long lines in pieces, the 64 KiB block boundary, plain lines copied many at a
// time, and read failures.
#include "folder_input/folder_line_reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// The first bytes of separator lines and quoted From lines, as the run looks
// at them.
constexpr LineStarts LOOKED_AT = {'F', '>'};

constexpr std::size_t MAX_LINE = MAX_LINE_LENGTH;

struct Piece {
    std::string bytes;
    bool continues_line;
    bool at_end_after;  // folder_at_end as the call that delivered it returned
};

struct Reading {
    std::vector<Piece> pieces;
    bool failed = false;
};

FolderStream stream;
LineBuffer line_buffer;

// Reads the whole folder the way the conversion does.
Reading read_all(const std::string& path, const FileSystem& files = system_files())
{
    Reading reading;
    EXPECT_TRUE(open_folder(stream, path.c_str(), files, LOOKED_AT));
    FolderLine line{};
    while (!folder_at_end(stream)) {
        if (read_folder_line(stream, line_buffer, line)) {
            reading.pieces.push_back(
                {std::string(line.bytes, line.length), line.continues_line, folder_at_end(stream)});
        }
    }
    reading.failed = folder_read_failed(stream);
    close_folder(stream);
    return reading;
}

std::vector<std::string> bytes_of(const Reading& reading)
{
    std::vector<std::string> lines;
    for (const Piece& piece : reading.pieces) {
        lines.push_back(piece.bytes);
    }
    return lines;
}

struct LineCase {
    const char* name;
    std::string folder;
    std::vector<std::string> lines;
    bool last_line_ends_text;  // the call that delivers the last line sets the end
};

class FolderLines : public testing::TestWithParam<LineCase> {};

TEST_P(FolderLines, DeliversTheFolderTextAsLines)
{
    TempDir dir;
    write_file(dir / "folder", GetParam().folder);
    const Reading reading = read_all(dir / "folder");
    EXPECT_EQ(bytes_of(reading), GetParam().lines);
    EXPECT_FALSE(reading.failed);
    for (std::size_t i = 0; i < reading.pieces.size(); ++i) {
        const bool last = i + 1 == reading.pieces.size();
        EXPECT_EQ(reading.pieces[i].at_end_after, last && GetParam().last_line_ends_text)
            << "line " << i;
    }
}

using namespace std::string_literals;

// A table of cases, one a line, as the escapes read best.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLines,
    testing::Values(
        LineCase{"CrLfLineEnds", "x\r\ny\r\n", {"x\n", "y\n"}, false},
        LineCase{"LoneCrInsideALine", "x\nab\rcd\n", {"x\n", "abcd\n"}, false},
        LineCase{"CrCrLf", "ab\r\r\n", {"ab\n"}, false},
        LineCase{"EmptyCrLfLines", "\r\n\r\n", {"\n", "\n"}, false},
        LineCase{"CrAfterTheLastLineFeed", "x\n\r", {"x\n"}, false},
        LineCase{"NothingButCrsAfterTheFirstLine", "x\n" + std::string(70000, '\r'), {"x\n"}, false},
        LineCase{"EmptyFile", "", {}, false},
        LineCase{"EndMarkerFirst", "\x1a" "abc\n", {}, false},
        LineCase{"EndMarkerInsideALine", "ab\ncd\x1a" "ef\n", {"ab\n", "cd"}, true},
        LineCase{"CrBeforeTheEndMarker", "x\nab\r\x1a" "cd\n", {"x\n", "ab"}, true},
        LineCase{"EndMarkerAfterALineEnd", "ab\r\n\x1a", {"ab\n"}, false},
        LineCase{"LastLineWithoutLineFeed", "ab\ncd", {"ab\n", "cd"}, true},
        LineCase{"NulBytesAreData", "a\0b\n\0\n"s, {"a\0b\n"s, "\0\n"s}, false},
        LineCase{"OtherBytesPassUnchanged", "\t\x01\x7f\x80\xff\x1b\n", {"\t\x01\x7f\x80\xff\x1b\n"}, false},
        LineCase{"LineOfExactlyTheLimitWithItsLineFeed",
                 std::string(MAX_LINE - 1, 'a') + "\n", {std::string(MAX_LINE - 1, 'a') + "\n"}, false},
        LineCase{"FileOfExactlyTheLimitWithoutLineFeed",
                 std::string(MAX_LINE, 'a'), {std::string(MAX_LINE, 'a')}, false},
        LineCase{"LimitCountsBytesAfterCrRemoval",
                 [] { std::string s = "x\n"; for (std::size_t i = 0; i + 1 < MAX_LINE; ++i) s += "a\r"; return s + "\n"; }(),
                 {"x\n", std::string(MAX_LINE - 1, 'a') + "\n"}, false},
        // The first line end decides: CRs before an LF are dropped in every
        // line, as are CRs anywhere after a first LF.
        LineCase{"CrCrLfLineEnds", "a\r\r\nb\r\r\n", {"a\n", "b\n"}, false},
        LineCase{"CrsBeforeTheFirstLineFeed", "\r\r\na\rb\n", {"\n", "ab\n"}, false},
        LineCase{"LoneCrsAfterAFirstLineFeed", "a\nb\rc\r\rd\n\r", {"a\n", "bcd\n"}, false},
        LineCase{"EndMarkerBeforeAnyLineEnd", "ab\x1a" "c\rd\r", {"ab"}, true}),
    case_name<LineCase>);
// clang-format on

// A folder whose first line end is a lone CR, or a run of CRs that no LF
// follows, is a classic Mac folder: each CR LF, each other CR and each lone LF
// ends a line, and every line ends in LF.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ClassicMac, FolderLines,
    testing::Values(
        LineCase{"LoneCrLineEnds", "a\rb\r", {"a\n", "b\n"}, false},
        LineCase{"BlankLines", "a\r\r\rb\r", {"a\n", "\n", "\n", "b\n"}, false},
        LineCase{"FirstLineBlank", "\ra\r", {"\n", "a\n"}, false},
        LineCase{"LoneCrFirstThenLineFeeds", "ab\rcd\ne\n", {"ab\n", "cd\n", "e\n"}, false},
        LineCase{"CrLfInside", "a\rb\r\nc\rd\n", {"a\n", "b\n", "c\n", "d\n"}, false},
        LineCase{"CrCrLfInside", "a\rb\r\r\nc\r", {"a\n", "b\n", "\n", "c\n"}, false},
        LineCase{"LineFeedThenCr", "a\rb\n\rc\r", {"a\n", "b\n", "\n", "c\n"}, false},
        LineCase{"LastLineWithoutLineEnd", "a\rb", {"a\n", "b"}, true},
        LineCase{"NothingButCrs", std::string(5, '\r'), {"\n", "\n", "\n", "\n", "\n"}, false},
        LineCase{"EndMarkerWithTextAfterIt", "a\rb\x1a" "c\rd\r", {"a\n", "b"}, true},
        LineCase{"CrBeforeTheEndMarker", "ab\r\x1a" "cd\r", {"ab\n"}, false},
        LineCase{"CrsBeforeTheEndMarker", "ab\r\r\x1a" "cd\r", {"ab\n", "\n"}, false},
        LineCase{"NulBytesAreData", "a\0b\r\0\r"s, {"a\0b\n"s, "\0\n"s}, false},
        LineCase{"LineOfExactlyTheLimitWithItsCr",
                 std::string(MAX_LINE - 1, 'a') + "\rb\r", {std::string(MAX_LINE - 1, 'a') + "\n", "b\n"}, false},
        LineCase{"LineLongerThanTheLimit",
                 "x\r" + std::string(MAX_LINE + 5, 'a') + "\rb\r",
                 {"x\n", std::string(MAX_LINE, 'a'), "aaaaa\n", "b\n"}, false},
        LineCase{"FirstLineLongerThanTheLimit",
                 std::string(MAX_LINE, 'a') + "\r\rb\r", {std::string(MAX_LINE, 'a'), "\n", "\n", "b\n"}, false}),
    case_name<LineCase>);
// clang-format on

// The CRs of the first line end, where they reach the end of a block, are
// told by the byte after them in the next: a line end each in a Mac folder,
// dropped before an LF. An LF first in a block after a Mac folder's block
// that ends in a CR is that CR's pair.
TEST(FolderBlocks, CrsAtABlocksEndAreToldByTheNextBlock)
{
    // The first line fills the block but for crs bytes; pieces of it come
    // first, cut at the limit.
    const auto first_line_pieces = [](std::size_t crs) {
        const std::string line(FOLDER_BLOCK_SIZE - crs, 'a');
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < line.size(); at += MAX_LINE) {
            pieces.push_back(line.substr(at, MAX_LINE));
        }
        return pieces;
    };
    const auto lines = [](std::vector<std::string> first, std::vector<std::string> rest) {
        first.back() += rest.front();
        first.insert(first.end(), rest.begin() + 1, rest.end());
        return first;
    };
    struct BlockCase {
        std::string after_first_line;
        std::size_t crs_in_first_block;
        std::vector<std::string> rest;  // the last piece's end, then the lines after it
    };
    const std::vector<BlockCase> cases = {
        {"\r\r\rb\r", 2, {"\n", "\n", "\n", "b\n"}},
        {"\r\r\r\nb\r\n", 2, {"\n", "b\n"}},
        {"\r\x1a"
         "b\r",
         1,
         {"\n"}},
        {"\r", 1, {"\n"}},
        {std::string(2 * FOLDER_BLOCK_SIZE + 9, '\r') + "b\r", FOLDER_BLOCK_SIZE / 2,
         [] {
             std::vector<std::string> rest(2 * FOLDER_BLOCK_SIZE + 9, "\n");
             rest.push_back("b\n");
             return rest;
         }()},
        {std::string(2 * FOLDER_BLOCK_SIZE + 9, '\r') + "\nb\r",
         FOLDER_BLOCK_SIZE / 2,
         {"\n", "b"}},
    };
    for (const BlockCase& c : cases) {
        TempDir dir;
        write_file(dir / "folder",
                   std::string(FOLDER_BLOCK_SIZE - c.crs_in_first_block, 'a') + c.after_first_line);
        EXPECT_EQ(bytes_of(read_all(dir / "folder")),
                  lines(first_line_pieces(c.crs_in_first_block), c.rest))
            << c.after_first_line.size() << " bytes after the first line";
    }

    // A Mac folder's CR last in a block: with an LF first in the next it
    // makes one line end, with a CR two.
    for (const char* next : {"\n", "\r"}) {
        TempDir dir;
        std::string folder = "x\r";
        std::vector<std::string> expected = {"x\n"};
        while (folder.size() + 100 <= FOLDER_BLOCK_SIZE - 20) {
            folder += std::string(99, 'y') + "\r";
            expected.push_back(std::string(99, 'y') + "\n");
        }
        const std::string tail(FOLDER_BLOCK_SIZE - 1 - folder.size(), 'z');
        folder += tail + "\r";
        ASSERT_EQ(folder.size(), FOLDER_BLOCK_SIZE);
        write_file(dir / "folder", folder + next + "last\r");
        expected.push_back(tail + "\n");
        if (*next == '\r') {
            expected.push_back("\n");
        }
        expected.push_back("last\n");
        EXPECT_EQ(bytes_of(read_all(dir / "folder")), expected) << "next: " << int{*next};
    }
}

TEST(FolderLongLines, ArriveInPiecesAndOnlyLaterPiecesContinueALine)
{
    TempDir dir;
    const std::string first(MAX_LINE, 'a');
    const std::string second(MAX_LINE, 'b');
    const std::string third(100, 'c');
    write_file(dir / "folder", "From x\n" + first + second + third + "\n" + first + "\nz\n");
    const Reading reading = read_all(dir / "folder");
    ASSERT_EQ(reading.pieces.size(), 7U);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"From x\n", false}, {first, false}, {second, true}, {third + "\n", true},
        {first, false},      {"\n", true},   {"z\n", false}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reading.pieces[i].bytes, expected[i].first) << "piece " << i;
        EXPECT_EQ(reading.pieces[i].continues_line, expected[i].second) << "piece " << i;
    }
}

TEST(FolderBlocks, CrAsTheLastByteOfABlockIsRemovedAndTheLineGoesOn)
{
    TempDir dir;
    std::string folder;
    std::vector<std::string> expected;
    while (folder.size() + 100 <= FOLDER_BLOCK_SIZE - 36) {
        folder += std::string(98, 'x') + "\r\n";
        expected.push_back(std::string(98, 'x') + "\n");
    }
    // 35 bytes of y, then the CR as the block's last byte, the LF in the next.
    const std::string tail(FOLDER_BLOCK_SIZE - 1 - folder.size(), 'y');
    folder += tail + "\r";
    ASSERT_EQ(folder.size(), FOLDER_BLOCK_SIZE);
    folder += "\nlast\r\n";
    expected.push_back(tail + "\n");
    expected.push_back("last\n");
    write_file(dir / "folder", folder);
    EXPECT_EQ(bytes_of(read_all(dir / "folder")), expected);
}

TEST(FolderBlocks, EndMarkerInALaterBlockEndsTheTextThere)
{
    TempDir dir;
    const std::string line = std::string(1000, 'q') + "\r\n";
    std::string folder;
    for (int i = 0; i < 100; ++i) {  // about 100 KiB: the marker is in the second block
        folder += line;
    }
    write_file(dir / "folder", folder +
                                   "tail\x1a"
                                   "after the marker\n" +
                                   folder);
    const Reading reading = read_all(dir / "folder");
    ASSERT_EQ(reading.pieces.size(), 101U);
    EXPECT_EQ(reading.pieces[99].bytes, std::string(1000, 'q') + "\n");
    EXPECT_EQ(reading.pieces[100].bytes, "tail");
    EXPECT_TRUE(reading.pieces[100].at_end_after);
}

TEST(FolderBlocks, CrsAcrossManyBlocksNeverEndTheText)
{
    TempDir dir;
    write_file(dir / "folder", "a\n" + std::string(3 * FOLDER_BLOCK_SIZE, '\r') + "b\n");
    EXPECT_EQ(bytes_of(read_all(dir / "folder")), (std::vector<std::string>{"a\n", "b\n"}));
}

TEST(FolderReadFailure, EndsTheTextAndLosesTheLineInProgress)
{
    TempDir dir;
    // Line 3 crosses into the second block, whose read fails.
    const std::string text = std::string(32000, 'a') + "\n";
    write_file(dir / "folder", text + text + std::string(2000, 'b') + "\nlast\n");
    fake::reset();
    fake::file_faults.fail_read_at = 2;
    const Reading reading = read_all(dir / "folder", fake::files());
    EXPECT_EQ(bytes_of(reading), (std::vector<std::string>{text, text}));
    EXPECT_TRUE(reading.failed);

    // Once failed, the stream gives nothing more and stays at its end.
    fake::reset();
    fake::file_faults.fail_read_at = 1;
    FolderLine line{};
    ASSERT_TRUE(open_folder(stream, (dir / "folder").c_str(), fake::files(), LOOKED_AT));
    EXPECT_FALSE(read_folder_line(stream, line_buffer, line));
    EXPECT_TRUE(folder_at_end(stream));
    EXPECT_FALSE(read_folder_line(stream, line_buffer, line));
    EXPECT_EQ(fake::file_faults.reads, 1);
    close_folder(stream);
}

// Plain lines are copied many at a time: the reader stops before a line the
// caller must look at (one that begins with a byte of "F>"), a line that holds
// a CR not just before its line feed or the end marker, a line that does not
// end in the block or does not fit; read_folder_line then delivers that line.
struct PlainCase {
    const char* name;
    std::string folder;  // after a first line, "start\n", read on its own
    std::size_t room;
    std::string copied;
    std::string next_line;  // what read_folder_line delivers next ("" for none)
};

class FolderPlainLines : public testing::TestWithParam<PlainCase> {};

// count lines of 0 to 40 lower-case letters, no two alike side by side, each
// ending in line_end: many steps of the copy, with line ends anywhere in them.
std::string many_lines(std::size_t count, const std::string& line_end)
{
    std::string lines;
    for (std::size_t line = 0; line < count; ++line) {
        for (std::size_t letter = 0; letter < line % 41; ++letter) {
            lines += static_cast<char>('a' + (line + letter) % 26);
        }
        lines += line_end;
    }
    return lines;
}

std::string repeated(const std::string& bytes, std::size_t count)
{
    std::string all;
    for (std::size_t time = 0; time < count; ++time) {
        all += bytes;
    }
    return all;
}

const std::string CR_LF_LINES = many_lines(300, "\r\n");
const std::string LF_LINES = many_lines(300, "\n");
const std::string COPIED_LINES = many_lines(300, "\n");
// The whole lines that fit in 3,000 bytes, and the length of the next one.
const std::size_t FIT = COPIED_LINES.rfind('\n', 2999) + 1;
const std::size_t NEXT_LINE_LENGTH = COPIED_LINES.find('\n', FIT) + 1 - FIT;

TEST_P(FolderPlainLines, AreCopiedUpToTheFirstLineThatIsNot)
{
    TempDir dir;
    write_file(dir / "folder", "start\n" + GetParam().folder);
    FolderLine line{};
    ASSERT_TRUE(open_folder(stream, (dir / "folder").c_str(), system_files(), LOOKED_AT));
    ASSERT_TRUE(read_folder_line(stream, line_buffer, line));
    std::string out(GetParam().room + 1, '#');
    const std::size_t copied = copy_plain_folder_lines(stream, out.data(), GetParam().room);
    EXPECT_EQ(out.substr(0, copied), GetParam().copied);
    EXPECT_EQ(out.back(), '#') << "nothing written past the room";
    const bool more = read_folder_line(stream, line_buffer, line);
    EXPECT_EQ(more ? std::string(line.bytes, line.length) : "", GetParam().next_line);
    close_folder(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPlainLines,
    testing::Values(
        PlainCase{"LfAndCrLfLinesToTheEnd", "a\nb\r\n\r\n\nc\r\n", 100, "a\nb\n\n\nc\n", ""},
        PlainCase{"UpToALineBeginningWithF", "a\nFrom x\nb\n", 100, "a\n", "From x\n"},
        PlainCase{"UpToALineBeginningWithAQuote", "a\r\n>From x\r\n", 100, "a\n", ">From x\n"},
        PlainCase{"NoneWhenTheFirstIsLookedAt", "Fa\nb\n", 100, "", "Fa\n"},
        PlainCase{"LowerCaseAndOtherBytesArePlain", "from\n\0F\n f\n", 100, "from\n\0F\n f\n", ""},
        PlainCase{"UpToACrInsideALine", "a\nb\rc\nd\n", 100, "a\n", "bc\n"},
        PlainCase{"UpToTwoCrsBeforeALineFeed", "a\nb\r\r\nd\n", 100, "a\n", "b\n"},
        PlainCase{"UpToTheEndMarker",
                  "a\nb\x1a"
                  "c\n",
                  100, "a\n", "b"},
        PlainCase{"UpToALineThatDoesNotEndInTheBlock", "a\nb", 100, "a\n", "b"},
        PlainCase{"UpToALineThatDoesNotFit", "abc\ndef\n", 5, "abc\n", "def\n"},
        PlainCase{"ALineThatFillsTheRoomExactly", "abc\r\ndef\n", 4, "abc\n", "def\n"},
        PlainCase{"NoneWhenTheFirstDoesNotFit", "abc\ndef\n", 3, "", "abc\n"},
        PlainCase{"LfLinesThenCrLfLinesThenLfLines", "a\nb\nc\r\nd\r\ne\nf\n", 100,
                  "a\nb\nc\nd\ne\nf\n", ""},
        PlainCase{"LfLinesUpToOneBeginningWithF", "a\nb\nc\nFrom\nd\n", 100, "a\nb\nc\n", "From\n"},
        PlainCase{"LfLinesUpToACrInsideALine", "a\nb\nc\rd\ne\n", 100, "a\nb\n", "cd\n"},
        PlainCase{"LfLinesUpToTheEndMarker",
                  "a\nb\nc\x1a"
                  "d\n",
                  100, "a\nb\n", "c"},
        PlainCase{"LfLinesUpToOneThatDoesNotFit", "ab\ncd\nef\ngh\n", 7, "ab\ncd\n", "ef\n"},
        PlainCase{"LfLinesFillingTheRoomExactly", "ab\ncd\nef\ngh\n", 9, "ab\ncd\nef\n", "gh\n"},
        // The line that ends a run has more lines after it, so that the
        // copy meets it in the middle of its steps, not in its last bytes.
        PlainCase{"ManyCrLfLinesUpToALineBeginningWithF", CR_LF_LINES + "From x\r\n" + CR_LF_LINES,
                  20000, COPIED_LINES, "From x\n"},
        PlainCase{"ManyLfLinesUpToALineBeginningWithAQuote", LF_LINES + ">From\n" + LF_LINES, 20000,
                  COPIED_LINES, ">From\n"},
        PlainCase{"ManyCrLfLinesUpToACrInsideALine", CR_LF_LINES + "ab\rc\r\n" + CR_LF_LINES, 20000,
                  COPIED_LINES, "abc\n"},
        PlainCase{"ManyLfLinesUpToTheEndMarker",
                  LF_LINES +
                      "ab\x1a"
                      "c\n" +
                      LF_LINES,
                  20000, COPIED_LINES, "ab"},
        PlainCase{"ManyLinesWithTabsAndOtherControlBytes",
                  many_lines(300, "\t\x01\r\n") + "F\n" + LF_LINES, 20000,
                  many_lines(300, "\t\x01\n"), "F\n"},
        PlainCase{"BlankCrLfLinesSideBySide", repeated("\r\n", 200) + "F\n" + LF_LINES, 20000,
                  repeated("\n", 200), "F\n"},
        PlainCase{"ManyCrLfLinesUpToOneThatDoesNotFit", CR_LF_LINES, 3000,
                  COPIED_LINES.substr(0, FIT), COPIED_LINES.substr(FIT, NEXT_LINE_LENGTH)},
        PlainCase{"ALineLongerThanTheLimitIsCopiedWhole", std::string(MAX_LINE + 10, 'a') + "\nb\n",
                  2 * MAX_LINE, std::string(MAX_LINE + 10, 'a') + "\nb\n", ""}),
    case_name<PlainCase>);

TEST(FolderPlainLines, NoneAfterAPieceCutAtTheLimit)
{
    TempDir dir;
    write_file(dir / "folder", std::string(MAX_LINE + 1, 'a') + "\nb\n");
    FolderLine line{};
    ASSERT_TRUE(open_folder(stream, (dir / "folder").c_str(), system_files(), LOOKED_AT));
    ASSERT_TRUE(read_folder_line(stream, line_buffer, line));
    ASSERT_EQ(line.length, MAX_LINE);
    char out[100];
    EXPECT_EQ(copy_plain_folder_lines(stream, out, sizeof out), 0U);
    ASSERT_TRUE(read_folder_line(stream, line_buffer, line));
    EXPECT_EQ(std::string(line.bytes, line.length), "a\n");
    EXPECT_TRUE(line.continues_line);
    EXPECT_EQ(copy_plain_folder_lines(stream, out, sizeof out), 2U);
    EXPECT_EQ(std::string(out, 2), "b\n");
    close_folder(stream);
}

TEST(FolderEnd, LeavesThePreviousLineAsItWas)
{
    TempDir dir;
    write_file(dir / "folder", "only\n");
    FolderLine line{};
    ASSERT_TRUE(open_folder(stream, (dir / "folder").c_str(), system_files(), LOOKED_AT));
    ASSERT_TRUE(read_folder_line(stream, line_buffer, line));
    const FolderLine delivered = line;
    EXPECT_FALSE(folder_at_end(stream));
    EXPECT_FALSE(read_folder_line(stream, line_buffer, line));
    EXPECT_TRUE(folder_at_end(stream));
    EXPECT_EQ(line.bytes, delivered.bytes);
    EXPECT_EQ(std::string(line.bytes, line.length), "only\n");
    close_folder(stream);
}

TEST(FolderOpen, RefusesMissingFilesAndDirectories)
{
    TempDir dir;
    EXPECT_FALSE(open_folder(stream, (dir / "missing").c_str(), system_files(), LOOKED_AT));
    close_folder(stream);  // nothing open: nothing happens
    EXPECT_FALSE(open_folder(stream, dir.path().c_str(), system_files(), LOOKED_AT));
    EXPECT_FALSE(open_folder(stream, "", system_files(), LOOKED_AT));
}

}  // namespace
