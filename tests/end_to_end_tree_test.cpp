// folder2pop-tree end to end: the real program over mail trees the tests
// make. Every POP directory it makes is compared, POP file by POP file, with
// folder2pop's own conversion of the same folder; every line it shows, its
// totals and its exit code are checked byte for byte; every failure leaves
// nothing partial under a final name, and a run started again after a
// failure, a full disk or a kill converts exactly what is missing.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "folder_input/folder_line_reader.hpp"
#include "tree/tree_walk.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/end_to_end.hpp"
#include "tests/support/pop_directory.hpp"

namespace {

// The program's texts, each stated once.
const std::string TREE_BANNER =
    "\nfolder2pop-tree " FOLDER2POP_VERSION " - mail tree to POP directories converter\n";

// The program's file name as its usage shows it.
std::string tree_file_name()
{
    const std::string& path = tree_program_under_test();
    return path.substr(path.find_last_of("/\\:") + 1);
}

std::string tree_usage()
{
    return "\nSyntax: " + tree_file_name() +
           " Mail_directory POP_directory\n\n"
           "This C++ program converts each mail folder in a mail directory and its\n"
           "subdirectories into a directory of POP files, one POP file per message, at\n"
           "the same place under the POP directory. A run that was stopped may be started\n"
           "again: it converts the folders it had not finished. If you do not want copies\n"
           "of deleted messages, then you must compact the folders before using this\n"
           "program.\n";
}

// What refuses a run before it writes anything, or ends it.
constexpr char MAIL_NOT_OPENED[] = "The mail directory could not be opened";
constexpr char POP_NOT_OPENED[] = "The POP directory could not be opened";
constexpr char POP_IN_MAIL[] = "The POP directory is the mail directory or lies in it";
constexpr char MAIL_IN_POP[] = "The mail directory lies in the POP directory";
constexpr char POP_TOO_LONG[] = "The POP directory path is too long";
constexpr char MAIL_TOO_LONG[] = "The mail directory path is too long";
constexpr char ANOTHER_RUN[] = "Another run is converting into the POP directory";
constexpr char STAGING_NOT_OURS[] =
    "The staging directory holds something this program did not make";
constexpr char STAGING_NOT_READY[] = "The staging directory could not be made ready";
constexpr char STAGING_NOT_LOCKED[] =
    "The POP directory's file system cannot lock the staging directory's mark";
constexpr char POP_NOT_WRITTEN[] = "The POP directory could not be written";
constexpr char POP_FILES_LOST[] =
    "The POP directory's file system lost POP files as they were put in place";

// Why a file is left out.
constexpr char NO_MESSAGE[] = "no message";
constexpr char A_LINK[] = "a symbolic link";
constexpr char NOT_REGULAR[] = "not a regular file";

// Why a folder fails.
constexpr char OTHER_KIND[] =
    "a mail folder of another kind: lines begin \"From \", but none \"From - \"";
constexpr char NOT_OPENED[] = "the file could not be opened";
constexpr char NOT_READ[] = "the file could not be read";
constexpr char CUT_SHORT[] = "the file became shorter while it was read";
constexpr char PATH_TOO_LONG[] = "its path is too long";
constexpr char DIRECTORY_NOT_READ[] = "the directory could not be read";
constexpr char NAMED_AS_STAGING[] = "its POP directory would be the staging directory";
constexpr char POP_PATH_TOO_LONG[] = "the path of its POP directory would be longer than 242 bytes";
constexpr char NOT_LOOKED_AT[] = "its POP directory could not be looked at";
constexpr char UNSEEN[] = "it could not be looked at";
constexpr char NAME_TAKEN[] =
    "something other than a directory stands under its name in the POP directory";
constexpr char IN_THE_WAY[] =
    "something other than a directory stands in the way of its POP directory";

// The system's reasons as wine words them for the Windows program.
constexpr char WINE_FILE_NOT_FOUND[] = "File not found.";
constexpr char WINE_NOT_A_DIRECTORY[] = "Directory name invalid.";
constexpr char WINE_INVALID_NAME[] = "Invalid name.";
constexpr char WINE_NAME_TOO_LONG[] = "File name is too long.";
constexpr char WINE_DISK_FULL[] = "Disk full.";

// The reason for a POSIX error as the program under test shows it.
std::string reason_for(int error)
{
    switch (error) {
    case ENOENT:
        return system_reason(error, WINE_FILE_NOT_FOUND);
    case ENOTDIR:
        return system_reason(error, WINE_NOT_A_DIRECTORY);
    case ENOSPC:
        return system_reason(error, WINE_DISK_FULL);
    default:
        return std::strerror(error);
    }
}

constexpr char STAGING[] = "folder2pop-tree.staging";
constexpr char WORK[] = "folder2pop-tree.staging/folder";

// An error after the lines: what, the path, and the system's reason if any.
std::string error_block(const std::string& what, const std::string& path,
                        const std::string& reason = "")
{
    return "\nError: " + what + ":\n    " + path + "\n" +
           (reason.empty() ? "" : "    " + reason + "\n");
}

std::string dots_of(std::size_t dots)
{
    return dots > 0 ? std::string(dots, '.') + " " : "";
}

std::string converted(const std::string& path, std::size_t messages)
{
    return path + ": " + dots_of(messages) + std::to_string(messages) +
           (messages == 1 ? " message\n" : " messages\n");
}

std::string converted_before(const std::string& path)
{
    return path + ": converted before\n";
}

std::string left_out(const std::string& path, const std::string& why)
{
    return path + ": left out, " + why + "\n";
}

std::string failed(const std::string& path, const std::string& what, const std::string& reason = "",
                   std::size_t dots = 0)
{
    return path + ": " + dots_of(dots) + "failed, " + what + (reason.empty() ? "" : ": " + reason) +
           "\n";
}

std::string stopped(const std::string& path, std::size_t dots)
{
    return path + ": " + dots_of(dots) + "stopped\n";
}

struct Totals {
    std::size_t converted = 0;
    std::size_t messages = 0;
    std::size_t before = 0;
    std::size_t left_out = 0;
    std::size_t failed = 0;
};

std::string totals(const Totals& counted)
{
    return "\nConverted: " + std::to_string(counted.converted) +
           (counted.converted == 1 ? " folder, " : " folders, ") +
           std::to_string(counted.messages) +
           (counted.messages == 1 ? " message. Done before: " : " messages. Done before: ") +
           std::to_string(counted.before) + ". Left out: " + std::to_string(counted.left_out) +
           ". Failed: " + std::to_string(counted.failed) + ".\n";
}

// The program, from this build or beside the Windows program under test.
std::string tree_program()
{
    return tree_program_under_test();
}

// What the program wrote, its console's line ends taken back: the Windows
// program ends every line in CR LF. A line feed without its CR is marked, so
// that the comparison fails.
std::string from_console(const std::string& text)
{
    if (!program_is_for_windows()) {
        return text;
    }
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            lines += "<line feed without CR>";
        }
        lines += text[i];
    }
    return lines;
}

RunOptions tree_options(RunOptions options = {})
{
    options.program = tree_program();
    return options;
}

// Waits for the run to end; one that has not ended after two minutes (a
// FIFO waited on, say) is killed, so that the test fails instead of hanging.
ProgramRun finish_or_kill(StartedProgram& started)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const auto ended = [&started] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) !=
                   0 ||
               info.si_pid != 0;
    };
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= give_up) {
            kill(started.pid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ProgramRun run = finish_program(started);
    run.err = from_console(run.err);
    return run;
}

ProgramRun run_tree(const std::vector<std::string>& arguments, const RunOptions& options = {})
{
    StartedProgram started = start_program(arguments, tree_options(options));
    return finish_or_kill(started);
}

// What folder2pop makes of the folder, POP file by POP file in the order
// made, kept for the test's next look at the same bytes.
std::vector<std::string> folder2pop_conversion(const std::string& folder)
{
    static std::map<std::string, std::vector<std::string>> made;
    const std::string bytes = read_file(folder);
    const auto known = made.find(bytes);
    if (known != made.end()) {
        return known->second;
    }
    const TempDir out;
    const ProgramRun run = run_program({folder, out.path()});
    EXPECT_EQ(run.exit_code, 0) << folder << run.err;
    return made[bytes] = contents_in_order(out.path());
}

// Everything under a directory, links not followed: each entry's path below
// it, with its kind, mode and bytes or target.
std::map<std::string, std::string> snapshot(const std::string& top)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        const std::string path = entry.path().string();
        struct stat status {};
        lstat(path.c_str(), &status);
        std::string what = std::to_string(status.st_mode) + " ";
        if (S_ISLNK(status.st_mode)) {
            what += std::filesystem::read_symlink(entry.path()).string();
        } else if (S_ISREG(status.st_mode)) {
            what += read_file(path);
        }
        entries[path.substr(top.size())] = what;
    }
    return entries;
}

// Every POP directory under pop is one of the folders given, in full, as
// folder2pop converts the folder under mail; every other directory holds
// those; nothing else stands there, the staging directory least of all.
void expect_pop_tree(const std::string& mail, const std::string& pop,
                     const std::vector<std::string>& folders)
{
    std::set<std::string> directories;
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(contents_in_order(pop + "/" + folder),
                  folder2pop_conversion(mail + "/" + folder));
        for (std::string above = folder;;) {
            directories.insert(above);
            const std::size_t slash = above.rfind('/');
            if (slash == std::string::npos) {
                break;
            }
            above.resize(slash);
        }
    }
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pop)) {
        const std::string path = entry.path().string().substr(pop.size() + 1);
        if (entry.is_directory() && !entry.is_symlink()) {
            found.insert(path);
        } else {
            const std::size_t slash = path.rfind('/');
            const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash);
            EXPECT_TRUE(std::find(folders.begin(), folders.end(), directory) != folders.end())
                << "a file outside every POP directory: " << path;
        }
    }
    EXPECT_EQ(found, directories);
}

// A message of the tests': a header, a line that folder2pop unquotes, a line
// that only looks like a separator, and a body of its own.
std::string message(const std::string& tag, int i)
{
    return "Subject: " + tag + " " + std::to_string(i) + "\n\n>From the quoted line\nFrom " + tag +
           ", not a separator\n" + std::string(static_cast<std::size_t>(40 + i), 'm') + "\n";
}

std::string folder_bytes(const std::string& tag, int messages)
{
    std::vector<std::string> all;
    for (int i = 0; i < messages; ++i) {
        all.push_back(message(tag, i));
    }
    return folder_of(all);
}

// A tree of the tests', entry by entry.
enum class Kind {
    FOLDER,          // a folder of `messages` messages
    NOT_MAIL,        // a file with bytes, none a message
    FAILING,         // a file that fails for the reason `fails`, before any message
    DIRECTORY,       // holds the entries that follow it in the table
    FILE_LINK,       // a symbolic link to a folder outside the tree
    DIRECTORY_LINK,  // a symbolic link to a directory of folders outside the tree
    FIFO,
};

struct Entry {
    std::string path;  // below the mail directory
    Kind kind;
    std::string bytes;
    int messages = 0;
    const char* fails = "";
    std::string shown{};  // the path as its line shows it, when not as it is
};

Entry folder(const std::string& path, int messages)
{
    return {path, Kind::FOLDER, folder_bytes(path, messages), messages};
}

