// POP files on Windows, written under a temporary name in the destination
// directory and renamed only once they are whole.
#ifndef FOLDER2POP_PLATFORM_WINDOWS_PENDING_FILES_HPP
#define FOLDER2POP_PLATFORM_WINDOWS_PENDING_FILES_HPP

#include "platform/files.hpp"

bool open_windows_directory(const char* path, Directory& directory);
CreateOutcome create_windows_pending(const Directory& directory, const char* temporary_name,
                                     PendingFile& file);
bool flush_windows(FileHandle file);
NameOutcome name_windows_pending(const Directory& directory, PendingFile& file,
                                 const char* temporary_name, const char* name);
void discard_windows_pending(const Directory& directory, PendingFile& file,
                             const char* temporary_name);
bool flush_windows_directory(const Directory& directory);
void close_windows_directory(const Directory& directory);

#endif
