// The tree run.
//
// - Each regular file of the tree that holds a message is converted as
//   folder2pop converts it, into the working directory of the staging
//   directory, and that directory is then renamed to the file's path under
//   the POP directory, never replacing anything: a POP directory stands under
//   its name only with all its messages in it, flushed.
// - A POP directory that stands already under the exact name is done: a run
//   started again after a stop converts exactly the folders it had not
//   finished.
// - Nothing is silent: every entry but a directory gets a line, and a file
//   left out says why.
// - A path is shown as it is, unless a byte of it would act on the terminal
//   or make the line read otherwise: then it is quoted (tree/shown_path.hpp).
// - A folder's failure ends that folder, and the walk goes on; a failure of
//   the POP directory itself stops the run at once.
// - Nothing in the mail directory is ever written, and no link in it is
//   followed: the POP directory may neither be nor lie in the mail directory,
//   nor the mail directory in it.
// - Nothing is written in a POP directory that holds a mail folder or a
//   summary file, anywhere in it: the arguments are most likely swapped, and
//   the run would put its staging directory in a mail directory.
#include "tree/tree_run.hpp"

#include <cstdio>
#include <cstring>

#include "app/folder_conversion.hpp"
#include "app/program_name.hpp"
#include "platform/process.hpp"
#include "tree/converted_before.hpp"
#include "tree/mail_search.hpp"
#include "tree/shown_path.hpp"
#include "tree/staging.hpp"
#include "tree/tree_walk.hpp"

namespace {

constexpr char BANNER[] =
    "\nfolder2pop-tree " FOLDER2POP_VERSION " - mail tree to POP directories converter\n";
constexpr char USAGE_START[] = "\nSyntax: ";
constexpr char USAGE_END[] =
    " Mail_directory POP_directory\n\n"
    "This C++ program converts each mail folder in a mail directory and its\n"
    "subdirectories into a directory of POP files, one POP file per message, at\n"
    "the same place under the POP directory. A run that was stopped may be started\n"
    "again: it converts the folders it had not finished. If you do not want copies\n"
    "of deleted messages, then you must compact the folders before using this\n"
    "program.\n";

constexpr char MAIL_NOT_OPENED[] = "\nError: The mail directory could not be opened:\n";
constexpr char POP_NOT_OPENED[] = "\nError: The POP directory could not be opened:\n";
constexpr char POP_IN_MAIL[] = "\nError: The POP directory is the mail directory or lies in it:\n";
constexpr char MAIL_IN_POP[] = "\nError: The mail directory lies in the POP directory:\n";
constexpr char POP_TOO_LONG[] = "\nError: The POP directory path is too long:\n";
constexpr char POP_HOLDS_MAIL[] =
    "\nError: The POP directory holds mail folders; are the arguments swapped?:\n";
constexpr char POP_NOT_SEARCHED[] =
    "\nError: The POP directory could not be searched for mail folders:\n";
constexpr char MAIL_TOO_LONG[] = "\nError: The mail directory path is too long:\n";
constexpr char STAGING_HELD_BY_OTHER[] =
    "\nError: Another run is converting into the POP directory:\n";
constexpr char STAGING_NOT_OURS[] =
    "\nError: The staging directory holds something this program did not make:\n";
constexpr char STAGING_NOT_READY[] = "\nError: The staging directory could not be made ready:\n";
constexpr char STAGING_NOT_LOCKED[] =
    "\nError: The POP directory's file system cannot lock the staging directory's mark:\n";
constexpr char POP_NOT_WRITTEN[] = "\nError: The POP directory could not be written:\n";
constexpr char POP_FILES_LOST[] =
    "\nError: The POP directory's file system lost POP files as they were put in place:\n";
// Where a closed standard stream could be given neither /dev/null nor the
// root directory, the last one tried.
constexpr char STREAMS_NOT_OPENED[] =
    "\nError: The replacement for a closed standard stream could not be opened:\n";
constexpr char LAST_REPLACEMENT[] = "/";
constexpr char INDENT[] = "    ";
constexpr char FOLDER_CUT_SHORT[] = "the file became shorter while it was read";

// The run's buffers, none of them allocated.
struct TreeStorage {
    TreeWalk walk;
    Staging staging;
    char destination[PATH_BUFFER_SIZE];  // the POP directory of the folder at hand
    char parent[PATH_BUFFER_SIZE];
    ConvertedCheck check;  // of a POP directory found under the folder's name
    // The path below the top of an entry too long for the walk to hold.
    char too_long[TREE_PATH_CAPACITY + TREE_NAME_CAPACITY];
};
TreeStorage tree_storage;

struct TreeRun {
    TreeStorage& storage;
    const Platform& platform;  // the system's, for the console and the tree
    Platform conversion;       // the same, but a folder is opened as a regular file only
    FileSystem conversion_files;
    const TreeSystem& tree;
    const char* mail_directory = nullptr;
    const char* pop_directory = nullptr;
    std::size_t pop_length = 0;
    std::size_t converted = 0;
    std::size_t messages = 0;
    std::size_t done_before = 0;
    std::size_t left_out = 0;
    std::size_t failed = 0;
    bool after_dots = false;  // the line at hand shows a folder's dots
    bool stopped = false;
    // What stopped the run, and why.
    const char* stop_message = POP_NOT_WRITTEN;
    char stop_path[PATH_BUFFER_SIZE] = {};
    SystemError stop_reason = 0;
};

void write_text(const TreeRun& run, const char* text)
{
    run.platform.console->write_error(text, std::strlen(text));
}

// A path, quoted when it must be.
void write_path(const TreeRun& run, const char* path)
{
    write_shown_path(*run.platform.console, path, run.tree.backslash_separates);
}

void write_count(const TreeRun& run, std::size_t count)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%zu", count);
    write_text(run, digits);
}