Entry no_message(const std::string& path, const std::string& bytes)
{
    return {path, Kind::NOT_MAIL, bytes};
}

Entry directory(const std::string& path)
{
    return {path, Kind::DIRECTORY, ""};
}

Entry shown_as(Entry entry, const std::string& shown)
{
    entry.shown = shown;
    return entry;
}

// The summary files of mail clients, and their other files: text and binary
// bytes, none of them a message.
constexpr char SUMMARY_BYTES[] = "\x00\x00\x00\x07\xff\xfe summary\x01\n\x02";
const std::string SUMMARY(SUMMARY_BYTES, sizeof SUMMARY_BYTES - 1);
const std::string MORK_SUMMARY =
    "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> // (f=iso-8859-1)\n  (B8=Inbox)>\n";

const std::vector<Entry> OLDER_CLIENT = {
    folder("Drafts", 1),
    no_message("Drafts.snm", SUMMARY),
    folder("Inbox", 3),
    no_message("Inbox.snm", SUMMARY),
    folder("Sent", 2),
    no_message("Sent.snm", SUMMARY),
    folder("Templates", 1),
    no_message("Templates.snm", SUMMARY),
    no_message("Trash", ""),
    no_message("Trash.snm", SUMMARY),
    no_message("Unsent Messages", "\n\n"),
    no_message("Unsent Messages.snm", SUMMARY),
    no_message("popstate.dat",
               "# POP3 State File\n# This is a generated file!  Do not edit.\n\n"
               "*pop.example.org someone\n"),
    no_message("rules.dat", "version=\"8\"\nlogging=\"no\"\n"),
};

const std::vector<Entry> LATER_CLIENT = {
    folder("Archives", 1),
    no_message("Archives.msf", MORK_SUMMARY),
    folder("Inbox", 2),
    no_message("Inbox.msf", MORK_SUMMARY),
    directory("Inbox.sbd"),
    folder("Inbox.sbd/Lists", 1),
    no_message("Inbox.sbd/Lists.msf", MORK_SUMMARY),
    directory("Inbox.sbd/Lists.sbd"),
    folder("Inbox.sbd/Lists.sbd/Projects", 2),
    no_message("Inbox.sbd/Lists.sbd/Projects.msf", MORK_SUMMARY),
    directory("Inbox.sbd/Lists.sbd/Projects.sbd"),
    folder("Inbox.sbd/Lists.sbd/Projects.sbd/Deep", 1),
    no_message("Inbox.sbd/Lists.sbd/Projects.sbd/Deep.msf", MORK_SUMMARY),
    no_message("Trash", ""),
    no_message("Trash.msf", MORK_SUMMARY),
    no_message("msgFilterRules.dat", "version=\"9\"\nlogging=\"no\"\n"),
};

const std::vector<Entry> ODD_NAMES = {
    folder("-dash", 1),
    folder("My Mail", 1),
    folder("[bracket", 1),
    folder("caf\xc3\xa9", 1),
    folder("caf\xe9", 1),
    no_message("empty", ""),
    {"fifo", Kind::FIFO, ""},
    {"folder2pop-tree.staging", Kind::FAILING, folder_bytes("staging", 1), 0, NAMED_AS_STAGING},
    {"link-to-directory", Kind::DIRECTORY_LINK, "../outside/linked-directory"},
    {"link-to-file", Kind::FILE_LINK, "../outside/linked-folder"},
    {"mailer-daemon", Kind::FAILING,
     "From MAILER-DAEMON Fri Jul  8 12:08:34 2011\nSubject: bounced\n\nx\n"
     "From someone@example.org Sat Jul  9 10:00:00 2011\nSubject: two\n\ny\n",
     0, OTHER_KIND},
    directory("odd [dir]*"),
    folder("odd [dir]*/in?side", 2),
    folder("star*", 1),
    folder("what?", 1),
};

// Folders that fail among good ones: one that would be converted into the
// staging directory's place, and one of another kind of mail folder.
const std::vector<Entry> FAILING_FOLDERS = {
    folder("a", 1),
    {"folder2pop-tree.staging", Kind::FAILING, folder_bytes("staging", 1), 0, NAMED_AS_STAGING},
    {"mailer-daemon", Kind::FAILING,
     "From MAILER-DAEMON Fri Jul  8 12:08:34 2011\nSubject: bounced\n\nx\n", 0, OTHER_KIND},
    folder("z", 2),
};

// Names in many scripts, in byte order: a letter composed and decomposed,
// Greek, Cyrillic, Japanese, and a character beyond the 16-bit plane, which
// Windows holds as a pair of surrogates.
const std::vector<Entry> NAMES_IN_MANY_SCRIPTS = {
    directory("Ordner.sbd"),   folder("Ordner.sbd/Überweisungen", 1),
    folder("cafe\xcc\x81", 1), folder("café", 2),
    folder("Ελληνικά", 1),     folder("Входящие", 3),
    folder("受信トレイ", 1),   folder("📬 Post", 1),
};

// More names in one directory than the walk takes from one listing of it,
// made in the reverse of their order.
const std::vector<Entry> MANY_NAMES = [] {
    std::vector<Entry> entries;
    for (int i = 0; i < 45; ++i) {
        const std::string name = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        entries.push_back(folder(name, 1));
        entries.push_back(no_message(name + ".msf", MORK_SUMMARY));
    }
    return entries;
}();

// Makes the tree under mail, the last entry first, so that the order a
// directory keeps is seldom the order of the names; what the links reach
// lies in outside.
void make_tree(const std::string& mail, const std::string& outside,
               const std::vector<Entry>& entries)
{
    std::filesystem::create_directories(mail);
    std::filesystem::create_directories(outside + "/linked-directory");
    write_file(outside + "/linked-folder", folder_bytes("linked", 1));
    write_file(outside + "/linked-directory/Inbox", folder_bytes("linked", 1));
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::filesystem::path path = mail + "/" + entry->path;
        std::filesystem::create_directories(path.parent_path());
        switch (entry->kind) {
        case Kind::DIRECTORY:
            std::filesystem::create_directories(path);
            break;
        case Kind::FILE_LINK:
        case Kind::DIRECTORY_LINK:
            std::filesystem::create_symlink(entry->bytes, path);
            break;
        case Kind::FIFO:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        default:
            write_file(path.string(), entry->bytes);
        }
    }
}

// The lines a run shows for the tree, counted in the totals: the first
// done_before folders were converted before, every other one now.
std::string lines_for(const std::vector<Entry>& entries, Totals& counted,
                      std::size_t done_before = 0)
{
    std::string lines;
    for (const Entry& entry : entries) {
        const std::string& shown = entry.shown.empty() ? entry.path : entry.shown;
        switch (entry.kind) {
        case Kind::FOLDER:
            if (counted.before < done_before) {
                lines += converted_before(shown);
                ++counted.before;
                break;
            }
            lines += converted(shown, static_cast<std::size_t>(entry.messages));
            ++counted.converted;
            counted.messages += static_cast<std::size_t>(entry.messages);
            break;
        case Kind::NOT_MAIL:
            lines += left_out(shown, NO_MESSAGE);
            ++counted.left_out;
            break;
        case Kind::FAILING:
            lines += failed(shown, entry.fails);
            ++counted.failed;
            break;
        case Kind::FILE_LINK:
        case Kind::DIRECTORY_LINK:
            lines += left_out(shown, A_LINK);
            ++counted.left_out;
            break;
        case Kind::FIFO:
            lines += left_out(shown, NOT_REGULAR);
            ++counted.left_out;
            break;
        case Kind::DIRECTORY:
            break;
        }
    }
    return lines;
}

// All a run shows after its banner for the tree: its lines and its totals.
std::string report_for(const std::vector<Entry>& entries, std::size_t done_before = 0)
{
    Totals counted;
    const std::string lines = lines_for(entries, counted, done_before);
    return lines + totals(counted);
}

std::vector<std::string> folders_of(const std::vector<Entry>& entries)
{
    std::vector<std::string> folders;
    for (const Entry& entry : entries) {
        if (entry.kind == Kind::FOLDER) {
            folders.push_back(entry.path);
        }
    }
    return folders;
}

