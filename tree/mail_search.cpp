// The search. The walk passes over the names of POP files and ".TMP" files
// as it lists each directory, so that it neither looks at them nor keeps
// them: a directory of POP files alone is listed once, whatever their
// number, and only its other entries are looked at. A file is read through
// the conversion's own line reader, so that a separator line is found as the
// conversion finds it: at the start of a line, and not of a later piece of a
// line longer than the reader's limit, with the CRs dropped, and before the
// byte that ends the text. A file without any is read to its end: no start
// of it, however long, tells that no separator line comes later.
#include "tree/mail_search.hpp"

#include <cstring>

#include "app/folder_conversion.hpp"
#include "folder_input/folder_line_reader.hpp"
#include "naming/pop_file_name.hpp"
#include "tree/staging.hpp"

namespace {

// The endings of summary files' names, in small letters.
constexpr const char* SUMMARY_ENDINGS[] = {".msf", ".snm"};
constexpr std::size_t SUMMARY_ENDING_LENGTH = 4;

// Only a separator line's first byte matters here.
constexpr LineStarts SEPARATOR_START = {'F', 'F'};

// The search's large buffers, none of them allocated.
struct SearchStorage {
    FolderStream folder;
    LineBuffer line;
    // The path of an entry too long for the walk to hold: its directory's,
    // "/" and its name.
    char too_long[TREE_PATH_CAPACITY + TREE_NAME_CAPACITY];
};
SearchStorage search_storage;

char lower_ascii(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Whether the name ends as a summary file's does: a disk that keeps names
// in capitals shows "INBOX.SNM".
bool is_summary_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length < SUMMARY_ENDING_LENGTH) {
        return false;
    }
    const char* const ending = name + length - SUMMARY_ENDING_LENGTH;
    for (const char* summary : SUMMARY_ENDINGS) {
        std::size_t same = 0;
        while (same < SUMMARY_ENDING_LENGTH && lower_ascii(ending[same]) == summary[same]) {
            ++same;
        }
        if (same == SUMMARY_ENDING_LENGTH) {
            return true;
        }
    }
    return false;
}

enum FileLook { FILE_NO_SEPARATOR, FILE_SEPARATOR, FILE_NOT_READ };

// Reads the regular file up to its first separator line, or to its end.
FileLook look_for_separator(const char* path, const FileSystem& files, SystemError& error)
{
    FolderStream& folder = search_storage.folder;
    if (!open_folder(folder, path, files, SEPARATOR_START)) {
        error = folder_error(folder);
        return FILE_NOT_READ;
    }
    FolderLine line{};
    bool found = false;
    while (!found && read_folder_line(folder, search_storage.line, line)) {
        found = !line.continues_line && is_separator_line(line.bytes, line.length);
    }
    const bool failed = !found && folder_read_failed(folder);
    error = folder_error(folder);
    close_folder(folder);
    if (found) {
        return FILE_SEPARATOR;
    }
    return failed ? FILE_NOT_READ : FILE_NO_SEPARATOR;
}

MailSearchOutcome fail_search(MailSearch& found, const char* path, SystemError error)
{
    found.path = path;
    found.error = error;
    return MAIL_SEARCH_FAILED;
}

}  // namespace

MailSearchOutcome search_for_mail(TreeWalk& walk, const TreeSystem& tree, const FileSystem& files,
                                  const char* pop_directory, MailSearch& found)
{
    found.path = pop_directory;
    found.error = 0;
    if (!start_walk(walk, tree, pop_directory, is_pop_or_temporary_name)) {
        return fail_search(found, pop_directory, 0);
    }
    for (;;) {
        switch (walk_on(walk)) {
        case WALK_DONE:
            return MAIL_NOT_FOUND;
        case WALK_UNREADABLE:
        case WALK_UNSEEN:
            return fail_search(found, walk.path, walk.error);
        case WALK_PATH_TOO_LONG: {
            char* const too_long = search_storage.too_long;
            const std::size_t length = std::strlen(walk.path);
            std::memcpy(too_long, walk.path, length);
            too_long[length] = '/';
            std::strcpy(too_long + length + 1, walk.last_name);
            return fail_search(found, too_long, 0);
        }
        case WALK_ENTRY:
            break;
        }
        if (walk.directory_length == walk.top_length &&
            std::strcmp(walk.last_name, STAGING_NAME) == 0) {
            pass_over_directory(walk);
            continue;
        }
        if (walk.kind != ENTRY_REGULAR_FILE) {
            continue;
        }
        if (is_summary_name(walk.last_name)) {
            found.path = walk.path;
            return MAIL_FOUND;
        }
        SystemError error = 0;
        switch (look_for_separator(walk.path, files, error)) {
        case FILE_NO_SEPARATOR:
            break;
        case FILE_SEPARATOR:
            found.path = walk.path;
            return MAIL_FOUND;
        case FILE_NOT_READ:
            return fail_search(found, walk.path, error);
        }
    }
}