void write_reason(const TreeRun& run, SystemError reason)
{
    write_text(run, run.platform.describe_error(reason));
}

// A message that ends a run: what, the path it concerns, and the reason when
// there is one.
void write_message(const TreeRun& run, const char* message, const char* path, SystemError reason)
{
    write_text(run, message);
    write_text(run, INDENT);
    write_path(run, path);
    write_text(run, "\n");
    if (reason != 0) {
        write_text(run, INDENT);
        write_reason(run, reason);
        write_text(run, "\n");
    }
}

TreeStatus refuse(const TreeRun& run, const char* message, const char* path, SystemError reason)
{
    write_message(run, message, path, reason);
    return TREE_REFUSED;
}

// Opens one entry's line: its path below the top, and where the dots go.
void start_line(TreeRun& run, const char* relative_path)
{
    write_path(run, relative_path);
    write_text(run, ": ");
    run.after_dots = false;
}

// Ends one entry's line: after the dots, if any, what came of it.
void end_line(const TreeRun& run, const char* outcome)
{
    if (run.after_dots) {
        write_text(run, " ");
    }
    write_text(run, outcome);
}

void leave_out(TreeRun& run, const char* why)
{
    end_line(run, "left out, ");
    write_text(run, why);
    write_text(run, "\n");
    ++run.left_out;
}

// A failure of the entry at hand: what failed, and the system's reason when
// there is one.
void fail_entry(TreeRun& run, const char* what, SystemError reason)
{
    end_line(run, "failed, ");
    write_text(run, what);
    if (reason != 0) {
        write_text(run, ": ");
        write_reason(run, reason);
    }
    write_text(run, "\n");
    ++run.failed;
}

// Copies a path of the POP directory's, as far as it fits.
void copy_path(char (&to)[PATH_BUFFER_SIZE], const char* path)
{
    const std::size_t length = std::strlen(path);
    const std::size_t kept = length < sizeof to - 1 ? length : sizeof to - 1;
    std::memcpy(to, path, kept);
    to[kept] = '\0';
}