// Tells whether any of the paths was opened, or read, since it was watched;
// or, for the events given, whether any of those befell it (IN_CREATE: a
// name was made in a directory watched).
class OpenWatch {
public:
    explicit OpenWatch(const std::vector<std::string>& paths,
                       std::uint32_t events = IN_OPEN | IN_ACCESS)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& path : paths) {
            EXPECT_GE(inotify_add_watch(fd_, path.c_str(), events | IN_DONT_FOLLOW), 0) << path;
        }
    }
    ~OpenWatch()
    {
        close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool any_opened() const
    {
        alignas(inotify_event) char events[4096];
        return read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// Every test has a directory of its own, with the mail tree under mail and
// the POP directory pop.
class TreeEndToEnd : public testing::Test {
protected:
    void TearDown() override
    {
        if (!mounted_.empty()) {
            EXPECT_EQ(std::system(("umount " + mounted_).c_str()), 0);
        }
    }

    // A tmpfs of the size given ("1m") at the path, a new directory, taken
    // away when the test ends; false, with the reason for the skip in why,
    // when it cannot be mounted.
    bool mount_small_tmpfs(const std::string& path, const std::string& size, std::string& why)
    {
        if (!mount_tmpfs(path, "size=" + size, why)) {
            return false;
        }
        mounted_ = path;
        return true;
    }

    TempDir dir;
    const std::string mail = dir / "mail";
    const std::string pop = dir / "pop";

private:
    std::string mounted_;
};

// The three folders most tests convert: one at the top, one in a
// subdirectory whose POP directory needs a directory above it, one after.
const std::vector<Entry> THREE_FOLDERS = {
    folder("a", 2),
    directory("m.sbd"),
    folder("m.sbd/b", 2),
    folder("z", 1),
};

// Each tree converted, into a POP directory made beforehand: every folder as
// folder2pop converts it, every other file left out and said why, the mail
// tree untouched, nothing followed through a link and no FIFO opened.
struct TreeCase {
    const char* name;
    const std::vector<Entry>* entries;
    const char* not_under_wine = nullptr;  // why the Windows program cannot show it
};

class WholeTrees : public TreeEndToEnd, public testing::WithParamInterface<TreeCase> {};

TEST_P(WholeTrees, ConvertEachFolderAsFolder2popDoes)
{
    if (program_is_for_windows() && GetParam().not_under_wine != nullptr) {
        GTEST_SKIP() << GetParam().not_under_wine;
    }
    const std::vector<Entry>& entries = *GetParam().entries;
    make_tree(mail, dir / "outside", entries);
    std::filesystem::create_directory(pop);
    const auto mail_before = snapshot(mail);
    const auto outside_before = snapshot(dir / "outside");
    std::vector<std::string> never_opened = {dir / "outside/linked-folder",
                                             dir / "outside/linked-directory"};
    for (const Entry& entry : entries) {
        if (entry.kind == Kind::FIFO) {
            never_opened.push_back(mail + "/" + entry.path);
        }
    }
    const OpenWatch watch(never_opened);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_FALSE(watch.any_opened()) << "a link was followed or a FIFO opened";
    EXPECT_EQ(run.signal, 0);
    Totals counted;
    const std::string lines = lines_for(entries, counted);
    EXPECT_EQ(run.exit_code, counted.failed > 0 ? 3 : 0);
    EXPECT_EQ(run.err, TREE_BANNER + lines + totals(counted));
    EXPECT_EQ(run.out, "");
    expect_pop_tree(mail, pop, folders_of(entries));
    EXPECT_EQ(snapshot(mail), mail_before);
    EXPECT_EQ(snapshot(dir / "outside"), outside_before);

    // Started again, it finds every folder converted.
    const ProgramRun again = run_tree({mail, pop});
    Totals before;
    const std::string before_lines = lines_for(entries, before, counted.converted);
    EXPECT_EQ(again.exit_code, counted.failed > 0 ? 3 : 0);
    EXPECT_EQ(again.err, TREE_BANNER + before_lines + totals(before));
    expect_pop_tree(mail, pop, folders_of(entries));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WholeTrees,
    testing::Values(TreeCase{"OlderClientProfile", &OLDER_CLIENT},
                    TreeCase{"LaterClientProfile", &LATER_CLIENT},
                    TreeCase{"OddNamesLinksAndAFifo", &ODD_NAMES,
                             "under wine a symbolic link to a file is the file itself, "
                             "there are no FIFOs, and names such as \"what?\" or a name "
                             "that is no UTF-8 are none Windows holds (see "
                             "NamesWindowsCannotHold)"},
                    TreeCase{"NamesInManyScripts", &NAMES_IN_MANY_SCRIPTS},
                    TreeCase{"FailingFolders", &FAILING_FOLDERS},
                    TreeCase{"MoreNamesThanOneListingTakes", &MANY_NAMES}),
    case_name<TreeCase>);

// A classic Mac folder, its lines ended by lone CRs, is a folder like any
// other, in a subdirectory too, and so is one with text before its first
// separator line: converted, never left out as holding no message.
TEST_F(TreeEndToEnd, ClassicMacFoldersAreConverted)
{
    const std::vector<Entry> entries = {
        directory("Mac.sbd"),
        {"Mac.sbd/Notes", Kind::FOLDER, "a note\r\rFrom - a\rthree\r", 1},
        {"Mac.sbd/Old", Kind::FOLDER, "From - a\rSubject: one\r\rbody\rFrom - b\r>From two\r", 2},
        folder("z", 1),
    };
    make_tree(mail, dir / "outside", entries);
    std::filesystem::create_directory(pop);
    const ProgramRun run = run_tree({mail, pop});
    Totals counted;
    const std::string lines = lines_for(entries, counted);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, TREE_BANNER + lines + totals(counted));
    EXPECT_EQ(contents_in_order(pop + "/Mac.sbd/Notes"), std::vector<std::string>{"three\n"});
    EXPECT_EQ(contents_in_order(pop + "/Mac.sbd/Old"),
              (std::vector<std::string>{"Subject: one\n\nbody\n", "From two\n"}));
    expect_pop_tree(mail, pop, folders_of(entries));
}

// An entry whose path is longer than the walk can hold, at the top of the
// mail directory and in a directory of it, fails and is shown by its own
// path below the top; the walk goes on past it.
TEST_F(TreeEndToEnd, EntryWhosePathIsTooLongIsShownByItsOwnPath)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "paths of 4,000 bytes are POSIX's: PathsBeyondTheWindowsLimit tests the "
                        "Windows program's 259 units";
    }
    std::string deep = mail;
    while (deep.size() < 3900) {
        deep += "/" + std::string(200, 'd');
    }
    std::filesystem::create_directories(deep + "/aaa");
    std::filesystem::create_directories(deep + "/sub");
    write_file(deep + "/aaa/x", folder_bytes("x", 1));
    write_file(deep + "/short", folder_bytes("short", 1));
    std::filesystem::create_directory(pop);
    // Made and removed through the directory, as no path reaches them.
    // The one in sub has a tab: its path, sub's with its name, is quoted whole.
    const std::string too_long(200, 'n');
    const std::string with_tab = std::string(199, 'n') + "\t";
    const int top = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    for (const std::string& name : {too_long, "sub/" + with_tab}) {
        const int fd = openat(top, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << name;
        const std::string bytes = folder_bytes("n", 1);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    const ProgramRun run = run_tree({deep, pop});
    for (const std::string& name : {too_long, "sub/" + with_tab}) {
        EXPECT_EQ(unlinkat(top, name.c_str(), 0), 0);
    }
    close(top);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, TREE_BANNER + converted("aaa/x", 1) + failed(too_long, PATH_TOO_LONG) +
                           converted("short", 1) +
                           failed("\"sub/" + std::string(199, 'n') + "\\t\"", PATH_TOO_LONG) +
                           totals({2, 2, 0, 0, 2}));
    expect_pop_tree(deep, pop, {"aaa/x", "short"});
}

// More names in a directory than the walk takes from one listing of it, in
// either order a listing can give them: a tmpfs lists a directory's names in
// the order they were made, or its reverse, and one directory is made in
// the order of its names, the other in reverse.
TEST_F(TreeEndToEnd, MoreNamesThanOneListingTakesInEitherOrder)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the order a listing gives is the file system's: NTFS gives its names in "
                        "an order of its own, which wine does not show";
    }
    std::string why;
    if (!mount_small_tmpfs(mail, "16m", why)) {
        GTEST_SKIP() << why;
    }
    // A few more than one listing takes, in each directory.
    constexpr int NAMES = static_cast<int>(TREE_NAMES_AT_ONCE) + 4;
    std::vector<Entry> entries;
    for (const std::string directory_name : {"down.sbd", "up.sbd"}) {
        entries.push_back(directory(directory_name));
        std::filesystem::create_directory(mail + "/" + directory_name);
        for (int i = 0; i < NAMES; ++i) {
            entries.push_back(
                folder(directory_name + "/f" + (i < 10 ? "0" : "") + std::to_string(i), 1));
        }
    }
    for (int i = 0; i < NAMES; ++i) {
        const Entry& up = entries[static_cast<std::size_t>(NAMES + 2 + i)];
        const Entry& down = entries[static_cast<std::size_t>(NAMES - i)];
        write_file(mail + "/" + up.path, up.bytes);
        write_file(mail + "/" + down.path, down.bytes);
    }
    std::filesystem::create_directory(pop);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, TREE_BANNER + report_for(entries));
    expect_pop_tree(mail, pop, folders_of(entries));
}

// A folder's POP directory may have a path of up to 242 bytes, one byte
// more fails that folder alone.
TEST_F(TreeEndToEnd, PopDirectoryPathsUpToTheLongestThatFits)
{
    const std::size_t longest = 242 - pop.size() - 1;
    const std::vector<Entry> entries = {
        folder(std::string(longest, 'a'), 2),
        {std::string(longest + 1, 'b'), Kind::FAILING, folder_bytes("b", 1), 0, POP_PATH_TOO_LONG},
        directory("c"),
        folder("c/" + std::string(longest - 2, 'c'), 1),
        {"c/" + std::string(longest - 1, 'd'), Kind::FAILING, folder_bytes("d", 1), 0,
         POP_PATH_TOO_LONG}};
    make_tree(mail, dir / "outside", entries);
    std::filesystem::create_directory(pop);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, TREE_BANNER + report_for(entries));
    expect_pop_tree(mail, pop, folders_of(entries));
}

// The longest POP directory whose staging directory's paths all fit is
// converted into; one byte more is refused before anything is written.
TEST_F(TreeEndToEnd, PopDirectoryUpToTheLongestWhoseStagingFits)
{
    constexpr std::size_t LONGEST = 210;
    ASSERT_LT(dir.path().size() + 2, LONGEST);
    const std::string fits = dir / std::string(LONGEST - dir.path().size() - 1, 'p');
    const std::string too_long = fits + "q";
    std::filesystem::create_directory(fits);
    std::filesystem::create_directory(too_long);
    make_tree(mail, dir / "outside", {folder("Inbox", 1)});

    const ProgramRun refused = run_tree({mail, too_long});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, TREE_BANNER + error_block(POP_TOO_LONG, too_long));
    EXPECT_TRUE(std::filesystem::is_empty(too_long));

    const ProgramRun run = run_tree({mail, fits});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, TREE_BANNER + converted("Inbox", 1) + totals({1, 1, 0, 0, 0}));
    expect_pop_tree(mail, fits, {"Inbox"});
}

// The current directory spelled in exactly so many bytes (3 or more): "." and
// "/." after it, with one "/" doubled for an even count.
std::string current_directory_in(std::size_t length)
{
    std::string spelled = length % 2 == 0 ? ".//." : ".";
    while (spelled.size() < length) {
        spelled += "/.";
    }
    return spelled;
}

// The longest mail directory leaves the walk room for "/" and a name of one
// byte below it, and that name's folder is converted; one byte more is
// refused before anything is written, however the path is spelled.
TEST_F(TreeEndToEnd, MailDirectoryUpToTheLongestWithRoomForANameBelowIt)
{
    constexpr std::size_t LONGEST = 4093;
    const std::string fits = current_directory_in(LONGEST);
    const std::string too_long = current_directory_in(LONGEST + 1);
    make_tree(mail, dir / "outside", {folder("I", 1)});
    std::filesystem::create_directory(pop);
    RunOptions in_mail;
    in_mail.working_directory = mail;
    // Windows reaches no path longer than 259 units: neither can even be
    // looked at.
    const auto refusal = [](const std::string& spelled) {
        return TREE_BANNER + (program_is_for_windows()
                                  ? error_block(MAIL_NOT_OPENED, spelled, WINE_NAME_TOO_LONG)
                                  : error_block(MAIL_TOO_LONG, spelled));
    };

    const ProgramRun refused = run_tree({too_long, pop}, in_mail);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, refusal(too_long));
    EXPECT_TRUE(std::filesystem::is_empty(pop));

    const ProgramRun run = run_tree({fits, pop}, in_mail);
    if (program_is_for_windows()) {
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, refusal(fits));
        EXPECT_TRUE(std::filesystem::is_empty(pop));
        return;
    }
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, TREE_BANNER + converted("I", 1) + totals({1, 1, 0, 0, 0}));
    expect_pop_tree(mail, pop, {"I"});
}

// A POP directory the run may not write in: refused before anything is
// written (as a user other than root).
TEST_F(TreeEndToEnd, PopDirectoryThatCannotBeWrittenIsRefused)
{
    if (geteuid() == 0 && !can_run_unprivileged()) {
        GTEST_SKIP() << "root writes in every directory, and there is no \"nobody\" to run as "
                        "(nor any other user for the Windows program under wine)";
    }
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    ASSERT_EQ(std::system(("chmod -R go+rX " + dir.path()).c_str()), 0);
    ASSERT_EQ(chmod(pop.c_str(), 0555), 0);
    const auto before = snapshot(dir.path());
    RunOptions unprivileged;
    unprivileged.unprivileged = true;
    const ProgramRun run = run_tree({mail, pop}, unprivileged);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, TREE_BANNER + error_block(STAGING_NOT_READY, pop + "/" + STAGING,
                                                 std::strerror(EACCES)));
    EXPECT_EQ(snapshot(dir.path()), before);
}

