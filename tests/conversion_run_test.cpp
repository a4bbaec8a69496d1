// The conversion run in process, on a clock and files that the tests control:
// exact names, the wait between them, never overwriting, and every failure
// ending in its own status with no incomplete POP file left.
#include "app/conversion_run.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/pop_file_writer.hpp"
#include "folder_input/folder_line_reader.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/fake_platform.hpp"
#include "tests/support/program_texts.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

const std::string BANNER = banner_text();

class ConversionRun : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::clock_state.now_ms = fake::at(14, 25, 36, 789);
        std::filesystem::create_directory(out);
    }

    RunStatus convert(const std::string& folder_bytes)
    {
        write_file(folder, folder_bytes);
        return convert_file(folder, out);
    }

    static RunStatus convert_file(const std::string& source, const std::string& target)
    {
        const char* argv[] = {"folder2pop", source.c_str(), target.c_str(), nullptr};
        return run_conversion(3, argv, fake::platform());
    }

    TempDir dir;
    std::string folder = dir / "Inbox";
    std::string out = dir / "out";
};

// Each name is the clock's when the message starts, read again after any
// sleep: a sleep that runs long (a busy machine) shows in the names, and the
// next wait is to the next tenth from where the clock has got to.
struct ClockCase {
    const char* name;
    std::int64_t sleep_advances_ms;  // -1: each sleep as long as asked
    std::vector<std::string> names;
    std::vector<std::uint32_t> sleeps;
};

class ConversionClock : public ConversionRun, public testing::WithParamInterface<ClockCase> {};