// A failure of the POP directory: the run stops after this entry.
void stop(TreeRun& run, const char* path, SystemError reason)
{
    end_line(run, "stopped\n");
    run.after_dots = false;
    run.stopped = true;
    copy_path(run.stop_path, path);
    run.stop_reason = reason;
}

// The directory of a path: all before its last "/".
void copy_parent(char (&parent)[PATH_BUFFER_SIZE], const char* path)
{
    const char* const last = std::strrchr(path, '/');
    const std::size_t length = static_cast<std::size_t>(last - path);
    std::memcpy(parent, path, length);
    parent[length] = '\0';
}

bool count_name(void* context, const char* /* name */)
{
    ++*static_cast<std::size_t*>(context);
    return true;
}

bool has_name(void* context, const char* name)
{
    const char** sought = static_cast<const char**>(context);
    if (std::strcmp(name, *sought) == 0) {
        *sought = nullptr;
        return false;
    }
    return true;
}

// Whether the directory's listing holds exactly the name, byte for byte: a
// file system that folds case finds "INBOX" when asked for "Inbox".
bool lists_exactly(TreeRun& run, const char* path, SystemError& error)
{
    copy_parent(run.storage.parent, path);
    const char* name = std::strrchr(path, '/') + 1;
    if (!run.tree.list_directory(run.storage.parent, has_name, &name, error)) {
        return false;
    }
    return name == nullptr;
}

enum Placing { PLACING_FREE, PLACING_DONE_BEFORE, PLACING_FAILED };

// Whether a failure on one name of the POP directory is that name's alone:
// not one of the file system's own, and the POP directory still takes a new
// name of the run's.
bool pop_directory_works(TreeRun& run, SystemError error)
{
    return !run.tree.fails_file_system(error) && probe_staging(run.storage.staging);
}

// Whether the name that ends the path stands exactly so in its directory, on
// the way to the folder's POP directory; if not, the entry fails, saying why.
bool stands_exactly(TreeRun& run, const char* path)
{
    SystemError error = 0;
    if (lists_exactly(run, path, error)) {
        return true;
    }
    // A file system that folds case finds a directory under another's name.
    fail_entry(run,
               error != 0 ? "its place in the POP directory could not be read"
                          : "a directory whose name differs from its own only in case stands in "
                            "the POP directory",
               error);
    return false;
}

// Looks at what stands under the folder's POP directory's name before the
// folder is converted.
Placing look_at_destination(TreeRun& run)
{
    char* const destination = run.storage.destination;
    EntryKind kind = ENTRY_OTHER;
    FileIdentity identity{};
    SystemError error = 0;
    switch (run.tree.look_at(destination, false, kind, identity, error)) {
    case LOOK_NOTHING:
        return PLACING_FREE;
    case LOOK_FAILED:
        if (pop_directory_works(run, error)) {
            fail_entry(run, "its POP directory could not be looked at", error);
        } else {
            stop(run, destination, error);
        }
        return PLACING_FAILED;
    case LOOK_DONE:
        break;
    }
    if (kind != ENTRY_DIRECTORY) {
        fail_entry(
            run, "something other than a directory stands under its name in the POP directory", 0);
        return PLACING_FAILED;
    }
    // Every name on the way, and not the last one only: "Local.sbd/Inbox"
    // may be found as "LOCAL.SBD/Inbox", another folder's.
    for (std::size_t at = run.pop_length + 1;; ++at) {
        const char byte = destination[at];
        if (byte != '/' && byte != '\0') {
            continue;
        }
        destination[at] = '\0';
        const bool exact = stands_exactly(run, destination);
        destination[at] = byte;
        if (!exact) {
            return PLACING_FAILED;
        }
        if (byte == '\0') {
            return PLACING_DONE_BEFORE;
        }
    }
}

