// The program's file name as the usage texts show it.
#ifndef FOLDER2POP_APP_PROGRAM_NAME_HPP
#define FOLDER2POP_APP_PROGRAM_NAME_HPP

// What follows the last "/", ":" or "\" of the program's path.
inline const char* program_file_name(const char* path)
{
    const char* name = path;
    for (const char* byte = path; *byte != '\0'; ++byte) {
        if (*byte == '/' || *byte == ':' || *byte == '\\') {
            name = byte + 1;
        }
    }
    return name;
}

#endif
