// POP files on POSIX, written unnamed (or under a temporary name) in the
// destination directory and named only once they are whole.
#ifndef FOLDER2POP_PLATFORM_POSIX_PENDING_FILES_HPP
#define FOLDER2POP_PLATFORM_POSIX_PENDING_FILES_HPP

#include "platform/files.hpp"

bool open_posix_directory(const char* path, Directory& directory);
CreateOutcome create_posix_pending(const Directory& directory, const char* temporary_name,
                                   PendingFile& file);
bool flush_posix(FileHandle file);
NameOutcome name_posix_pending(const Directory& directory, PendingFile& file,
                               const char* temporary_name, const char* name);
void discard_posix_pending(const Directory& directory, PendingFile& file,
                           const char* temporary_name);
bool flush_posix_directory(const Directory& directory);
void close_posix_directory(const Directory& directory);

#endif