// A failure to make or rename a directory in the POP directory: a name the
// file system cannot hold fails the folder; so does any other failure on its
// name while the POP directory itself still works, as a new directory of the
// run's own in the staging directory shows. A failure of the file system
// itself, or one after which that probe fails too, stops the run.
void fail_placing(TreeRun& run, const char* path, SystemError error)
{
    if (run.tree.cannot_hold_name(error)) {
        fail_entry(run, "the POP directory's file system cannot hold its name", error);
    } else if (pop_directory_works(run, error)) {
        fail_entry(run, "its POP directory could not be made under its name", error);
    } else {
        stop(run, path, error);
    }
}

// Makes every directory above the folder's POP directory that is missing.
bool make_parents(TreeRun& run)
{
    char* const destination = run.storage.destination;
    for (std::size_t at = run.pop_length + 1; destination[at] != '\0'; ++at) {
        if (destination[at] != '/') {
            continue;
        }
        destination[at] = '\0';
        SystemError error = 0;
        const CreateOutcome made = run.tree.make_directory(destination, error);
        bool made_or_found = made == CREATE_DONE;
        if (made == CREATE_EXISTS) {
            EntryKind kind = ENTRY_OTHER;
            FileIdentity identity{};
            const LookOutcome look = run.tree.look_at(destination, false, kind, identity, error);
            made_or_found = look == LOOK_DONE && kind == ENTRY_DIRECTORY;
            if (!made_or_found) {
                fail_entry(
                    run, "something other than a directory stands in the way of its POP directory",
                    look == LOOK_FAILED ? error : 0);
            } else {
                made_or_found = stands_exactly(run, destination);
            }
        } else if (made == CREATE_FAILED) {
            fail_placing(run, destination, error);
        }
        destination[at] = '/';
        if (!made_or_found) {
            return false;
        }
    }
    return true;
}

// Puts the new names on stable storage: those of the folder's POP directory
// and of every directory made above it, and the working directory's going.
bool flush_names(TreeRun& run)
{
    SystemError error = 0;
    copy_parent(run.storage.parent, run.storage.destination);
    char* const parent = run.storage.parent;
    for (;;) {
        if (!run.tree.flush_directory(parent, error)) {
            stop(run, parent, error);
            return false;
        }
        char* const last = std::strrchr(parent, '/');
        if (std::strlen(parent) <= run.pop_length || last == nullptr ||
            static_cast<std::size_t>(last - parent) < run.pop_length) {
            break;
        }
        *last = '\0';
    }
    if (!run.tree.flush_directory(run.storage.staging.path, error)) {
        stop(run, run.storage.staging.path, error);
        return false;
    }
    return true;
}

// The folder's POP files are all in the working directory, flushed: it goes
// under its name.
void place_folder(TreeRun& run, std::size_t messages)
{
    if (!make_parents(run)) {
        return;
    }
    SystemError error = 0;
    switch (run.tree.rename_directory(run.storage.staging.work, run.storage.destination, error)) {
    case NAME_DONE:
    case NAME_DONE_TEMPORARY_LEFT:
        break;
    case NAME_EXISTS:
        fail_entry(run, "something came to stand under its name in the POP directory meanwhile", 0);
        return;
    case NAME_FAILED:
        fail_placing(run, run.storage.destination, error);
        return;
    }
    if (!flush_names(run)) {
        return;
    }
    std::size_t files = 0;
    if (!run.tree.list_directory(run.storage.destination, count_name, &files, error)) {
        stop(run, run.storage.destination, error);
        return;
    }
    if (files != messages) {
        // The file system lost what the rename moved, as some FUSE drivers
        // of FAT do: no other folder is put where it may go the same way.
        // What is left goes back out of the name, into the working
        // directory, which the next run clears; should that fail too, the
        // next run finds it short of messages and fails the folder.
        run.tree.rename_directory(run.storage.destination, run.storage.staging.work, error);
        end_line(run, "stopped\n");
        run.stopped = true;
        run.stop_message = POP_FILES_LOST;
        copy_path(run.stop_path, run.storage.destination);
        return;
    }
    end_line(run, "");
    write_count(run, messages);
    write_text(run, messages == 1 ? " message\n" : " messages\n");
    ++run.converted;
    run.messages += messages;
}

