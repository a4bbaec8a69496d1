// The system's file operations, defined once per platform (posix/ and
// windows/) and bundled by system_files(). Each does what the FileSystem
// member of its name promises.
#ifndef FOLDER2POP_PLATFORM_SYSTEM_FILES_HPP
#define FOLDER2POP_PLATFORM_SYSTEM_FILES_HPP

#include "platform/files.hpp"

namespace system_file {

bool open_for_reading(const char* path, FileHandle& file, std::uint64_t& size);
ReadOutcome read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count);
bool close(FileHandle file);
bool open_directory(const char* path, Directory& directory);
CreateOutcome create_pending(const Directory& directory, const char* temporary_name,
                             PendingFile& file);
bool write_pending(PendingFile& file, const char* bytes, std::size_t count);
bool flush(FileHandle file);
NameOutcome name_pending(const Directory& directory, PendingFile& file,
                         const char* temporary_name, const char* name);
CreateOutcome hold_name(const Directory& directory, const char* temporary_name);
bool release_name(const Directory& directory, const char* temporary_name);
bool discard_pending(const Directory& directory, PendingFile& file,
                     const char* temporary_name);
bool flush_directory(const Directory& directory);
void close_directory(const Directory& directory);

}  // namespace system_file

#endif