TEST_P(ConversionClock, NamesFilesFromTheClockAndSleepsToTheNextTenth)
{
    fake::clock_state.sleep_advances_ms = GetParam().sleep_advances_ms;
    EXPECT_EQ(convert("before\nFrom - 1\none\nFrom - 2\ntwo\r\nFrom - 3\n>From three"), STATUS_OK);
    EXPECT_EQ(fake::console_text, BANNER + "...");
    EXPECT_EQ(list_directory(out), GetParam().names);
    ASSERT_EQ(GetParam().names.size(), 3U);
    EXPECT_EQ(read_file(out + "/" + GetParam().names[0]), "one\n");
    EXPECT_EQ(read_file(out + "/" + GetParam().names[1]), "two\n");
    EXPECT_EQ(read_file(out + "/" + GetParam().names[2]), "From three");
    // One sleep to each next tenth, no spinning.
    EXPECT_EQ(fake::clock_state.sleeps, GetParam().sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, ConversionClock,
    testing::Values(
        // 36.789 -> 36.800 -> 36.900.
        ClockCase{"AsLongAsAsked", -1, {"C2AT44C5.POP", "C2AT44C6.POP", "C2AT44C7.POP"}, {11, 100}},
        // 36.789, then 11 ms asked but 36.939 reached, then 61 ms asked to
        // reach 37.000 but 37.089 reached.
        ClockCase{"RunningLong", 150, {"C2AT44C5.POP", "C2AT44C7.POP", "C2AT44C8.POP"}, {11, 61}}),
    case_name<ClockCase>);

TEST_F(ConversionRun, PassesOverNamesThatExistAndLeavesThemUntouched)
{
    write_file(out + "/C2AT44C5.POP", "an earlier run's message");
    write_file(dir / "precious", "not ours to overwrite");
    ASSERT_EQ(symlink((dir / "precious").c_str(), (out + "/C2AT44C6.POP").c_str()), 0);

    EXPECT_EQ(convert("From - 1\none\nFrom - 2\ntwo\n"), STATUS_OK);
    EXPECT_EQ(fake::console_text, BANNER + "..");
    EXPECT_EQ(read_file(out + "/C2AT44C5.POP"), "an earlier run's message");
    EXPECT_EQ(read_file(dir / "precious"), "not ours to overwrite");
    EXPECT_EQ(read_file(out + "/C2AT44C7.POP"), "one\n");
    EXPECT_EQ(read_file(out + "/C2AT44C8.POP"), "two\n");
    EXPECT_EQ(list_directory(out).size(), 4U);
}

// Where files are written under ".TMP" names, a file goes under a name other
// than the one it was made for only while the run holds that name's ".TMP":
// taken before the name is looked at, passed over when someone else has it,
// and removed after.
TEST_F(ConversionRun, NamesAFileOnlyWhileHoldingTheNewNamesTemporaryName)
{
    fake::file_faults.temporary_names = true;
    write_file(out + "/C2AT44C5.POP", "an earlier run's message");
    write_file(out + "/C2AT44C6.TMP", "another run's message in progress");

    EXPECT_EQ(convert("From - 1\none\n"), STATUS_OK);
    EXPECT_EQ(fake::file_calls, (std::vector<std::string>{
                                    "create", "write", "flush", "name C2AT44C5.POP",
                                    "hold C2AT44C6.TMP", "hold C2AT44C7.TMP", "name C2AT44C7.POP",
                                    "release C2AT44C7.TMP", "flush directory"}));
    EXPECT_EQ(list_directory(out),
              (std::vector<std::string>{"C2AT44C5.POP", "C2AT44C6.TMP", "C2AT44C7.POP"}));
    EXPECT_EQ(read_file(out + "/C2AT44C5.POP"), "an earlier run's message");
    EXPECT_EQ(read_file(out + "/C2AT44C6.TMP"), "another run's message in progress");
    EXPECT_EQ(read_file(out + "/C2AT44C7.POP"), "one\n");
}

// Where a run cannot remove a ".TMP" file of its own (a directory where
// files may be added but not removed), it still reports the first failure,
// showing the file that failed and the reason, and then names every ".TMP"
// file it leaves. A ".TMP" file someone else removed first counts as
// removed: it is neither a failure nor left. The fake names files by a hard
// link, then removes the ".TMP" name; the first message's first name is
// taken.
struct LeftCase {
    const char* name;
    int fail_write_at = 0;
    int fail_read_at = 0;
    bool fail_hold = false;
    bool fail_release = false;
    bool vanish = false;
    RunStatus status = STATUS_DESTINATION_NOT_WRITTEN;
    const char* what = "destination file could not be written";
    const char* shown = "";  // in the directory; "" for the folder
    int error = 0;
    std::vector<std::string> left;  // in the order the message names them
    std::vector<std::string> files;
};

class ConversionLeavesFiles : public ConversionRun, public testing::WithParamInterface<LeftCase> {};

TEST_P(ConversionLeavesFiles, ReportsTheFirstFailureAndNamesEveryFileLeft)
{
    const LeftCase& c = GetParam();
    fake::file_faults.temporary_names = true;
    fake::file_faults.fail_write_at = c.fail_write_at;
    fake::file_faults.fail_read_at = c.fail_read_at;
    fake::file_faults.fail_hold = c.fail_hold;
    fake::file_faults.fail_release = c.fail_release;
    fake::file_faults.temporaries_vanish = c.vanish;
    write_file(out + "/C2AT44C5.POP", "an earlier run's message");

    // Two messages, the second in the folder's second block; one message
    // there when the read of that block fails.
    const std::string big(70000, 't');
    const bool one_message = c.fail_read_at > 0;
    EXPECT_EQ(convert(one_message ? "From - 1\n" + big : "From - 1\none\nFrom - 2\n" + big),
              c.status);
    std::vector<std::string> left;
    for (const std::string& name : c.left) {
        left.push_back(out + "/" + name);
    }
    const std::string shown = c.shown[0] == '\0' ? folder : out + "/" + c.shown;
    EXPECT_EQ(
        fake::console_text,
        BANNER + (one_message ? "." : "..") +
            (c.status == STATUS_OK ? "" : error_text(c.what, shown, std::strerror(c.error), left)));
    EXPECT_EQ(list_directory(out), c.files);
}

INSTANTIATE_TEST_SUITE_P(Removals, ConversionLeavesFiles,
                         testing::Values(
                             // Named whole under the next name by a link: its own ".TMP" is a
                             // second name of it, and the ".TMP" held for the name stays too.
                             LeftCase{.name = "BothNamesWhenTheFirstNameWasTaken",
                                      .fail_release = true,
                                      .shown = "C2AT44C5.TMP",
                                      .error = EPERM,
                                      .left = {"C2AT44C5.TMP", "C2AT44C6.TMP"},
                                      .files = {"C2AT44C5.POP", "C2AT44C5.TMP", "C2AT44C6.POP",
                                                "C2AT44C6.TMP"}},
                             // A message that could not be written stays under its ".TMP" name;
                             // the write is what failed.
                             LeftCase{.name = "FileOfAFailedWrite",
                                      .fail_write_at = 1,
                                      .fail_release = true,
                                      .shown = "C2AT44C5.POP",
                                      .error = ENOSPC,
                                      .left = {"C2AT44C5.TMP"},
                                      .files = {"C2AT44C5.POP", "C2AT44C5.TMP"}},
                             // The folder fails while the one message is written: still status
                             // 6, and the message's ".TMP" file is named.
                             LeftCase{.name = "FileOfAFailedRead",
                                      .fail_read_at = 2,
                                      .fail_release = true,
                                      .status = STATUS_SOURCE_NOT_READ,
                                      .what = "source file could not be read",
                                      .error = EIO,
                                      .left = {"C2AT44C5.TMP"},
                                      .files = {"C2AT44C5.POP", "C2AT44C5.TMP"}},
                             // The ".TMP" of the next name cannot be made: that file is what
                             // failed, and the message's own ".TMP" is removed.
                             LeftCase{.name = "RefusedHold",
                                      .fail_hold = true,
                                      .shown = "C2AT44C6.TMP",
                                      .error = EIO,
                                      .left = {},
                                      .files = {"C2AT44C5.POP"}},
                             // Each ".TMP" name is gone before the run removes it: its own after
                             // the link, the one held for the next name, and the second file's.
                             LeftCase{.name = "NoneWhenGoneBeforeTheirRemoval",
                                      .vanish = true,
                                      .status = STATUS_OK,
                                      .left = {},
                                      .files = {"C2AT44C5.POP", "C2AT44C6.POP", "C2AT44C7.POP"}},
                             // The message of a failed read is gone before it is discarded.
                             LeftCase{.name = "FileOfAFailedReadGoneBeforeItsRemoval",
                                      .fail_read_at = 2,
                                      .vanish = true,
                                      .status = STATUS_SOURCE_NOT_READ,
                                      .what = "source file could not be read",
                                      .error = EIO,
                                      .left = {},
                                      .files = {"C2AT44C5.POP"}}),
                         case_name<LeftCase>);

// Plain lines go from the folder's block to the POP file many at a time, the
// others one by one; mixed, over several blocks of the folder and several
// 64 KiB buffers of each POP file, they give the same bytes as line by line.
TEST_F(ConversionRun, CarriesLinesOfEveryKindAcrossBlocksAndBuffers)
{
    struct Kind {
        std::string folder;
        std::string pop;
    };
    const std::string long_line(MAX_LINE_LENGTH + 1000, 'x');
    const std::vector<Kind> kinds = {
        {"plain text\n", "plain text\n"},
        {"plain text, CR LF\r\n", "plain text, CR LF\n"},
        {"\n", "\n"},
        {"\r\n", "\n"},
        {">From quoted\r\n", "From quoted\n"},
        {">from quoted\n", "from quoted\n"},
        {">>From kept\n", ">>From kept\n"},
        {"From me, not a separator\n", "From me, not a separator\n"},
        {"Fine\r\n", "Fine\n"},
        {"a CR\rinside\r\n", "a CRinside\n"},
        {std::string("\0NUL first\n", 12), std::string("\0NUL first\n", 12)},
    };
    std::string text = "text before the first message\r\n";
    std::vector<std::string> expected;
    for (std::size_t message = 0; message < 3; ++message) {
        text += "From - " + std::to_string(message) + "\r\n";
        expected.emplace_back();
        for (std::size_t i = 0; text.size() < (message + 1) * 150000; ++i) {
            const Kind& kind = i % 500 == 250 ? Kind{long_line + "\r\n", long_line + "\n"}
                                              : kinds[(i * 7 + message) % kinds.size()];
            text += kind.folder;
            expected.back() += kind.pop;
        }
    }
    EXPECT_EQ(convert(text), STATUS_OK);
    const std::vector<std::string> names = list_directory(out);
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read_file(out + "/" + names[i]), expected[i]) << names[i];
    }
}