// A file the walk found to be regular, or that the conversion could not open:
// it may have been replaced since it was looked at.
void fail_open(TreeRun& run, const char* path, SystemError reason)
{
    EntryKind kind = ENTRY_OTHER;
    FileIdentity identity{};
    SystemError error = 0;
    if (run.tree.look_at(path, false, kind, identity, error) == LOOK_DONE) {
        if (kind == ENTRY_LINK) {
            leave_out(run, "a symbolic link");
            return;
        }
        if (kind == ENTRY_OTHER) {
            leave_out(run, "not a regular file");
            return;
        }
    }
    fail_entry(run, "the file could not be opened", reason);
}

// A folder that holds no message, or that could not be read, by how its
// conversion ended.
void end_folder_unconverted(TreeRun& run, const char* path, const FolderConversion& outcome)
{
    switch (outcome.status) {
    case STATUS_OK:
        leave_out(run, "no message");
        break;
    case STATUS_SOURCE_HOLDS_NO_MESSAGES:
        if (outcome.from_line_outside_messages) {
            fail_entry(run,
                       "a mail folder of another kind: lines begin \"From \", but none \"From - \"",
                       0);
        } else {
            leave_out(run, "no message");
        }
        break;
    case STATUS_SOURCE_NOT_OPENED:
        fail_open(run, path, outcome.reason);
        break;
    case STATUS_SOURCE_NOT_READ:
        if (outcome.reason != 0) {
            fail_entry(run, "the file could not be read", outcome.reason);
        } else {
            fail_entry(run, FOLDER_CUT_SHORT, 0);
        }
        break;
    default:
        break;
    }
}

// The outcome of one conversion, for the line and the totals.
void end_folder(TreeRun& run, const char* path, const FolderConversion& outcome)
{
    switch (outcome.status) {
    case STATUS_OK:
        if (outcome.messages > 0) {
            place_folder(run, outcome.messages);
        } else {
            end_folder_unconverted(run, path, outcome);
        }
        break;
    case STATUS_SOURCE_HOLDS_NO_MESSAGES:
    case STATUS_SOURCE_NOT_OPENED:
    case STATUS_SOURCE_NOT_READ:
        end_folder_unconverted(run, path, outcome);
        break;
    default:
        // The POP directory: a POP file could not be made, written or named,
        // or the working directory not flushed.
        stop(run,
             outcome.status == STATUS_DIRECTORY_TOO_LONG ? run.storage.staging.work : outcome.path,
             outcome.reason);
        break;
    }
}

// A POP directory that is not exactly the folder's messages fails the
// folder, saying how it differs: files that are no POP files; the folder's
// first messages only, as a conversion that was stopped, or a folder that
// has grown since, leaves it; or POP files that are not its messages.
void fail_differing(TreeRun& run, const ConvertedCheck& check)
{
    const std::size_t messages = static_cast<std::size_t>(check.messages.count);
    const std::size_t pop_files = static_cast<std::size_t>(check.pop_files.count);
    end_line(run, "failed, its POP directory holds ");
    if (check.others > 0) {
        write_count(run, static_cast<std::size_t>(check.others));
        write_text(run, check.others == 1 ? " file that is not one of its messages\n"
                                          : " files that are not its messages\n");
    } else {
        write_count(run, pop_files);
        if (pop_files < messages && same_messages(check.pop_files, check.first_messages)) {
            write_text(run, " of its ");
        } else {
            write_text(run, pop_files == 1 ? " POP file, not its " : " POP files, not its ");
        }
        write_count(run, messages);
        write_text(run, messages == 1 ? " message\n" : " messages\n");
    }
    ++run.failed;
}