// The arguments may be links, and relative: the POP directories go where
// the link leads.
TEST_F(TreeEndToEnd, ArgumentsMayBeLinks)
{
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    std::filesystem::create_symlink("mail", dir / "mail-link");
    std::filesystem::create_symlink("pop", dir / "pop-link");
    RunOptions in_dir;
    in_dir.working_directory = dir.path();
    const ProgramRun run = run_tree({"mail-link", "pop-link"}, in_dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, TREE_BANNER + report_for(THREE_FOLDERS));
    expect_pop_tree(mail, pop, folders_of(THREE_FOLDERS));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "pop-link"));
}

// Not two arguments, or an empty one: the usage, and nothing is touched.
struct TreeUsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

class TreeUsage : public TreeEndToEnd, public testing::WithParamInterface<TreeUsageCase> {};

TEST_P(TreeUsage, ShowsTheUsageAndTouchesNothing)
{
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    const auto before = snapshot(dir.path());
    RunOptions in_dir;
    in_dir.working_directory = dir.path();
    const ProgramRun run = run_tree(GetParam().arguments, in_dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, TREE_BANNER + tree_usage());
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Arguments, TreeUsage,
                         testing::Values(TreeUsageCase{"None", {}},
                                         TreeUsageCase{"MailDirectoryAlone", {"mail"}},
                                         TreeUsageCase{"OneTooMany", {"mail", "pop", "more"}},
                                         TreeUsageCase{"EmptyMailDirectory", {"", "pop"}},
                                         TreeUsageCase{"EmptyPopDirectory", {"mail", ""}}),
                         case_name<TreeUsageCase>);

// Directories the run refuses before it writes anything. Where one lies is
// told by which directory it is, however the path reaches it. Paths are
// below the test's directory.
struct RefusalCase {
    const char* name;
    std::string mail;
    std::string pop;
    const char* what;
    std::string shown;  // the path the message shows
    int error;          // 0: no reason shown
};

class Refused : public TreeEndToEnd, public testing::WithParamInterface<RefusalCase> {};

const std::string LONG_NAME(220, 'p');

TEST_P(Refused, BeforeAnythingIsWritten)
{
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(mail + "/sub");
    std::filesystem::create_directory(pop);
    std::filesystem::create_directory(pop + "/mail-inside");
    std::filesystem::create_directory(dir / LONG_NAME);
    write_file(dir / "a-file", "From - a\nx\n");
    std::filesystem::create_symlink("mail", dir / "link-to-mail");
    std::filesystem::create_symlink("mail/sub", dir / "link-into-mail");
    std::filesystem::create_symlink("pop/mail-inside", dir / "link-into-pop");
    // A staging directory that is a file, one with a file of someone
    // else's, and one whose mark holds another text.
    std::filesystem::create_directory(dir / "pop-staging-a-file");
    write_file(dir / ("pop-staging-a-file/" + std::string(STAGING)), "notes\n");
    std::filesystem::create_directories(dir / ("pop-staging-foreign/" + std::string(STAGING)));
    write_file(dir / ("pop-staging-foreign/" + std::string(STAGING) + "/notes.txt"), "notes\n");
    std::filesystem::create_directories(dir / ("pop-other-mark/" + std::string(STAGING)));
    write_file(dir / ("pop-other-mark/" + std::string(STAGING) + "/folder2pop-tree.lock"),
               "This directory is someone else's.\n");
    const auto before = snapshot(dir.path());

    const RefusalCase& refusal = GetParam();
    const ProgramRun run = run_tree({dir / refusal.mail, dir / refusal.pop});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              TREE_BANNER + error_block(refusal.what, dir / refusal.shown,
                                        refusal.error != 0 ? reason_for(refusal.error) : ""));
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, Refused,
    testing::Values(
        RefusalCase{"MailMissing", "missing", "pop", MAIL_NOT_OPENED, "missing", ENOENT},
        RefusalCase{"MailAFile", "a-file", "pop", MAIL_NOT_OPENED, "a-file", ENOTDIR},
        RefusalCase{"PopMissing", "mail", "missing", POP_NOT_OPENED, "missing", ENOENT},
        RefusalCase{"PopAFile", "mail", "a-file", POP_NOT_OPENED, "a-file", ENOTDIR},
        RefusalCase{"PopIsMail", "mail", "mail", POP_IN_MAIL, "mail", 0},
        RefusalCase{"PopIsMailSpelledOtherwise", "mail", "mail/sub/..", POP_IN_MAIL, "mail/sub/..",
                    0},
        RefusalCase{"PopIsMailThroughALink", "mail", "link-to-mail", POP_IN_MAIL, "link-to-mail",
                    0},
        RefusalCase{"PopInMail", "mail", "mail/sub", POP_IN_MAIL, "mail/sub", 0},
        RefusalCase{"PopInMailThroughALink", "mail", "link-into-mail", POP_IN_MAIL,
                    "link-into-mail", 0},
        RefusalCase{"MailInPop", "pop/mail-inside", "pop", MAIL_IN_POP, "pop/mail-inside", 0},
        RefusalCase{"MailInPopThroughALink", "link-into-pop", "pop", MAIL_IN_POP, "link-into-pop",
                    0},
        RefusalCase{"PopPathTooLong", "mail", LONG_NAME, POP_TOO_LONG, LONG_NAME, 0},
        RefusalCase{"StagingDirectoryAFile", "mail", "pop-staging-a-file", STAGING_NOT_OURS,
                    "pop-staging-a-file/" + std::string(STAGING), 0},
        RefusalCase{"StagingDirectoryHoldsAnotherFile", "mail", "pop-staging-foreign",
                    STAGING_NOT_OURS, "pop-staging-foreign/" + std::string(STAGING) + "/notes.txt",
                    0},
        RefusalCase{"StagingMarkOfAnotherText", "mail", "pop-other-mark", STAGING_NOT_OURS,
                    "pop-other-mark/" + std::string(STAGING) + "/folder2pop-tree.lock", 0}),
    case_name<RefusalCase>);

// The arguments swapped: a mail directory given as the POP directory, and a
// POP directory, here one of a previous run, as the mail directory. A POP
// directory that holds a mail folder or a summary file anywhere in it is
// refused before anything is written in either, the staging directory least
// of all, and the first one found is shown; so is one that cannot be read
// through, as the run cannot tell (as a user other than root). What the
// staging directory holds is the staging directory's own check's.
constexpr char POP_HOLDS_MAIL[] =
    "The POP directory holds mail folders; are the arguments swapped?";
constexpr char POP_NOT_SEARCHED[] = "The POP directory could not be searched for mail folders";

struct SwappedCase {
    const char* name;
    std::vector<Entry> given;  // as the POP directory
    const char* what;
    std::string shown;     // below the directory given
    int error = 0;         // 0: no reason shown
    std::string locked{};  // made unreadable
};

class Swapped : public TreeEndToEnd, public testing::WithParamInterface<SwappedCase> {};

TEST_P(Swapped, RefusedBeforeAnythingIsWritten)
{
    const SwappedCase& swapped = GetParam();
    if (!swapped.locked.empty() && geteuid() == 0 && !can_run_unprivileged()) {
        GTEST_SKIP() << "root reads every file, and there is no \"nobody\" to run as (nor any "
                        "other user for the Windows program under wine)";
    }
    make_tree(mail, dir / "outside", swapped.given);
    std::filesystem::create_directories(pop + "/Inbox");
    write_file(pop + "/Inbox/BOAAAAAA.POP", message("Inbox", 0));
    RunOptions options;
    struct stat locked {};
    if (!swapped.locked.empty()) {
        ASSERT_EQ(std::system(("chmod -R go+rX " + dir.path()).c_str()), 0);
        ASSERT_EQ(lstat((mail + "/" + swapped.locked).c_str(), &locked), 0);
        options.unprivileged = true;
    }
    const auto before = snapshot(dir.path());
    if (!swapped.locked.empty()) {
        ASSERT_EQ(chmod((mail + "/" + swapped.locked).c_str(), 0), 0);
    }
    const OpenWatch made_in_either({mail, pop}, IN_CREATE);
    const ProgramRun run = run_tree({pop, mail}, options);
    EXPECT_FALSE(made_in_either.any_opened()) << "something was made, if only for a while";
    if (!swapped.locked.empty()) {
        ASSERT_EQ(chmod((mail + "/" + swapped.locked).c_str(), locked.st_mode & 07777), 0);
    }
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              TREE_BANNER + error_block(swapped.what, mail + "/" + swapped.shown,
                                        swapped.error != 0 ? reason_for(swapped.error) : ""));
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Swapped,
    testing::Values(
        SwappedCase{"OlderClientProfile", OLDER_CLIENT, POP_HOLDS_MAIL, "Drafts"},
        SwappedCase{"LaterClientLocalFolders", LATER_CLIENT, POP_HOLDS_MAIL, "Archives"},
        // One directory per account; the first has no message, only summaries.
        SwappedCase{
            "LaterClientMailDirectory",
            {directory("Local Folders"), no_message("Local Folders/Trash", ""),
             no_message("Local Folders/Trash.msf", MORK_SUMMARY), directory("pop.example.org"),
             folder("pop.example.org/Inbox", 2),
             no_message("pop.example.org/Inbox.msf", MORK_SUMMARY),
             directory("pop.example.org/Inbox.sbd"), folder("pop.example.org/Inbox.sbd/Lists", 1),
             no_message("pop.example.org/Inbox.sbd/Lists.msf", MORK_SUMMARY)},
            POP_HOLDS_MAIL,
            "Local Folders/Trash.msf"},
        // Below a directory named as the staging directory, which only the
        // one at the top is.
        SwappedCase{"FolderDeepDownWithoutSummary",
                    {directory("a.sbd"), directory("a.sbd/" + std::string(STAGING)),
                     no_message("a.sbd/" + std::string(STAGING) + "/aaa", "From the desk\n"),
                     directory("a.sbd/" + std::string(STAGING) + "/c.sbd"),
                     folder("a.sbd/" + std::string(STAGING) + "/c.sbd/Deep", 1)},
                    POP_HOLDS_MAIL,
                    "a.sbd/" + std::string(STAGING) + "/c.sbd/Deep"},
        // Copied from a disk whose names are in capitals; the folders empty.
        SwappedCase{"SummaryNamedInCapitals",
                    {no_message("INBOX", ""), no_message("INBOX.SNM", SUMMARY)},
                    POP_HOLDS_MAIL,
                    "INBOX.SNM"},
        SwappedCase{"UnreadableDirectory",
                    {directory("Inbox.sbd"), no_message("Inbox.sbd/notes", "notes\n")},
                    POP_NOT_SEARCHED,
                    "Inbox.sbd",
                    EACCES,
                    "Inbox.sbd"},
        SwappedCase{"UnreadableFile",
                    {no_message("notes", "notes\n")},
                    POP_NOT_SEARCHED,
                    "notes",
                    EACCES,
                    "notes"},
        SwappedCase{"FolderInTheStagingDirectory",
                    {directory(STAGING), folder(std::string(STAGING) + "/Inbox", 1)},
                    STAGING_NOT_OURS,
                    std::string(STAGING) + "/Inbox"}),
    case_name<SwappedCase>);

// What a POP directory may hold and still be converted into: the POP
// directories of a previous run, at any depth, one of them a folder's whose
// name ends ".msf", and the ".TMP" file a stopped folder2pop left; none of
// those files is opened, even one that would read as a folder. A file
// without a separator line, as the conversion finds one, is no mail folder,
// whatever its lines begin with. A link is not followed, nor a FIFO opened.
struct KeptCase {
    const char* name;
    std::vector<Entry> given;  // as the POP directory
    const char* not_under_wine = nullptr;
};

