// The conversion of one folder.
//
// - Every message is carried byte for byte: lines come with their length, so
//   NUL bytes are data like any other.
// - A line longer than the line buffer arrives in pieces; only its first piece
//   can make it a separator line or a quoted From line.
// - Nothing is overwritten: a POP file gets its name in a step that never
//   replaces a file, and a name that is taken is passed over for the clock's
//   next one.
// - Every POP file is whole or absent: a message is written where nobody can
//   take it for a whole one (unnamed, or under a ".TMP" name), put on stable
//   storage, and only then named. A file whose write, flush, naming or source
//   read failed is removed, and the outcome says so.
// - Every failure says why, when the system told us, and every ".TMP" file
//   the conversion leaves is named in its outcome: the writer keeps the list.
// - No failure ends as a success: a folder with text but no message, or one
//   cut short while it is read, has a status of its own.
#include "app/folder_conversion.hpp"

#include <cstring>

#include "folder_input/folder_line_reader.hpp"
#include "naming/pop_file_name.hpp"

namespace {

constexpr char SEPARATOR_PREFIX[] = "From - ";
constexpr std::size_t SEPARATOR_PREFIX_LENGTH = sizeof SEPARATOR_PREFIX - 1;
constexpr char QUOTE_PREFIX[] = ">FROM";  // compared with ASCII letters upper-cased
constexpr std::size_t QUOTE_PREFIX_LENGTH = sizeof QUOTE_PREFIX - 1;
// What begins a separator line in the folders of other mail programs.
constexpr char FROM_PREFIX[] = "From ";
constexpr std::size_t FROM_PREFIX_LENGTH = sizeof FROM_PREFIX - 1;

// The run's large buffers, none of them allocated. They are static: the
// stream and the POP file each hold 64 KiB, too much for some platforms'
// stacks.
struct RunStorage {
    FolderStream folder;
    PopFile pop;
    LineBuffer line;
};
RunStorage run_storage;

struct Run {
    RunStorage& storage;
    const Platform& platform;
    const char* folder_argument = nullptr;
    const char* directory_argument = nullptr;
    std::size_t directory_length = 0;
    Directory directory = {NO_FILE, nullptr};
    PopFileName name = {};             // of the POP file being written, or the last tried
    char path[PATH_BUFFER_SIZE] = {};  // the directory argument, "/" and the name
    PreviousName previous_name = {};
    bool in_separator_line = false;  // the pieces of a separator line go nowhere
    bool met_separator = false;
    std::size_t messages = 0;
    bool text_outside_messages = false;
    bool from_line_outside_messages = false;
    bool named_any = false;  // a POP file got its name: the directory needs a flush
    RunStatus status = STATUS_OK;
    SystemError reason = 0;  // the system's, for a status that shows one
};

// The lines the run looks at itself, by their first byte: separator lines and
// quoted From lines. Every other line is copied as it is.
constexpr LineStarts LINES_LOOKED_AT = {SEPARATOR_PREFIX[0], QUOTE_PREFIX[0]};

void write_text(const Run& run, const char* text)
{
    run.platform.console->write_error(text, std::strlen(text));
}

char upper_ascii(char byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool is_quoted_from_line(const char* line, std::size_t length)
{
    if (length < QUOTE_PREFIX_LENGTH) {
        return false;
    }
    for (std::size_t i = 0; i < QUOTE_PREFIX_LENGTH; ++i) {
        if (upper_ascii(line[i]) != QUOTE_PREFIX[i]) {
            return false;
        }
    }
    return true;
}

// The path that the outcome shows.
void show_path(Run& run, const PopFileName& name)
{
    join_path(run.directory_argument, name, run.path);
}

// The first failure of a run is the one it reports, with its reason. Gives
// whether this is that failure.
bool fail_run(Run& run, RunStatus status, SystemError reason)
{
    if (run.status != STATUS_OK) {
        return false;
    }
    run.status = status;
    run.reason = reason;
    return true;
}

// Makes the next name from the clock and the path that shows it.
void take_next_name(Run& run)
{
    make_pop_file_name(run.name, run.previous_name, *run.platform.clock);
    show_path(run, run.name);
}

// A failure of the current POP file: it goes. The message shows the file
// whose operation failed first, the POP file or a ".TMP" file of the run's,
// and the reason why.
void fail_pop_file(Run& run)
{
    PopFile& pop = run.storage.pop;
    discard_pop_file(pop);
    if (fail_run(run, STATUS_DESTINATION_NOT_WRITTEN, pop.error)) {
        show_path(run, pop.failed_name);
    }
}

// Completes the current POP file and gives it its name, or removes it and
// fails the run. A name taken meanwhile is passed over for the clock's next.
void finish_current_pop_file(Run& run)
{
    PopFile& pop = run.storage.pop;
    if (!pop_file_is_pending(pop)) {
        return;
    }
    NameOutcome outcome = complete_pop_file(pop) ? name_pop_file(pop, run.name) : NAME_FAILED;
    while (outcome == NAME_EXISTS) {
        take_next_name(run);
        outcome = name_pop_file(pop, run.name);
    }
    if (outcome == NAME_DONE || outcome == NAME_DONE_TEMPORARY_LEFT) {
        run.named_any = true;
    }
    if (outcome != NAME_DONE) {
        fail_pop_file(run);
    }
}

// The directory is opened once, for the first POP file, and every file of
// the run is made in it.
bool open_destination(Run& run, SystemError& error)
{
    return run.directory.handle != NO_FILE ||
           run.platform.files->open_directory(run.directory_argument, run.directory, error);
}

// A separator line: finish the message before it and start the next one
// under a name of its own. A name whose file cannot be made because something
// of that name stands there already is passed over.
void start_next_message(Run& run)
{
    write_text(run, ".");
    run.met_separator = true;
    ++run.messages;
    finish_current_pop_file(run);
    if (run.status != STATUS_OK) {
        return;
    }
    CreateOutcome outcome = CREATE_EXISTS;
    SystemError error = 0;
    while (outcome == CREATE_EXISTS) {
        take_next_name(run);
        if (!open_destination(run, error)) {
            fail_run(run, STATUS_DESTINATION_NOT_CREATED, error);
            return;
        }
        outcome = start_pop_file(run.storage.pop, run.name);
    }
    if (outcome == CREATE_FAILED) {
        fail_run(run, STATUS_DESTINATION_NOT_CREATED, run.storage.pop.error);
    }
}

// Text before the first separator line goes nowhere. A folder of nothing but
// such text, and not merely empty lines, is no folder of messages; one with a
// line that begins "From " may be a folder of another kind.
void note_text_outside_messages(Run& run, const FolderLine& piece)
{
    if (run.met_separator || piece.continues_line) {
        return;
    }
    if (piece.length > 1 || piece.bytes[0] != '\n') {
        run.text_outside_messages = true;
    }
    if (piece.length >= FROM_PREFIX_LENGTH &&
        std::memcmp(piece.bytes, FROM_PREFIX, FROM_PREFIX_LENGTH) == 0) {
        run.from_line_outside_messages = true;
    }
}

void copy_message_text(Run& run, const FolderLine& piece)
{
    PopFile& pop = run.storage.pop;
    if (!pop_file_is_pending(pop)) {
        note_text_outside_messages(run, piece);
        return;
    }
    std::size_t skip = 0;
    if (!piece.continues_line && is_quoted_from_line(piece.bytes, piece.length)) {
        skip = 1;
    }
    if (!write_pop_file(pop, piece.bytes + skip, piece.length - skip)) {
        fail_pop_file(run);
    }
}

// While a message is written, the lines the run need not look at that lie
// whole in the block go from there into its POP file's buffer together, in
// one copy.
bool copy_plain_lines(Run& run)
{
    PopFile& pop = run.storage.pop;
    if (!pop_file_is_pending(pop)) {
        return false;
    }
    std::size_t room = 0;
    char* const space = pop_file_space(pop, room);
    const std::size_t copied = copy_plain_folder_lines(run.storage.folder, space, room);
    if (copied == 0) {
        return false;
    }
    if (!pop_file_filled(pop, copied)) {
        fail_pop_file(run);
    }
    return true;
}

void convert_messages(Run& run)
{
    FolderStream& folder = run.storage.folder;
    FolderLine piece{};
    while (run.status == STATUS_OK && !folder_at_end(folder)) {
        if (copy_plain_lines(run) || !read_folder_line(folder, run.storage.line, piece)) {
            continue;
        }
        if (!piece.continues_line) {
            run.in_separator_line = is_separator_line(piece.bytes, piece.length);
            if (run.in_separator_line) {
                start_next_message(run);
                continue;
            }
        }
        if (!run.in_separator_line) {
            copy_message_text(run, piece);
        }
    }
    if (folder_read_failed(folder)) {
        fail_run(run, STATUS_SOURCE_NOT_READ, folder_error(folder));
    }
}

// The last POP file is named, or removed when the run failed; the new names
// are put on stable storage with the directory; then whatever the run still
// holds is let go, each by the state it is in, so no way out of a run can
// leave one behind.
void end_conversion(Run& run)
{
    if (run.status == STATUS_OK) {
        finish_current_pop_file(run);
    }
    // A message the run stopped in goes. Should its removal fail too, the
    // failure that stopped the run is still the one reported, and the file
    // left is named after it.
    discard_pop_file(run.storage.pop);
    SystemError error = 0;
    if (run.named_any && !run.platform.files->flush_directory(run.directory, error) &&
        fail_run(run, STATUS_DESTINATION_NOT_WRITTEN, error)) {
        // Every file the run named is whole: what may be lost is their names.
        std::memcpy(run.path, run.directory_argument, run.directory_length + 1);
    }
    run.platform.files->close_directory(run.directory);
    close_folder(run.storage.folder);
    if (run.status == STATUS_OK && !run.met_separator && run.text_outside_messages) {
        run.status = STATUS_SOURCE_HOLDS_NO_MESSAGES;
    }
}

}  // namespace

bool is_separator_line(const char* line, std::size_t length)
{
    return length >= SEPARATOR_PREFIX_LENGTH &&
           std::memcmp(line, SEPARATOR_PREFIX, SEPARATOR_PREFIX_LENGTH) == 0;
}

void join_path(const char* directory, const PopFileName& name, char (&path)[PATH_BUFFER_SIZE])
{
    const std::size_t length = std::strlen(directory);
    std::memcpy(path, directory, length);
    path[length] = '/';
    std::memcpy(path + length + 1, name.text, sizeof name.text);
}

void convert_folder(const char* folder, const char* directory, const Platform& platform,
                    FolderConversion& outcome)
{
    Run run{.storage = run_storage, .platform = platform};
    prepare_pop_files(run.storage.pop, *platform.files, run.directory);
    run.folder_argument = folder;
    run.directory_argument = directory;
    if (!open_folder(run.storage.folder, folder, *platform.files, LINES_LOOKED_AT)) {
        fail_run(run, STATUS_SOURCE_NOT_OPENED, folder_error(run.storage.folder));
    } else {
        run.directory_length = std::strlen(directory);
        if (run.directory_length > MAX_DIRECTORY_LENGTH) {
            run.status = STATUS_DIRECTORY_TOO_LONG;
        } else {
            convert_messages(run);
        }
    }
    end_conversion(run);
    outcome.status = run.status;
    outcome.reason = run.reason;
    std::memcpy(outcome.path, run.path, sizeof outcome.path);
    outcome.messages = run.messages;
    outcome.from_line_outside_messages = run.from_line_outside_messages;
    const PopFile& pop = run.storage.pop;
    outcome.left_behind_count = pop.taken_count;
    for (std::size_t i = 0; i < pop.taken_count; ++i) {
        outcome.left_behind[i] = pop.taken[i];
    }
}