// A directory stands under the folder's POP directory's name: the folder was
// converted before only if it holds exactly the folder's messages now. The
// check only reads; nothing in the directory is touched, whatever it finds.
void check_done_before(TreeRun& run, const char* path)
{
    ConvertedCheck& check = run.storage.check;
    switch (check_converted_before(path, run.storage.destination, run.platform, check)) {
    case CHECK_FOLDER_FAILED:
        end_folder_unconverted(run, path, check.folder);
        return;
    case CHECK_DIRECTORY_FAILED:
        fail_entry(run, "its POP directory could not be read", check.error);
        return;
    case CHECK_SAME:
    case CHECK_DIFFERENT:
        break;
    }
    if (check.folder.messages == 0) {
        // Nothing to carry: whatever stands under its name is not ours.
        end_folder_unconverted(run, path, check.folder);
    } else if (check.others == 0 && same_messages(check.messages, check.pop_files)) {
        end_line(run, "converted before\n");
        ++run.done_before;
    } else {
        fail_differing(run, check);
    }
}

// Whether the path below the top names the staging directory, or lies in it.
bool is_staging_path(const char* relative_path)
{
    const std::size_t length = sizeof STAGING_NAME - 1;
    return std::strncmp(relative_path, STAGING_NAME, length) == 0 &&
           (relative_path[length] == '\0' || relative_path[length] == '/');
}

// One regular file of the tree.
void convert_file(TreeRun& run, const char* path, const char* relative_path)
{
    const std::size_t length = run.pop_length + 1 + std::strlen(relative_path);
    if (length > MAX_DIRECTORY_LENGTH) {
        fail_entry(run, "the path of its POP directory would be longer than 242 bytes", 0);
        return;
    }
    if (is_staging_path(relative_path)) {
        fail_entry(run, "its POP directory would be the staging directory", 0);
        return;
    }
    char* const destination = run.storage.destination;
    std::memcpy(destination, run.pop_directory, run.pop_length);
    destination[run.pop_length] = '/';
    std::strcpy(destination + run.pop_length + 1, relative_path);
    switch (look_at_destination(run)) {
    case PLACING_FREE:
        break;
    case PLACING_DONE_BEFORE:
        check_done_before(run, path);
        return;
    case PLACING_FAILED:
        return;
    }
    SystemError error = 0;
    if (run.tree.make_directory(run.storage.staging.work, error) != CREATE_DONE) {
        stop(run, run.storage.staging.work, error);
        return;
    }
    FolderConversion outcome{};
    convert_folder(path, run.storage.staging.work, run.conversion, outcome);
    run.after_dots = outcome.messages > 0;
    end_folder(run, path, outcome);
    // Whatever the conversion left in the working directory goes: the POP
    // files of a folder that failed, and the directory itself.
    const StagingOutcome cleared = clear_work(run.storage.staging);
    if (cleared != STAGING_READY && !run.stopped) {
        start_line(run, relative_path);
        stop(run, run.storage.staging.failed_path, run.storage.staging.error);
    }
}

