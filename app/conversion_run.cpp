// folder2pop's run: the banner, the argument check, the conversion of the
// folder, and the one message that says how it ended.
#include "app/conversion_run.hpp"

#include <cstring>

#include "app/folder_conversion.hpp"
#include "app/program_name.hpp"
#include "platform/process.hpp"

namespace {

constexpr char BANNER[] =
    "\nfolder2pop " FOLDER2POP_VERSION " - mail folder to POP files converter\n";
constexpr char USAGE_START[] = "\nSyntax: ";
constexpr char USAGE_END[] =
    " Netscape_mail_folder_file POP_file_directory\n\n"
    "This C++ program converts a Netscape Messenger mail folder into multiple\n"
    "POP files, one POP file per message. If you do not want copies of deleted\n"
    "messages, then you must compact the folder before using this program.\n";

// The message of each status, by its value: the text before the one string it
// shows, and which string that is. Every message ends with a line end.
enum MessageSubject {
    SUBJECT_NONE,
    SUBJECT_PROGRAM,    // the program's file name: the usage text
    SUBJECT_FOLDER,     // the folder argument
    SUBJECT_DIRECTORY,  // the directory argument
    SUBJECT_POP_FILE,   // the path of the POP file that failed, or of what else did
};

// The last file tried in place of a closed standard stream, which the message
// shows when it too could not be opened.
constexpr char LAST_REPLACEMENT[] = "/";

// A failure of the system's shows its reason on one more line, indented like
// the path above it, when the system gave one. Every ".TMP" file the run
// leaves behind follows on a line of its own.
struct StatusMessage {
    const char* before;
    MessageSubject subject;
    const char* after;
};

constexpr StatusMessage STATUS_MESSAGES[] = {
    {"", SUBJECT_NONE, ""},
    {USAGE_START, SUBJECT_PROGRAM, USAGE_END},
    {"\nError: The source file could not be opened:\n    ", SUBJECT_FOLDER, "\n"},
    {"\nError: The destination directory path is too long:\n    ", SUBJECT_DIRECTORY, "\n"},
    {"\nError: The destination file could not be created:\n    ", SUBJECT_POP_FILE, "\n"},
    {"\nError: The destination file could not be written:\n    ", SUBJECT_POP_FILE, "\n"},
    {"\nError: The source file could not be read:\n    ", SUBJECT_FOLDER, "\n"},
    {"\nError: The source file holds no messages:\n    ", SUBJECT_FOLDER, "\n"},
    {"\nError: The replacement for a closed standard stream could not be opened:\n    ",
     SUBJECT_POP_FILE, "\n"},
};
constexpr char REASON_INDENT[] = "    ";
constexpr char LEFT_BEHIND[] = "    Left behind: ";
constexpr char FOLDER_CUT_SHORT[] = "The file became shorter while it was read.";
static_assert(sizeof STATUS_MESSAGES / sizeof STATUS_MESSAGES[0] ==
              STATUS_STANDARD_STREAMS_NOT_OPENED + 1);

void write_text(const Platform& platform, const char* text)
{
    platform.console->write_error(text, std::strlen(text));
}

// The message of the outcome. The folder and the directory are the
// arguments; argv0 may be null.
void report(const Platform& platform, const FolderConversion& outcome, const char* argv0,
            const char* folder, const char* directory)
{
    const StatusMessage& message = STATUS_MESSAGES[outcome.status];
    const char* subject = "";
    switch (message.subject) {
    case SUBJECT_NONE:
        return;
    case SUBJECT_PROGRAM:
        subject = program_file_name(platform.program_path(argv0));
        break;
    case SUBJECT_FOLDER:
        subject = folder;
        break;
    case SUBJECT_DIRECTORY:
        subject = directory;
        break;
    case SUBJECT_POP_FILE:
        subject = outcome.path;
        break;
    }
    write_text(platform, message.before);
    write_text(platform, subject);
    write_text(platform, message.after);
    // A folder cut short is the one failure the system gave no reason for.
    const char* const reason = outcome.reason != 0 ? platform.describe_error(outcome.reason)
                               : outcome.status == STATUS_SOURCE_NOT_READ ? FOLDER_CUT_SHORT
                                                                          : nullptr;
    if (reason != nullptr) {
        write_text(platform, REASON_INDENT);
        write_text(platform, reason);
        write_text(platform, "\n");
    }
    for (std::size_t i = 0; i < outcome.left_behind_count; ++i) {
        char path[PATH_BUFFER_SIZE];
        join_path(directory, outcome.left_behind[i], path);
        write_text(platform, LEFT_BEHIND);
        write_text(platform, path);
        write_text(platform, "\n");
    }
}

// The run on a platform, in a process that was prepared for it or not. A
// process that could not be prepared shows the banner, then why, and opens
// nothing: every run begins with its banner.
RunStatus run_on(int argc, const char* const* argv, const Platform& platform, bool prepared,
                 SystemError unprepared_reason)
{
    write_text(platform, BANNER);
    FolderConversion outcome{};
    if (!prepared) {
        outcome.status = STATUS_STANDARD_STREAMS_NOT_OPENED;
        outcome.reason = unprepared_reason;
        std::memcpy(outcome.path, LAST_REPLACEMENT, sizeof LAST_REPLACEMENT);
        report(platform, outcome, nullptr, nullptr, nullptr);
        return outcome.status;
    }
    // An empty directory argument names no directory.
    if (argc != 3 || argv[2][0] == '\0') {
        outcome.status = STATUS_SYNTAX;
        report(platform, outcome, argc > 0 ? argv[0] : nullptr, nullptr, nullptr);
        return outcome.status;
    }
    convert_folder(argv[1], argv[2], platform, outcome);
    report(platform, outcome, argv[0], argv[1], argv[2]);
    return outcome.status;
}

}  // namespace

RunStatus run_conversion(int argc, const char* const* argv)
{
    SystemError reason = 0;
    const bool prepared = prepare_process(reason);
    return run_on(argc, argv, system_platform(), prepared, reason);
}

RunStatus run_conversion(int argc, const char* const* argv, const Platform& platform)
{
    return run_on(argc, argv, platform, true, 0);
}