class PopDirectoryKept : public TreeEndToEnd, public testing::WithParamInterface<KeptCase> {};

TEST_P(PopDirectoryKept, IsConvertedIntoWithoutItsFilesOpened)
{
    if (program_is_for_windows() && GetParam().not_under_wine != nullptr) {
        GTEST_SKIP() << GetParam().not_under_wine;
    }
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    make_tree(pop, dir / "outside", GetParam().given);
    std::vector<std::string> never_opened = {dir / "outside/linked-folder",
                                             dir / "outside/linked-directory"};
    for (const Entry& entry : GetParam().given) {
        if (entry.kind == Kind::FIFO || entry.path.ends_with(".POP") ||
            entry.path.ends_with(".TMP")) {
            never_opened.push_back(pop + "/" + entry.path);
        }
    }
    const auto before = snapshot(pop);
    const OpenWatch watch(never_opened);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_FALSE(watch.any_opened()) << "a POP file was opened, a link followed or a FIFO opened";
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, TREE_BANNER + report_for(THREE_FOLDERS));
    const auto after = snapshot(pop);
    for (const auto& [path, what] : before) {
        EXPECT_EQ(after.at(path), what) << path;
    }
    for (const std::string& folder : folders_of(THREE_FOLDERS)) {
        EXPECT_EQ(contents_in_order(pop + "/" + folder),
                  folder2pop_conversion(mail + "/" + folder));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kept, PopDirectoryKept,
    testing::Values(
        KeptCase{"PopDirectoriesOfAPreviousRun",
                 {directory("Inbox"), no_message("Inbox/BOAAAAAA.POP", folder_bytes("Inbox", 1)),
                  no_message("Inbox/BOAAAAAB.POP", message("Inbox", 1)),
                  no_message("Inbox/BOAAAAAC.TMP", folder_bytes("stopped", 1)),
                  directory("Inbox.sbd"), directory("Inbox.sbd/Lists"),
                  no_message("Inbox.sbd/Lists/BOAAAAAD.POP", folder_bytes("Lists", 1)),
                  directory("Old.msf"), no_message("Old.msf/BOAAAAAE.POP", message("Old", 0))}},
        // "From - " after the byte that ends the text, and in the middle of
        // a line longer than the line reader's limit.
        KeptCase{"FilesWithoutASeparatorLine",
                 {no_message("ended", "notes\n\x1a" + folder_bytes("ended", 1)),
                  no_message("long line", std::string(MAX_LINE_LENGTH, 'x') + "From - 0\n"),
                  no_message("notes", "From the desk of the postmaster:\nFrom -- to ---\n")}},
        KeptCase{"LinksAndAFifo",
                 {{"fifo", Kind::FIFO, ""},
                  {"link-to-directory", Kind::DIRECTORY_LINK, "../outside/linked-directory"},
                  {"link-to-folder", Kind::FILE_LINK, "../outside/linked-folder"}},
                 "under wine a symbolic link to a file is the file itself, and there are no "
                 "FIFOs"}),
    case_name<KeptCase>);

// A folder that cannot be opened and a directory that cannot be read (as a
// user other than root), among good folders: each fails, the others are
// converted, and a run started again once they can be read converts those
// alone.
TEST_F(TreeEndToEnd, UnreadableFolderAndDirectoryFailAloneAndAreConvertedOnceReadable)
{
    if (geteuid() == 0 && !can_run_unprivileged()) {
        GTEST_SKIP() << "root reads every file, and there is no \"nobody\" to run as (nor any "
                        "other user for the Windows program under wine)";
    }
    const std::vector<Entry> entries = {folder("a", 1), directory("locked.sbd"),
                                        folder("locked.sbd/inner", 1), folder("secret", 2),
                                        folder("z", 1)};
    make_tree(mail, dir / "outside", entries);
    std::filesystem::create_directory(pop);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const std::string name : {"", "/locked.sbd"}) {
        ASSERT_EQ(chmod((mail + name).c_str(), 0755), 0);
    }
    for (const char* name : {"a", "locked.sbd/inner", "secret", "z"}) {
        ASSERT_EQ(chmod((mail + "/" + name).c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod((mail + "/secret").c_str(), 0), 0);
    ASSERT_EQ(chmod((mail + "/locked.sbd").c_str(), 0), 0);
    if (geteuid() == 0) {
        const std::string owner = "chown nobody " + pop;
        ASSERT_EQ(std::system(owner.c_str()), 0);
    }
    RunOptions unprivileged;
    unprivileged.unprivileged = true;
    const ProgramRun run = run_tree({mail, pop}, unprivileged);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, TREE_BANNER + converted("a", 1) +
                           failed("locked.sbd", DIRECTORY_NOT_READ, std::strerror(EACCES)) +
                           failed("secret", NOT_OPENED, std::strerror(EACCES)) + converted("z", 1) +
                           totals({2, 2, 0, 0, 2}));
    expect_pop_tree(mail, pop, {"a", "z"});

    ASSERT_EQ(chmod((mail + "/secret").c_str(), 0644), 0);
    ASSERT_EQ(chmod((mail + "/locked.sbd").c_str(), 0755), 0);
    const ProgramRun again = run_tree({mail, pop}, unprivileged);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, TREE_BANNER + converted_before("a") + converted("locked.sbd/inner", 1) +
                             converted("secret", 2) + converted_before("z") +
                             totals({2, 3, 2, 0, 0}));
    expect_pop_tree(mail, pop, folders_of(entries));
}

// A folder whose reads fail, or that ends before its size, once the first
// block of it is in: two messages were begun, and the folder fails; the
// others are converted; nothing of it stands under its name, and the
// staging directory is gone.
struct ReadFailureCase {
    const char* name;
    const char* fail_as;  // FOLDER2POP_FAIL_READ_AS
    const char* what;
    int error;
};

class FolderReadFails : public TreeEndToEnd, public testing::WithParamInterface<ReadFailureCase> {};

TEST_P(FolderReadFails, TheFolderFailsAndTheOthersAreConverted)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "no library can be preloaded into a Windows program under wine to make "
                        "its reads fail: FolderThatCannotBeOpened fails a folder there";
    }
    const std::vector<Entry> entries = {
        folder("a", 1),
        {"broken", Kind::FOLDER,
         "From - 0\none\nFrom - 1\n" + std::string(FOLDER_BLOCK_SIZE + 10000, 't') + "\n", 2},
        folder("z", 1)};
    make_tree(mail, dir / "outside", entries);
    std::filesystem::create_directory(pop);
    RunOptions failing;
    failing.environment = {"LD_PRELOAD=" FAIL_READS_LIBRARY, "FOLDER2POP_FAIL_READS_OF=broken",
                           "FOLDER2POP_FAIL_READ_AFTER=" + std::to_string(FOLDER_BLOCK_SIZE),
                           std::string("FOLDER2POP_FAIL_READ_AS=") + GetParam().fail_as,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const ProgramRun run = run_tree({mail, pop}, failing);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, TREE_BANNER + converted("a", 1) +
                           failed("broken", GetParam().what,
                                  GetParam().error != 0 ? std::strerror(GetParam().error) : "", 2) +
                           converted("z", 1) + totals({2, 2, 0, 0, 1}));
    expect_pop_tree(mail, pop, {"a", "z"});
}

INSTANTIATE_TEST_SUITE_P(Reads, FolderReadFails,
                         testing::Values(ReadFailureCase{"ReadFails", "error", NOT_READ, EIO},
                                         ReadFailureCase{"CutShort", "end", CUT_SHORT, 0}),
                         case_name<ReadFailureCase>);

// What stands in the POP directory where a folder's POP directory goes, or a
// directory above it, and is not a directory: that folder fails, the others
// are converted, and what stood there stays as it was.
struct ObstacleCase {
    const char* name;
    const char* at;  // below the POP directory
    bool link;       // a link to an empty directory outside, else a file
    const char* what;
    int error;
    std::size_t dots;  // the folder is converted before its place is made
};

class Obstacle : public TreeEndToEnd, public testing::WithParamInterface<ObstacleCase> {};

TEST_P(Obstacle, FailsThatFolderAlone)
{
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directories(pop);
    std::filesystem::create_directories(dir / "outside/empty");
    const std::string at = pop + "/" + GetParam().at;
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    if (GetParam().link) {
        std::filesystem::create_symlink(dir / "outside/empty", at);
    } else {
        write_file(at, "a file of the user's\n");
    }
    const auto outside_before = snapshot(dir / "outside");
    ObstacleCase expected = GetParam();
    // Windows finds nothing under a path that goes through a file: the
    // folder is converted, and the file met when its directory is made.
    if (program_is_for_windows() && expected.what == NOT_LOOKED_AT) {
        expected.what = IN_THE_WAY;
        expected.error = 0;
        expected.dots = 2;
    }
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err,
              TREE_BANNER + converted("a", 2) +
                  failed("m.sbd/b", expected.what,
                         expected.error != 0 ? reason_for(expected.error) : "", expected.dots) +
                  converted("z", 1) + totals({2, 3, 0, 0, 1}));
    EXPECT_EQ(contents_in_order(pop + "/a"), folder2pop_conversion(mail + "/a"));
    EXPECT_EQ(contents_in_order(pop + "/z"), folder2pop_conversion(mail + "/z"));
    if (GetParam().link) {
        EXPECT_TRUE(std::filesystem::is_symlink(at));
    } else {
        EXPECT_EQ(read_file(at), "a file of the user's\n");
    }
    EXPECT_EQ(snapshot(dir / "outside"), outside_before);
    EXPECT_FALSE(std::filesystem::exists(pop + "/" + STAGING));
}

INSTANTIATE_TEST_SUITE_P(
    InThePopDirectory, Obstacle,
    testing::Values(ObstacleCase{"FileUnderItsName", "m.sbd/b", false, NAME_TAKEN, 0, 0},
                    ObstacleCase{"LinkUnderItsName", "m.sbd/b", true, NAME_TAKEN, 0, 0},
                    ObstacleCase{"FileAboveIt", "m.sbd", false, NOT_LOOKED_AT, ENOTDIR, 0},
                    ObstacleCase{"LinkAboveIt", "m.sbd", true, IN_THE_WAY, 0, 2}),
    case_name<ObstacleCase>);

// Names a stick's file system cannot hold, through FUSE, whose drivers
// refuse them with errors of their own (FAT "Operation not permitted", exFAT
// "No such file or directory"): each fails its folder alone, and the walk
// goes on.
class NamesAStickCannotHold : public TreeEndToEnd, public testing::WithParamInterface<bool> {};