// The fake's writes fail as on a full disk, its flushes and namings with an
// I/O error.
struct WriteFault {
    const char* name;
    int fail_write_at;
    int fail_flush_at;
    int fail_name_at;
    std::string dots;
    std::vector<std::string> files_left;
    const char* failed_file;
};

std::string reason_of(const WriteFault& fault)
{
    return std::strerror(fault.fail_write_at > 0 ? ENOSPC : EIO);
}

class ConversionWriteFault : public ConversionRun,
                             public testing::WithParamInterface<WriteFault> {};

// Message one is small; message two outgrows the POP file's write buffer by
// half, so its first write happens while it is being copied; message three is
// small.
TEST_P(ConversionWriteFault, RemovesTheIncompleteFileAndStops)
{
    fake::file_faults.fail_write_at = GetParam().fail_write_at;
    fake::file_faults.fail_flush_at = GetParam().fail_flush_at;
    fake::file_faults.fail_name_at = GetParam().fail_name_at;
    const std::string big(POP_WRITE_BUFFER_SIZE + POP_WRITE_BUFFER_SIZE / 2, 'b');
    EXPECT_EQ(convert("From - 1\none\nFrom - 2\n" + big + "\nFrom - 3\nthree\n"),
              STATUS_DESTINATION_NOT_WRITTEN);
    EXPECT_EQ(fake::console_text,
              BANNER + GetParam().dots +
                  error_text("destination file could not be written",
                             out + "/" + GetParam().failed_file, reason_of(GetParam())));
    EXPECT_EQ(list_directory(out), GetParam().files_left);
    if (!GetParam().files_left.empty()) {
        EXPECT_EQ(read_file(out + "/C2AT44C5.POP"), "one\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConversionWriteFault,
    testing::Values(
        WriteFault{"FirstFileWhenItIsCompleted", 1, 0, 0, "..", {}, "C2AT44C5.POP"},
        WriteFault{"FlushOfTheFirstFile", 0, 1, 0, "..", {}, "C2AT44C5.POP"},
        WriteFault{"NamingOfTheFirstFile", 0, 0, 1, "..", {}, "C2AT44C5.POP"},
        WriteFault{"BigFileWhileCopying", 2, 0, 0, "..", {"C2AT44C5.POP"}, "C2AT44C6.POP"},
        WriteFault{
            "LastFileAtTheEnd", 4, 0, 0, "...", {"C2AT44C5.POP", "C2AT44C6.POP"}, "C2AT44C7.POP"},
        WriteFault{
            "FlushOfTheLastFile", 0, 3, 0, "...", {"C2AT44C5.POP", "C2AT44C6.POP"}, "C2AT44C7.POP"},
        WriteFault{"NamingOfTheLastFile",
                   0,
                   0,
                   3,
                   "...",
                   {"C2AT44C5.POP", "C2AT44C6.POP"},
                   "C2AT44C7.POP"}),
    case_name<WriteFault>);

// A POP file is written out and put on stable storage before it gets its
// name, and the directory is flushed once, after the last name.
TEST_F(ConversionRun, FlushesEachFileBeforeItIsNamedAndTheDirectoryLast)
{
    EXPECT_EQ(convert("From - 1\none\nFrom - 2\nFrom - 3\nthree\n"), STATUS_OK);
    EXPECT_EQ(fake::file_calls,
              (std::vector<std::string>{"create", "write", "flush", "name C2AT44C5.POP", "create",
                                        "flush", "name C2AT44C6.POP", "create", "write", "flush",
                                        "name C2AT44C7.POP", "flush directory"}));
}

// A directory whose flush fails may lose the new names in a power cut: the
// run says so, naming the directory, though every file it named is whole.
TEST_F(ConversionRun, FailedFlushOfTheDirectoryIsAWriteFailureOfTheDirectory)
{
    fake::file_faults.fail_directory_flush = true;
    EXPECT_EQ(convert("From - 1\none\nFrom - 2\ntwo\n"), STATUS_DESTINATION_NOT_WRITTEN);
    EXPECT_EQ(fake::console_text,
              BANNER + ".." +
                  error_text("destination file could not be written", out, std::strerror(EIO)));
    EXPECT_EQ(list_directory(out), (std::vector<std::string>{"C2AT44C5.POP", "C2AT44C6.POP"}));
}

// A run that fails still flushes the directory, for the names it gave
// before; a flush that fails then is not the failure the run reports.
struct EarlierFailure {
    const char* name;
    int fail_write_at;
    int fail_read_at;
    RunStatus status;
    const char* what;
    const char* shown;  // in the directory; "" for the folder
    int error;
};

class ConversionFailsTwice : public ConversionRun,
                             public testing::WithParamInterface<EarlierFailure> {};

// The second message crosses into the folder's second 64 KiB block and
// outgrows the POP file's write buffer.
TEST_P(ConversionFailsTwice, ReportsTheFirstFailure)
{
    const EarlierFailure& c = GetParam();
    fake::file_faults.fail_write_at = c.fail_write_at;
    fake::file_faults.fail_read_at = c.fail_read_at;
    fake::file_faults.fail_directory_flush = true;
    EXPECT_EQ(convert("From - 1\none\nFrom - 2\n" + std::string(70000, 't') + "\n"), c.status);
    const std::string shown = c.shown[0] == '\0' ? folder : out + "/" + c.shown;
    EXPECT_EQ(fake::console_text,
              BANNER + ".." + error_text(c.what, shown, std::strerror(c.error)));
    ASSERT_FALSE(fake::file_calls.empty());
    EXPECT_EQ(fake::file_calls.back(), "flush directory");
    EXPECT_EQ(list_directory(out), std::vector<std::string>{"C2AT44C5.POP"});
}

INSTANTIATE_TEST_SUITE_P(
    ThenTheDirectoryFlush, ConversionFailsTwice,
    testing::Values(EarlierFailure{"Write", 2, 0, STATUS_DESTINATION_NOT_WRITTEN,
                                   "destination file could not be written", "C2AT44C6.POP", ENOSPC},
                    EarlierFailure{"Read", 0, 2, STATUS_SOURCE_NOT_READ,
                                   "source file could not be read", "", EIO}),
    case_name<EarlierFailure>);

// Pending files unnamed, or under their ".TMP" names as where the system has
// no unnamed files: the message a failed read stops in goes either way.
struct PendingFiles {
    const char* name;
    bool temporary_names;
};

class ConversionReadFault : public ConversionRun,
                            public testing::WithParamInterface<PendingFiles> {};

TEST_P(ConversionReadFault, RemovesTheMessageInProgress)
{
    fake::file_faults.temporary_names = GetParam().temporary_names;
    // The second message crosses into the folder's second 64 KiB block.
    fake::file_faults.fail_read_at = 2;
    EXPECT_EQ(convert("From - 1\none\nFrom - 2\n" + std::string(70000, 't') + "\n"),
              STATUS_SOURCE_NOT_READ);
    EXPECT_EQ(
        fake::console_text,
        BANNER + ".." + error_text("source file could not be read", folder, std::strerror(EIO)));
    EXPECT_EQ(fake::file_calls,
              (std::vector<std::string>{"create", "write", "flush", "name C2AT44C5.POP", "create",
                                        "discard", "flush directory"}));
    EXPECT_EQ(list_directory(out), std::vector<std::string>{"C2AT44C5.POP"});
    EXPECT_EQ(read_file(out + "/C2AT44C5.POP"), "one\n");
}

INSTANTIATE_TEST_SUITE_P(Pending, ConversionReadFault,
                         testing::Values(PendingFiles{"Unnamed", false},
                                         PendingFiles{"UnderTemporaryNames", true}),
                         case_name<PendingFiles>);

TEST_F(ConversionRun, CreationFailureNamesThePathAndReadsNoFurther)
{
    // The second message lies in the folder's second block: a run that went
    // on would read it.
    write_file(folder, "From - 1\none\nFrom - 2\n" + std::string(FOLDER_BLOCK_SIZE, 't') + "\n");
    EXPECT_EQ(convert_file(folder, dir / "missing"), STATUS_DESTINATION_NOT_CREATED);
    EXPECT_EQ(fake::console_text,
              BANNER + "." +
                  error_text("destination file could not be created", dir / "missing/C2AT44C5.POP",
                             std::strerror(ENOENT)));
    EXPECT_EQ(fake::file_faults.reads, 1);
}

// Statuses 2 and 4 say why, in the system's words, below the path.
TEST_F(ConversionRun, FailuresToOpenOrCreateGiveTheSystemsReason)
{
    fake::file_faults.fail_create = true;
    EXPECT_EQ(convert("From - 1\none\n"), STATUS_DESTINATION_NOT_CREATED);
    EXPECT_EQ(fake::console_text, BANNER + "." +
                                      error_text("destination file could not be created",
                                                 out + "/C2AT44C5.POP", std::strerror(ENOSPC)));
    fake::reset();
    fake::file_faults.fail_open = true;
    EXPECT_EQ(convert("From - 1\none\n"), STATUS_SOURCE_NOT_OPENED);
    EXPECT_EQ(fake::console_text, BANNER + error_text("source file could not be opened", folder,
                                                      std::strerror(EACCES)));
    EXPECT_TRUE(list_directory(out).empty());
}

struct UsageCase {
    const char* name;
    std::string program_path;
    std::string name_shown;
};

class ConversionUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ConversionUsage, NamesTheProgramFileAfterItsLastSeparator)
{
    fake::reset();
    fake::program_path = GetParam().program_path;
    const char* argv[] = {"typed", nullptr};
    EXPECT_EQ(run_conversion(1, argv, fake::platform()), STATUS_SYNTAX);
    EXPECT_EQ(fake::console_text, BANNER + usage_text(GetParam().name_shown));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ConversionUsage,
    testing::Values(UsageCase{"PosixPath", "/usr/local/bin/folder2pop", "folder2pop"},
                    UsageCase{"WindowsPathWithABlank", "C:\\Mail Tools\\FOLDER2POP.EXE",
                              "FOLDER2POP.EXE"},
                    UsageCase{"DriveWithoutADirectory", "D:folder2pop.exe", "folder2pop.exe"},
                    UsageCase{"EverySeparator", "a\\b/c:d", "d"},
                    UsageCase{"FileNameAlone", "folder2pop", "folder2pop"},
                    UsageCase{"EndingInASeparator", "/usr/bin/", ""},
                    UsageCase{"EmptyPath", "", ""}),
    case_name<UsageCase>);

}  // namespace
