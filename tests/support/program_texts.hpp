// The program's own texts as the tests expect them, each stated here once:
// the banner that starts every run, the usage text and an error message. Line
// ends are line feeds; the end-to-end tests turn them into the platform's.
#ifndef FOLDER2POP_TESTS_PROGRAM_TEXTS_HPP
#define FOLDER2POP_TESTS_PROGRAM_TEXTS_HPP

#include <string>
#include <vector>

inline std::string banner_text()
{
    return "\nfolder2pop " FOLDER2POP_VERSION " - mail folder to POP files converter\n";
}

// What follows the banner when the arguments are not two.
inline std::string usage_text(const std::string& program_file_name)
{
    return "\nSyntax: " + program_file_name +
           " Netscape_mail_folder_file POP_file_directory\n\n"
           "This C++ program converts a Netscape Messenger mail folder into multiple\n"
           "POP files, one POP file per message. If you do not want copies of deleted\n"
           "messages, then you must compact the folder before using this program.\n";
}

// What follows the banner, and the dots, when the run fails: what failed, the
// path it failed on, for a failure of the system's its reason, and the path
// of each file the run left behind, as in
// error_text("source file could not be read", path, "Input/output error").
inline std::string error_text(const std::string& what, const std::string& path,
                              const std::string& reason = "",
                              const std::vector<std::string>& left = {})
{
    std::string text = "\nError: The " + what + ":\n    " + path + "\n" +
                       (reason.empty() ? "" : "    " + reason + "\n");
    for (const std::string& file : left) {
        text += "    Left behind: " + file + "\n";
    }
    return text;
}

#endif