TEST_P(NamesAStickCannotHold, FailTheirFoldersAlone)
{
    const bool exfat = GetParam();
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the FUSE drivers of FAT and exFAT are Linux's";
    }
    std::string why;
    ExfatMount exfat_mount;
    std::optional<Unmount> fat_mount;
    if (exfat) {
        if (!mount_exfat(pop, exfat_mount, why)) {
            GTEST_SKIP() << why;
        }
    } else {
        if (!can_mount_fat()) {
            GTEST_SKIP() << "mounting a FAT file system through FUSE " << NO_FAT;
        }
        ASSERT_NO_FATAL_FAILURE(mount_fat(pop));
        fat_mount.emplace();
        fat_mount->path = pop;
    }
    make_tree(mail, dir / "outside",
              {folder("a*b", 1), folder("a:b", 2), folder("what?", 1), folder("z", 1)});
    const ProgramRun run = run_tree({mail, pop});
    const std::string cannot = "its POP directory could not be made under its name";
    const std::string reason = reason_for(exfat ? ENOENT : EPERM);
    const std::string failures = failed("a*b", cannot, reason, 1) +
                                 failed("a:b", cannot, reason, 2) +
                                 failed("what?", cannot, reason, 1);
    // The walk goes on to z, which the FAT driver may lose as it is renamed
    // into place (FolderIsConvertedOnAStickOnlyWithAllItsPopFiles).
    if (run.exit_code == 4 && !exfat) {
        EXPECT_EQ(run.err, TREE_BANNER + failures + stopped("z", 1) + totals({0, 0, 0, 0, 3}) +
                               error_block(POP_FILES_LOST, pop + "/z"));
        EXPECT_FALSE(std::filesystem::exists(pop + "/z"));
        return;
    }
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, TREE_BANNER + failures + converted("z", 1) + totals({1, 1, 0, 0, 3}));
    expect_pop_tree(mail, pop, {"z"});
}

INSTANTIATE_TEST_SUITE_P(Sticks, NamesAStickCannotHold, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "ExFat" : "Fat");
                         });

// A directory under a folder's POP directory's name counts as converted
// before only when it holds exactly the folder's messages now, duplicates
// counted; anything else fails the folder, says how it differs, and stays
// as it is. Each change is made after a first run converted the tree.
struct DifferingCase {
    const char* name;
    // Changes the folder m.sbd/b or its POP directory, given their paths.
    std::function<void(const std::string& folder, const std::string& directory)> change;
    std::string how;
};

class ConvertedBefore : public TreeEndToEnd, public testing::WithParamInterface<DifferingCase> {};

TEST_P(ConvertedBefore, OnlyWithExactlyTheFoldersMessages)
{
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directories(pop);
    ASSERT_EQ(run_tree({mail, pop}).exit_code, 0);
    GetParam().change(mail + "/m.sbd/b", pop + "/m.sbd/b");
    const auto changed = snapshot(pop + "/m.sbd/b");
    for (int round = 0; round < 2; ++round) {
        const ProgramRun run = run_tree({mail, pop});
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.err, TREE_BANNER + converted_before("a") +
                               failed("m.sbd/b", "its POP directory holds " + GetParam().how) +
                               converted_before("z") + totals({0, 0, 2, 0, 1}));
        EXPECT_EQ(snapshot(pop + "/m.sbd/b"), changed);
        EXPECT_FALSE(std::filesystem::exists(pop + "/" + STAGING));
    }
}

std::vector<std::string> pop_files_of(const std::string& directory)
{
    std::vector<std::string> names = list_directory(directory);
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Differing, ConvertedBefore,
    testing::Values(
        DifferingCase{"EmptyDirectory",
                      [](const std::string&, const std::string& directory) {
                          for (const std::string& name : pop_files_of(directory)) {
                              std::filesystem::remove(directory + "/" + name);
                          }
                      },
                      "0 of its 2 messages"},
        // A conversion that was stopped, or a client that took the last in.
        DifferingCase{"LastPopFileGone",
                      [](const std::string&, const std::string& directory) {
                          std::filesystem::remove(directory + "/" + pop_files_of(directory).back());
                      },
                      "1 of its 2 messages"},
        DifferingCase{"FolderGrownSince",
                      [](const std::string& folder, const std::string&) {
                          write_file(folder, read_file(folder) + folder_bytes("later", 1));
                      },
                      "2 of its 3 messages"},
        DifferingCase{"FirstPopFileGone",
                      [](const std::string&, const std::string& directory) {
                          std::filesystem::remove(directory + "/" +
                                                  pop_files_of(directory).front());
                      },
                      "1 POP file, not its 2 messages"},
        DifferingCase{"PopFileChanged",
                      [](const std::string&, const std::string& directory) {
                          const std::string first =
                              directory + "/" + pop_files_of(directory).front();
                          write_file(first, read_file(first) + "x");
                      },
                      "2 POP files, not its 2 messages"},
        DifferingCase{"PopFileChangedKeepingItsLength",
                      [](const std::string&, const std::string& directory) {
                          const std::string first =
                              directory + "/" + pop_files_of(directory).front();
                          std::string bytes = read_file(first);
                          bytes[bytes.size() / 2] ^= 1;
                          write_file(first, bytes);
                      },
                      "2 POP files, not its 2 messages"},
        DifferingCase{"OneMessageTwice",
                      [](const std::string&, const std::string& directory) {
                          const std::vector<std::string> names = pop_files_of(directory);
                          write_file(directory + "/" + names[1],
                                     read_file(directory + "/" + names[0]));
                      },
                      "2 POP files, not its 2 messages"},
        DifferingCase{"APopFileMore",
                      [](const std::string&, const std::string& directory) {
                          write_file(directory + "/ZZZZZZZZ.POP",
                                     read_file(directory + "/" + pop_files_of(directory).front()));
                      },
                      "3 POP files, not its 2 messages"},
        DifferingCase{"FilesThatAreNoPopFiles",
                      [](const std::string&, const std::string& directory) {
                          write_file(directory + "/notes.txt", "");
                          std::filesystem::create_directory(directory + "/sub");
                      },
                      "2 files that are not its messages"},
        DifferingCase{"ATemporaryFile",
                      [](const std::string&, const std::string& directory) {
                          write_file(directory + "/C2AT44C5.TMP", "");
                      },
                      "1 file that is not one of its messages"}),
    case_name<DifferingCase>);

// Replaces the name of the POP file in the path that follows prefix in text,
// whatever the clock made it, by NAME.POP, once it is checked to be one.
std::string without_pop_name(std::string text, const std::string& prefix)
{
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) {
        return text;
    }
    const std::size_t name = at + prefix.size();
    EXPECT_TRUE(is_pop_file_name(text.substr(name, POP_FILE_NAME_LENGTH))) << text;
    return text.replace(name, POP_FILE_NAME_LENGTH, "NAME.POP");
}

// A POP directory on a full file system stops the run on the folder that
// does not fit: nothing of it, nor of any folder after it, stands under a
// final name. Given room, the run started again converts exactly those.
TEST_F(TreeEndToEnd, FullPopDirectoryStopsTheRunAndARunWithRoomFinishesIt)
{
    std::string why;
    if (!mount_small_tmpfs(pop, "1m", why)) {
        GTEST_SKIP() << why;
    }
    const std::vector<Entry> entries = {
        folder("a", 2),
        {"b", Kind::FOLDER,
         folder_of({message("b", 0), std::string(3 << 20, 'b') + "\n", message("b", 2)}), 3},
        folder("c", 1)};
    make_tree(mail, dir / "outside", entries);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_EQ(run.exit_code, 4);
    const std::string work = pop + "/" + WORK + "/";
    EXPECT_EQ(without_pop_name(run.err, work),
              TREE_BANNER + converted("a", 2) + stopped("b", 2) + totals({1, 2, 0, 0, 0}) +
                  error_block(POP_NOT_WRITTEN, work + "NAME.POP", reason_for(ENOSPC)));
    EXPECT_EQ(list_directory(pop), (std::vector<std::string>{"a", STAGING}));
    EXPECT_EQ(contents_in_order(pop + "/a"), folder2pop_conversion(mail + "/a"));

    ASSERT_EQ(std::system(("mount -o remount,size=16m " + pop).c_str()), 0);
    const ProgramRun again = run_tree({mail, pop});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, TREE_BANNER + converted_before("a") + converted("b", 3) +
                             converted("c", 1) + totals({2, 4, 1, 0, 0}));
    expect_pop_tree(mail, pop, {"a", "b", "c"});
}

// On a FAT stick through FUSE, whose driver may lose what a directory held
// when the directory is renamed: a folder is shown as converted only with all
// its POP files in place, and a run that finds them gone stops there and says
// so, before it puts another folder where it may go the same way.
TEST_F(TreeEndToEnd, FolderIsConvertedOnAStickOnlyWithAllItsPopFiles)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "the FUSE driver of FAT is Linux's: a FAT stick on Windows is Windows' "
                        "own driver's, which wine cannot show";
    }
    if (!can_mount_fat()) {
        GTEST_SKIP() << "mounting a FAT file system through FUSE needs root, /dev/fuse, fusefat "
                        "and mkfs.fat";
    }
    ASSERT_NO_FATAL_FAILURE(mount_fat(pop));
    const Unmount unmount{pop};
    make_tree(mail, dir / "outside", {folder("Inbox", 2), folder("Sent", 1)});
    // Where the driver loses the files a rename moves, every run stops there,
    // and what is left never stays under the folder's name for a later run
    // to take for converted: no run ends 0 with a message missing.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ProgramRun run = run_tree({mail, pop});
        if (run.exit_code == 0) {
            EXPECT_EQ(run.err, TREE_BANNER + converted("Inbox", 2) + converted("Sent", 1) +
                                   totals({2, 3, 0, 0, 0}));
            expect_pop_tree(mail, pop, {"Inbox", "Sent"});
            return;
        }
        EXPECT_EQ(run.exit_code, 4);
        EXPECT_EQ(run.err, TREE_BANNER + stopped("Inbox", 2) + totals({0, 0, 0, 0, 0}) +
                               error_block(POP_FILES_LOST, pop + "/Inbox"));
        EXPECT_FALSE(std::filesystem::exists(pop + "/Inbox"));
        EXPECT_FALSE(std::filesystem::exists(pop + "/Sent"));
    }
}

// The settings that pause a run of folder2pop-tree at a chosen call, the Nth
// of its kind, until the test lets it go on or kills it.
// Why the tests that pause a run where they choose skip the Windows program.
constexpr char NO_PAUSE_UNDER_WINE[] =
    "no library can be preloaded into a Windows program under wine to pause it at a chosen "
    "call: KilledWhileAFolderIsConverted and SecondRunIsRefusedWhileAStoppedRunHoldsTheLock "
    "stop it inside a folder instead";

RunOptions paused_at(const std::string& pause, const std::string& call, int count,
                     const std::string& lacking = "")
{
    RunOptions options = lacking_calls(
        lacking, {"FOLDER2POP_PAUSE_DIRECTORY=" + pause, "FOLDER2POP_PAUSE_AT=" + call,
                  "FOLDER2POP_PAUSE_COUNT=" + std::to_string(count)});
    return tree_options(options);
}

// A run killed at a chosen point: whatever stands under a final name is
// whole, and the run started again converts the rest, each message once,
// and removes the staging directory.
struct KillCase {
    const char* name;
    const char* call;     // where the run pauses to be killed
    int count;            // at the Nth such call
    const char* lacking;  // calls the system lacks
    std::string paused;   // the path it pauses at, below the POP directory
    std::size_t placed;   // folders of THREE_FOLDERS in place when it is killed
};

class KilledRun : public TreeEndToEnd, public testing::WithParamInterface<KillCase> {};