void walk_tree(TreeRun& run)
{
    TreeWalk& walk = run.storage.walk;
    start_walk(walk, run.tree, run.mail_directory);
    while (!run.stopped) {
        const WalkStep step = walk_on(walk);
        if (step == WALK_DONE) {
            return;
        }
        const char* const relative_path = walk_relative_path(walk);
        if (step == WALK_ENTRY && walk.kind == ENTRY_DIRECTORY) {
            continue;
        }
        if (step == WALK_PATH_TOO_LONG) {
            // The directory's path below the top, unless it is the top, and
            // the name: one path, shown whole.
            char* const too_long = run.storage.too_long;
            std::size_t length = 0;
            if (walk.length > walk.top_length) {
                length = std::strlen(relative_path);
                std::memcpy(too_long, relative_path, length);
                too_long[length++] = '/';
            }
            std::strcpy(too_long + length, walk.last_name);
            start_line(run, too_long);
            fail_entry(run, "its path is too long", 0);
            continue;
        }
        start_line(run, walk.length > walk.top_length ? relative_path : ".");
        switch (step) {
        case WALK_UNREADABLE:
            fail_entry(run, "the directory could not be read", walk.error);
            break;
        case WALK_UNSEEN:
            fail_entry(run, "it could not be looked at", walk.error);
            break;
        default:
            switch (walk.kind) {
            case ENTRY_REGULAR_FILE:
                convert_file(run, walk.path, relative_path);
                break;
            case ENTRY_LINK:
                leave_out(run, "a symbolic link");
                break;
            default:
                leave_out(run, "not a regular file");
                break;
            }
        }
    }
}

void write_totals(const TreeRun& run)
{
    write_text(run, "\nConverted: ");
    write_count(run, run.converted);
    write_text(run, run.converted == 1 ? " folder, " : " folders, ");
    write_count(run, run.messages);
    write_text(run, run.messages == 1 ? " message. Done before: " : " messages. Done before: ");
    write_count(run, run.done_before);
    write_text(run, ". Left out: ");
    write_count(run, run.left_out);
    write_text(run, ". Failed: ");
    write_count(run, run.failed);
    write_text(run, ".\n");
}

// Checks the two directories and how they lie to each other.
TreeStatus check_directories(TreeRun& run)
{
    const TreeSystem& tree = run.tree;
    EntryKind kind = ENTRY_OTHER;
    FileIdentity mail{};
    FileIdentity pop{};
    SystemError error = 0;
    if (tree.look_at(run.mail_directory, true, kind, mail, error) != LOOK_DONE) {
        return refuse(run, MAIL_NOT_OPENED, run.mail_directory, error);
    }
    if (kind != ENTRY_DIRECTORY) {
        return refuse(run, MAIL_NOT_OPENED, run.mail_directory, tree.not_a_directory);
    }
    if (std::strlen(run.mail_directory) > MAX_TREE_TOP_LENGTH) {
        return refuse(run, MAIL_TOO_LONG, run.mail_directory, 0);
    }
    if (tree.look_at(run.pop_directory, true, kind, pop, error) != LOOK_DONE) {
        return refuse(run, POP_NOT_OPENED, run.pop_directory, error);
    }
    if (kind != ENTRY_DIRECTORY) {
        return refuse(run, POP_NOT_OPENED, run.pop_directory, tree.not_a_directory);
    }
    if (run.pop_length > MAX_POP_DIRECTORY_LENGTH) {
        return refuse(run, POP_TOO_LONG, run.pop_directory, 0);
    }
    // Each directory's parents, up to the root, whose parent is itself.
    const struct {
        const char* path;
        FileIdentity other;
        const char* message;
    } climbs[] = {{run.pop_directory, mail, POP_IN_MAIL}, {run.mail_directory, pop, MAIL_IN_POP}};
    for (const auto& climb : climbs) {
        char path[TREE_PATH_CAPACITY];
        std::size_t length = std::strlen(climb.path);
        std::memcpy(path, climb.path, length + 1);
        FileIdentity below{};
        bool first = true;
        for (;;) {
            FileIdentity here{};
            if (tree.look_at(path, true, kind, here, error) != LOOK_DONE) {
                return refuse(run, climb.message == POP_IN_MAIL ? POP_NOT_OPENED : MAIL_NOT_OPENED,
                              path, error);
            }
            if (same_file(here, climb.other)) {
                return refuse(run, climb.message, climb.path, 0);
            }
            if (!first && same_file(here, below)) {
                break;
            }
            first = false;
            below = here;
            if (length + 4 > sizeof path) {
                break;
            }
            std::memcpy(path + length, "/..", 4);
            length += 3;
        }
    }
    // The mail directory must be readable for the walk to begin.
    const auto stop_at_once = [](void*, const char*) { return false; };
    if (!tree.list_directory(run.mail_directory, stop_at_once, nullptr, error)) {
        return refuse(run, MAIL_NOT_OPENED, run.mail_directory, error);
    }
    // The walk is not yet under way: the search takes its storage.
    MailSearch found{};
    switch (
        search_for_mail(run.storage.walk, tree, run.conversion_files, run.pop_directory, found)) {
    case MAIL_NOT_FOUND:
        break;
    case MAIL_FOUND:
        return refuse(run, POP_HOLDS_MAIL, found.path, 0);
    case MAIL_SEARCH_FAILED:
        return refuse(run, POP_NOT_SEARCHED, found.path, found.error);
    }
    return TREE_OK;
}

