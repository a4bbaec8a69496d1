// One POP file being written: made in the destination directory where no one
// can take it for a whole message, filled through a buffer of our own, put on
// stable storage, and only then given its name; or removed.
#ifndef FOLDER2POP_APP_POP_FILE_WRITER_HPP
#define FOLDER2POP_APP_POP_FILE_WRITER_HPP

#include <cstddef>

#include "naming/pop_file_name.hpp"
#include "platform/files.hpp"

constexpr std::size_t POP_WRITE_BUFFER_SIZE = 64 * 1024;

// The caller owns the storage; nothing is allocated. Its file's state says
// what is left to undo; PENDING_NONE before the first start_pop_file.
struct PopFile {
    const FileSystem* files;
    const Directory* directory;
    PopFileName temporary_name;  // where the system cannot leave the file unnamed
    PopFileName left_behind;     // a temporary name that could not be removed, or ""
    PendingFile file;
    bool failed;        // a write failed: the file can no longer be whole
    SystemError error;  // why the last operation that failed did
    std::size_t used;
    char buffer[POP_WRITE_BUFFER_SIZE];
};

// Whether the file is made, and neither named nor removed yet.
inline bool pop_file_is_pending(const PopFile& pop)
{
    return pop.file.state != PENDING_NONE;
}

// Makes the file for the message that is to have the given name. It gives
// CREATE_EXISTS when that name's temporary name is taken, by another run say.
CreateOutcome start_pop_file(PopFile& pop, const FileSystem& files, const Directory& directory,
                             const PopFileName& name);

// Appends bytes. It gives false once any write to the file has failed.
bool write_pop_file(PopFile& pop, const char* bytes, std::size_t count);

// Gives the free part of the buffer, room bytes from the result on, where the
// caller may copy bytes itself; pop_file_filled then takes them.
char* pop_file_space(PopFile& pop, std::size_t& room);

// Takes count bytes the caller put at pop_file_space. It gives false once any
// write to the file has failed.
bool pop_file_filled(PopFile& pop, std::size_t count);

// Writes out what is buffered and puts the file on stable storage. It gives
// false if any write or the flush failed.
bool complete_pop_file(PopFile& pop);

// Gives a completed file its name, never replacing what stands under it. With
// NAME_EXISTS the name, or its temporary name, was taken meanwhile, and the
// file is still pending; with NAME_DONE_TEMPORARY_LEFT the file has its name,
// but a temporary name of the run's, in left_behind, could not be removed.
NameOutcome name_pop_file(PopFile& pop, const PopFileName& name);

// Removes a pending file, if any, so that no incomplete file is left. When
// its temporary name cannot be removed, left_behind holds that name.
void discard_pop_file(PopFile& pop);

#endif