TEST_P(KilledRun, IsFinishedByTheNextRun)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << NO_PAUSE_UNDER_WINE;
    }
    const KillCase& killed = GetParam();
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    StartedProgram first =
        start_program({mail, pop}, paused_at(pause, killed.call, killed.count, killed.lacking));
    const bool paused = wait_for_file(pause + "/paused");
    kill(first.pid, SIGKILL);
    const ProgramRun first_run = finish_program(first);
    ASSERT_TRUE(paused) << "the run never paused: " << first_run.err;
    EXPECT_EQ(read_file(pause + "/paused"), pop + "/" + killed.paused);
    EXPECT_EQ(first_run.signal, SIGKILL);

    const std::vector<std::string> folders = folders_of(THREE_FOLDERS);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string place = pop + "/" + folders[i];
        if (i < killed.placed) {
            EXPECT_EQ(contents_in_order(place), folder2pop_conversion(mail + "/" + folders[i]));
        } else {
            EXPECT_FALSE(std::filesystem::exists(place)) << place;
        }
    }

    const ProgramRun again = run_tree({mail, pop});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, TREE_BANNER + report_for(THREE_FOLDERS, killed.placed));
    expect_pop_tree(mail, pop, folders);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledRun,
    testing::Values(KillCase{"BeforeTheFirstFolder", "folder-mkdir", 1, "", WORK, 0},
                    KillCase{"BetweenFolders", "folder-mkdir", 2, "", WORK, 1},
                    KillCase{"BeforeTheRename", "folder-rename", 2, "", "m.sbd/b", 1},
                    KillCase{"BeforeAPlainRename", "folder-rename", 2, "noreplace", "m.sbd/b", 1},
                    KillCase{"AfterTheRename", "folder-renamed", 2, "", "m.sbd/b", 2},
                    KillCase{"AfterTheLastFolder", "folder-renamed", 3, "", "z", 3}),
    case_name<KillCase>);

// What a run killed while it set up or used the staging directory can leave
// there, the mark included, as a kill or a power cut leaves it: the next run
// takes it over, clears it and converts the rest.
struct LeftBehindCase {
    const char* name;
    long long mark_size;               // the mark cut to so many bytes; -1: as it is, -2: gone
    std::vector<std::string> in_work;  // files in the working directory
};

class StagingLeftBehind : public TreeEndToEnd,
                          public testing::WithParamInterface<LeftBehindCase> {};

TEST_P(StagingLeftBehind, IsTakenOverByTheNextRun)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << NO_PAUSE_UNDER_WINE;
    }
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    StartedProgram first = start_program({mail, pop}, paused_at(pause, "folder-mkdir", 2));
    const bool paused = wait_for_file(pause + "/paused");
    kill(first.pid, SIGKILL);
    const ProgramRun first_run = finish_program(first);
    ASSERT_TRUE(paused) << "the run never paused: " << first_run.err;
    const std::string mark = pop + "/" + STAGING + "/folder2pop-tree.lock";
    ASSERT_TRUE(std::filesystem::is_regular_file(mark));
    if (GetParam().mark_size >= 0) {
        std::filesystem::resize_file(mark, static_cast<std::uintmax_t>(GetParam().mark_size));
    } else if (GetParam().mark_size == -2) {
        std::filesystem::remove(mark);
    }
    if (!GetParam().in_work.empty()) {
        std::filesystem::create_directory(pop + "/" + WORK);
    }
    for (const std::string& name : GetParam().in_work) {
        write_file(pop + "/" + WORK + "/" + name, "From a run that was killed\n");
    }

    const ProgramRun again = run_tree({mail, pop});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, TREE_BANNER + report_for(THREE_FOLDERS, 1));
    expect_pop_tree(mail, pop, folders_of(THREE_FOLDERS));
}

INSTANTIATE_TEST_SUITE_P(Leftovers, StagingLeftBehind,
                         testing::Values(LeftBehindCase{"AsTheKillLeftIt", -1, {}},
                                         LeftBehindCase{"WithPopAndTemporaryFiles",
                                                        -1,
                                                        {"AAAAAAAA.POP", "AAAAAAAB.TMP"}},
                                         LeftBehindCase{"MarkEmpty", 0, {}},
                                         LeftBehindCase{"MarkCutShort", 30, {}},
                                         LeftBehindCase{"MarkNotMadeYet", -2, {}}),
                         case_name<LeftBehindCase>);

// A directory with something in it that comes to stand under a folder's
// name while its POP directory is renamed there fails that folder alone,
// whether the system renames without replacing or the run looks first, and
// what came is left as it is.
class AppearsMeanwhile : public TreeEndToEnd, public testing::WithParamInterface<const char*> {};

TEST_P(AppearsMeanwhile, FailsThatFolderAlone)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << NO_PAUSE_UNDER_WINE;
    }
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    StartedProgram first =
        start_program({mail, pop}, paused_at(pause, "folder-rename", 2, GetParam()));
    const bool paused = wait_for_file(pause + "/paused");
    if (paused) {
        std::filesystem::create_directories(pop + "/m.sbd/b");
        write_file(pop + "/m.sbd/b/mine", "x");
    }
    write_file(pause + "/go", "");
    const ProgramRun run = finish_or_kill(first);
    ASSERT_TRUE(paused) << "the run never paused: " << run.err;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(
        run.err,
        TREE_BANNER + converted("a", 2) +
            failed("m.sbd/b",
                   "something came to stand under its name in the POP directory meanwhile", "", 2) +
            converted("z", 1) + totals({2, 3, 0, 0, 1}));
    EXPECT_EQ(list_directory(pop + "/m.sbd/b"), std::vector<std::string>{"mine"});
    EXPECT_FALSE(std::filesystem::exists(pop + "/" + STAGING));
}

INSTANTIATE_TEST_SUITE_P(Renames, AppearsMeanwhile, testing::Values("", "noreplace"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(*param.param == '\0' ? "WithoutReplacing"
                                                                     : "AfterALook");
                         });

// A second run into the same POP directory while one is going is refused
// and writes nothing; the first then finishes as if alone.
TEST_F(TreeEndToEnd, SecondRunIsRefusedWhileOneIsGoing)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << NO_PAUSE_UNDER_WINE;
    }
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    const std::string pause = dir / "pause";
    std::filesystem::create_directory(pause);
    StartedProgram first = start_program({mail, pop}, paused_at(pause, "folder-rename", 2));
    const bool paused = wait_for_file(pause + "/paused");
    ProgramRun second;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    if (paused) {
        before = snapshot(pop);
        second = run_tree({mail, pop});
        after = snapshot(pop);
    }
    write_file(pause + "/go", "");
    const ProgramRun first_run = finish_or_kill(first);
    ASSERT_TRUE(paused) << "the first run never paused: " << first_run.err;
    EXPECT_EQ(second.exit_code, 2);
    EXPECT_EQ(second.err, TREE_BANNER + error_block(ANOTHER_RUN, pop + "/" + STAGING));
    EXPECT_EQ(after, before);
    EXPECT_EQ(first_run.exit_code, 0);
    EXPECT_EQ(first_run.err, TREE_BANNER + report_for(THREE_FOLDERS));
    expect_pop_tree(mail, pop, folders_of(THREE_FOLDERS));
}

// A run refused while it makes the staging directory ready, for want of room
// for its mark or of locks on the POP directory's file system, leaves the POP
// directory as it was, and so does a second try: what it made goes again,
// and what a run before it left stays for the next run to take over.
enum class Before { NOTHING, EMPTY_STAGING, KILLED_RUN };

struct MarkRefusalCase {
    const char* name;
    const char* lacking;
    const char* what;
    int error;
    Before before;  // what stands in the POP directory before the run
};

class MarkRefused : public TreeEndToEnd, public testing::WithParamInterface<MarkRefusalCase> {};

TEST_P(MarkRefused, LeavesThePopDirectoryAsItWas)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "no library can be preloaded into a Windows program under wine to make "
                        "its mark or its lock fail";
    }
    const MarkRefusalCase& refusal = GetParam();
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    if (refusal.before == Before::EMPTY_STAGING) {
        std::filesystem::create_directory(pop + "/" + STAGING);
    } else if (refusal.before == Before::KILLED_RUN) {
        const std::string pause = dir / "pause";
        std::filesystem::create_directory(pause);
        StartedProgram killed = start_program({mail, pop}, paused_at(pause, "folder-mkdir", 1));
        const bool paused = wait_for_file(pause + "/paused");
        kill(killed.pid, SIGKILL);
        finish_program(killed);
        ASSERT_TRUE(paused);
    }
    const auto before = snapshot(pop);
    for (int tried = 0; tried < 2; ++tried) {
        SCOPED_TRACE(tried);
        const ProgramRun run = run_tree({mail, pop}, lacking_calls(refusal.lacking));
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, TREE_BANNER + error_block(refusal.what,
                                                     pop + "/" + STAGING + "/folder2pop-tree.lock",
                                                     reason_for(refusal.error)));
        EXPECT_EQ(snapshot(pop), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkRefused,
    testing::Values(
        MarkRefusalCase{"NoRoomForTheMark", "markroom", STAGING_NOT_READY, ENOSPC, Before::NOTHING},
        MarkRefusalCase{"NoRoomForItsText", "marktext", STAGING_NOT_READY, ENOSPC, Before::NOTHING},
        MarkRefusalCase{"NoRoomForItsTextInAStagingDirectoryLeftBehind", "marktext",
                        STAGING_NOT_READY, ENOSPC, Before::EMPTY_STAGING},
        MarkRefusalCase{"NoLocks", "nolocks", STAGING_NOT_LOCKED, ENOLCK, Before::NOTHING},
        MarkRefusalCase{"NoLocksOnAMarkLeftBehind", "nolocks", STAGING_NOT_LOCKED, ENOLCK,
                        Before::KILLED_RUN}),
    case_name<MarkRefusalCase>);

// A run that starts while another ends: the first paused at a point of its
// end, the second then at a point of its way in; the first let go on to its
// end, then the second. Neither stops nor is refused, each folder is
// converted once, by the first, and nothing is left.
struct MeetingCase {
    const char* name;
    const char* first_at;   // where the first run pauses, at its end
    const char* second_at;  // where the second pauses, on its way in
    int second_count = 1;   // at the Nth such call
};

class StartMeetsEnd : public TreeEndToEnd, public testing::WithParamInterface<MeetingCase> {};