TreeStatus open_staging_for_run(TreeRun& run)
{
    Staging& staging = run.storage.staging;
    switch (open_staging(staging, run.tree, run.pop_directory)) {
    case STAGING_READY:
        return TREE_OK;
    case STAGING_HELD:
        return refuse(run, STAGING_HELD_BY_OTHER, staging.path, 0);
    case STAGING_FOREIGN:
        return refuse(run, STAGING_NOT_OURS, staging.failed_path, 0);
    case STAGING_NO_LOCKS:
        return refuse(run, STAGING_NOT_LOCKED, staging.failed_path, staging.error);
    case STAGING_FAILED:
        break;
    }
    return refuse(run, STAGING_NOT_READY, staging.failed_path, staging.error);
}

// The run on a platform, in a process that was prepared for it or not: one
// that could not be prepared shows the banner, then why, and opens nothing.
TreeStatus run_on(int argc, const char* const* argv, const Platform& platform, bool prepared,
                  SystemError unprepared_reason)
{
    TreeRun run{.storage = tree_storage,
                .platform = platform,
                .conversion = platform,
                .conversion_files = *platform.files,
                .tree = *platform.tree};
    run.conversion_files.open_for_reading = platform.tree->open_regular_for_reading;
    run.conversion.files = &run.conversion_files;
    write_text(run, BANNER);
    if (!prepared) {
        return refuse(run, STREAMS_NOT_OPENED, LAST_REPLACEMENT, unprepared_reason);
    }
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        write_text(run, USAGE_START);
        write_text(run, program_file_name(platform.program_path(argc > 0 ? argv[0] : nullptr)));
        write_text(run, USAGE_END);
        return TREE_SYNTAX;
    }
    run.mail_directory = argv[1];
    run.pop_directory = argv[2];
    run.pop_length = std::strlen(run.pop_directory);
    TreeStatus status = check_directories(run);
    if (status == TREE_OK) {
        status = open_staging_for_run(run);
    }
    if (status != TREE_OK) {
        return status;
    }
    walk_tree(run);
    if (!run.stopped && !close_staging(run.storage.staging)) {
        run.stopped = true;
        copy_path(run.stop_path, run.storage.staging.failed_path);
        run.stop_reason = run.storage.staging.error;
    }
    if (run.stopped) {
        abandon_staging(run.storage.staging);
    }
    write_totals(run);
    if (run.stopped) {
        write_message(run, run.stop_message, run.stop_path, run.stop_reason);
        return TREE_STOPPED;
    }
    return run.failed > 0 ? TREE_SOME_FAILED : TREE_OK;
}

}  // namespace

TreeStatus run_tree(int argc, const char* const* argv)
{
    SystemError reason = 0;
    const bool prepared = prepare_process(reason);
    return run_on(argc, argv, system_platform(), prepared, reason);
}

TreeStatus run_tree(int argc, const char* const* argv, const Platform& platform)
{
    return run_on(argc, argv, platform, true, 0);
}