TEST_P(StartMeetsEnd, NeitherStopsAndNothingIsLeft)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << NO_PAUSE_UNDER_WINE;
    }
    make_tree(mail, dir / "outside", THREE_FOLDERS);
    std::filesystem::create_directory(pop);
    const std::string first_pause = dir / "first-pause";
    const std::string second_pause = dir / "second-pause";
    std::filesystem::create_directory(first_pause);
    std::filesystem::create_directory(second_pause);
    StartedProgram first =
        start_program({mail, pop}, paused_at(first_pause, GetParam().first_at, 1));
    const bool first_paused = wait_for_file(first_pause + "/paused");
    StartedProgram second = start_program(
        {mail, pop}, paused_at(second_pause, GetParam().second_at, GetParam().second_count));
    const bool second_paused = first_paused && wait_for_file(second_pause + "/paused");
    write_file(first_pause + "/go", "");
    const ProgramRun first_run = finish_or_kill(first);
    write_file(second_pause + "/go", "");
    const ProgramRun second_run = finish_or_kill(second);
    ASSERT_TRUE(first_paused) << "the first run never paused: " << first_run.err;
    ASSERT_TRUE(second_paused) << "the second run never paused: " << second_run.err;
    EXPECT_EQ(first_run.exit_code, 0);
    EXPECT_EQ(first_run.err, TREE_BANNER + report_for(THREE_FOLDERS));
    EXPECT_EQ(second_run.exit_code, 0);
    EXPECT_EQ(second_run.err, TREE_BANNER + report_for(THREE_FOLDERS, 3));
    expect_pop_tree(mail, pop, folders_of(THREE_FOLDERS));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StartMeetsEnd,
    testing::Values(
        // The second makes its mark in the staging directory before the
        // first removes the directory: it is the second's to remove.
        MeetingCase{"SecondMarksTheDirectoryFirst", "staging-rmdir", "mark-lock"},
        // The first removes the directory before the second marks it, or
        // looks at it, having found it.
        MeetingCase{"FirstRemovesTheDirectoryFirst", "staging-rmdir", "mark-create"},
        MeetingCase{"DirectoryGoesBeforeItIsLookedAt", "staging-rmdir", "staging-mkdir"},
        // The second finds the first's mark, which goes before the second
        // reads it, or opens it to lock it.
        MeetingCase{"MarkGoesBeforeItIsRead", "mark-unlink", "mark-open", 1},
        MeetingCase{"MarkGoesBeforeItIsOpenedToBeLocked", "mark-unlink", "mark-open", 2},
        // The second opens the first's mark, and locks it only once the
        // first has removed it.
        MeetingCase{"SecondLocksTheMarkTheFirstRemoved", "mark-unlink", "mark-lock"}),
    case_name<MeetingCase>);

// A tree whose second folder takes three seconds to convert, at ten names a
// second: time enough to stop or kill a run inside it.
const std::vector<Entry> SLOW_SECOND_FOLDER = {
    folder("a", 2),
    directory("m.sbd"),
    folder("m.sbd/b", 30),
    folder("z", 1),
};

// Waits until the run has put the first folder in place and begun the
// POP files of the second in the working directory; false after a minute.
bool wait_for_second_folder(const std::string& pop)
{
    const std::string work = pop + "/" + WORK;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
        std::error_code ignored;
        if (std::filesystem::exists(pop + "/a", ignored) &&
            std::filesystem::exists(work, ignored) && !std::filesystem::is_empty(work, ignored)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A run killed while it converts a folder, with no library preloaded: the
// folders before stand whole, nothing of that folder stands under its name,
// and the run started again converts the rest.
TEST_F(TreeEndToEnd, KilledWhileAFolderIsConverted)
{
    make_tree(mail, dir / "outside", SLOW_SECOND_FOLDER);
    std::filesystem::create_directory(pop);
    StartedProgram first = start_program({mail, pop}, tree_options());
    const bool converting = wait_for_second_folder(pop);
    kill(first.pid, SIGKILL);
    const ProgramRun first_run = finish_program(first);
    ASSERT_TRUE(converting) << "the run never converted its second folder: " << first_run.err;
    EXPECT_EQ(first_run.signal, SIGKILL);
    EXPECT_EQ(contents_in_order(pop + "/a"), folder2pop_conversion(mail + "/a"));
    EXPECT_FALSE(std::filesystem::exists(pop + "/m.sbd/b"));
    EXPECT_FALSE(std::filesystem::exists(pop + "/z"));

    const ProgramRun again = run_tree({mail, pop});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, TREE_BANNER + report_for(SLOW_SECOND_FOLDER, 1));
    expect_pop_tree(mail, pop, folders_of(SLOW_SECOND_FOLDER));
}

// A second run into the same POP directory, while a first is stopped (SIGSTOP)
// inside a folder, holding its lock: refused, and nothing is written; the
// first, let go on, then finishes as if alone.
TEST_F(TreeEndToEnd, SecondRunIsRefusedWhileAStoppedRunHoldsTheLock)
{
    make_tree(mail, dir / "outside", SLOW_SECOND_FOLDER);
    std::filesystem::create_directory(pop);
    StartedProgram first = start_program({mail, pop}, tree_options());
    const bool converting = wait_for_second_folder(pop);
    kill(first.pid, SIGSTOP);
    ProgramRun second;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    if (converting) {
        before = snapshot(pop);
        second = run_tree({mail, pop});
        after = snapshot(pop);
    }
    kill(first.pid, SIGCONT);
    const ProgramRun first_run = finish_or_kill(first);
    ASSERT_TRUE(converting) << "the first run never converted its second folder: " << first_run.err;
    EXPECT_EQ(second.exit_code, 2);
    EXPECT_EQ(second.err, TREE_BANNER + error_block(ANOTHER_RUN, pop + "/" + STAGING));
    EXPECT_EQ(after, before);
    EXPECT_EQ(first_run.exit_code, 0);
    EXPECT_EQ(first_run.err, TREE_BANNER + report_for(SLOW_SECOND_FOLDER));
    expect_pop_tree(mail, pop, folders_of(SLOW_SECOND_FOLDER));
}

// Names that Windows cannot hold, or reaches as another file's (a trailing
// dot or blank is dropped, CON and the like are devices, ":" names a
// stream, "*" and "?" are wildcards): the Windows program fails each, a
// directory with its entries, and never rewrites one; the walk goes on. A
// POSIX system holds them all, and converts them.
TEST_F(TreeEndToEnd, NamesWindowsCannotHold)
{
    const bool windows = program_is_for_windows();
    const std::string cannot = std::string(UNSEEN) + ": " + WINE_INVALID_NAME;
    std::vector<Entry> made;
    std::vector<Entry> expected;
    for (const char* name : {"CON", "LPT\xc2\xb9", "a", "a:b", "blank ", "com1", "dir.", "dot.",
                             "gt>", "lt<", "nul.txt", "pi|pe", "q\"x", "star*", "what?", "z"}) {
        const bool is_directory = std::strcmp(name, "dir.") == 0;
        if (is_directory) {
            made.push_back(directory(name));
            made.push_back(folder("dir./inner", 1));
        } else {
            made.push_back(folder(name, 1));
        }
        if (windows && std::strlen(name) > 1) {
            expected.push_back({name, Kind::FAILING, "", 0, cannot.c_str()});
        } else {
            expected.insert(expected.end(), made.end() - (is_directory ? 2 : 1), made.end());
        }
    }
    // Its '"' quotes the name on its line, on either system.
    for (Entry& entry : expected) {
        if (entry.path == "q\"x") {
            entry.shown = "\"q\\\"x\"";
        }
    }
    make_tree(mail, dir / "outside", made);
    std::filesystem::create_directory(pop);
    const auto mail_before = snapshot(mail);
    const ProgramRun run = run_tree({mail, pop});
    Totals counted;
    const std::string lines = lines_for(expected, counted);
    EXPECT_EQ(run.exit_code, windows ? 3 : 0);
    EXPECT_EQ(run.err, TREE_BANNER + lines + totals(counted));
    expect_pop_tree(mail, pop, folders_of(expected));
    EXPECT_EQ(snapshot(mail), mail_before);
}

// A path with a control character (C0, DEL, or C1 in UTF-8), a '"' or a
// '\' is shown whole in double quotes, with C escapes, so that no name forges
// a line, clears it or sets the terminal's title; every other path, UTF-8
// included, as it is. The folders are converted under their own names all the
// same, and a message shows its path as an entry's line does.
TEST_F(TreeEndToEnd, NamesThatWouldActOnTheTerminalAreQuoted)
{
    if (program_is_for_windows()) {
        GTEST_SKIP() << "Windows holds no name with a control character, a '\"' or a '\\' "
                        "(NamesWindowsCannotHold shows '\"')";
    }
    const std::vector<Entry> entries = {
        shown_as(folder("\x1b]0;title\x07", 1), "\"\\033]0;title\\007\""),
        directory("Local.sbd"),
        shown_as(folder("Local.sbd/new\nline", 1), "\"Local.sbd/new\\nline\""),
        shown_as(no_message("Local.sbd/new\nline.msf", MORK_SUMMARY),
                 "\"Local.sbd/new\\nline.msf\""),
        shown_as(folder("back\\slash", 1), "\"back\\\\slash\""),
        shown_as(folder("csi\xc2\x9b[2J", 1), "\"csi\\302\\233[2J\""),
        shown_as(folder("del\x7f", 1), "\"del\\177\""),
        directory("dir\x1b.sbd"),
        shown_as(folder("dir\x1b.sbd/Inbox", 1), "\"dir\\033.sbd/Inbox\""),
        shown_as(folder("say \"hi\"", 1), "\"say \\\"hi\\\"\""),
        shown_as(folder("tab\tbed", 1), "\"tab\\tbed\""),
        shown_as(folder("x\rInbox: converted before\n\x1b[2KSent", 1),
                 "\"x\\rInbox: converted before\\n\\033[2KSent\""),
        folder("Überweisungen 📬", 1),
    };
    make_tree(mail, dir / "outside", entries);
    std::filesystem::create_directory(pop);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, TREE_BANNER + report_for(entries));
    expect_pop_tree(mail, pop, folders_of(entries));

    const ProgramRun refused = run_tree({dir / "no\nsuch\x1b[2K", pop});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err,
              TREE_BANNER + error_block(MAIL_NOT_OPENED, "\"" + dir.path() + "/no\\nsuch\\033[2K\"",
                                        reason_for(ENOENT)));
}

// Paths longer than the 259 UTF-16 units that Windows takes without the
// long-path prefix: an entry whose path is longer fails, and a directory
// whose listing's path ("\*" after its own) is, fails as one that cannot be
// read; each says why, and the walk goes on.
TEST_F(TreeEndToEnd, PathsBeyondTheWindowsLimit)
{
    if (!program_is_for_windows()) {
        GTEST_SKIP() << "the limit of 259 UTF-16 units is the Windows program's";
    }
    constexpr std::size_t LIMIT = 259;
    const std::size_t deep_name = LIMIT - 20 - mail.size() - 1;
    ASSERT_GT(deep_name, 10U) << mail;
    const std::string deep(deep_name, 'd');  // its path: the limit less 20
    const std::string unlistable(18, 's');   // its path: the limit less 1
    const std::string unseen(21, 'x');       // its path: the limit and 2
    const std::vector<Entry> entries = {
        folder("a", 1),
        directory(deep),
        {deep + "/" + unlistable, Kind::DIRECTORY, ""},
        {deep + "/" + unseen, Kind::FAILING, folder_bytes("x", 1), 0, ""},
        folder("z", 1),
    };
    make_tree(mail, dir / "outside", entries);
    write_file(mail + "/" + deep + "/" + unlistable + "/inner", folder_bytes("inner", 1));
    std::filesystem::create_directory(pop);
    const ProgramRun run = run_tree({mail, pop});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, TREE_BANNER + converted("a", 1) +
                           failed(deep + "/" + unlistable, DIRECTORY_NOT_READ, WINE_NAME_TOO_LONG) +
                           failed(deep + "/" + unseen, UNSEEN, WINE_NAME_TOO_LONG) +
                           converted("z", 1) + totals({2, 2, 0, 0, 2}));
    expect_pop_tree(mail, pop, {"a", "z"});
}

}  // namespace
