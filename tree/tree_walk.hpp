// The walk through a mail tree: every entry under the top directory, at any
// depth, once, in the byte order of the names within each directory, a
// directory's entries right after the directory itself. Links are entries
// like any other and are never followed. Nothing is kept per entry: the walk
// holds the path of the entry at hand, and a few names of the directory being
// read that come next; a directory is listed again to go on past them. A walk
// may pass over names of its choosing: it never looks at, gives or enters an
// entry of such a name, nor keeps the name.
#ifndef FOLDER2POP_TREE_TREE_WALK_HPP
#define FOLDER2POP_TREE_TREE_WALK_HPP

#include <cstddef>

#include "platform/tree.hpp"

// The longest path the walk can hold, its NUL included, and the longest name:
// 255 bytes on POSIX systems, 255 UTF-16 units on Windows, each of which
// takes up to three bytes of UTF-8.
constexpr std::size_t TREE_PATH_CAPACITY = 4096;
constexpr std::size_t TREE_NAME_CAPACITY = 3 * 255 + 1;
// The longest top: below it, a path must still hold "/" and a name of one
// byte, and its NUL.
constexpr std::size_t MAX_TREE_TOP_LENGTH = TREE_PATH_CAPACITY - 3;
// How many names of a directory one listing of it takes up.
constexpr std::size_t TREE_NAMES_AT_ONCE = 32;

// Tells whether the walk passes over an entry of this name.
using PassedOver = bool (*)(const char* name);

enum WalkStep {
    WALK_ENTRY,          // an entry: path and kind tell which
    WALK_UNREADABLE,     // the directory at path could not be read; error tells why
    WALK_UNSEEN,         // the entry at path could not be looked at; error tells why
    WALK_PATH_TOO_LONG,  // an entry whose path does not fit: path holds its directory,
                         // last_name its name
    WALK_DONE,
};

struct TreeWalk {
    const TreeSystem* tree;
    PassedOver passed_over;  // nullptr: no name is passed over
    // The top, "/" and the entry's path below it. While a directory is
    // being read, the path ends with the directory's path and, after it,
    // the entry of it taken last.
    char path[TREE_PATH_CAPACITY];
    std::size_t top_length;
    std::size_t directory_length;  // of the directory being read
    std::size_t length;
    bool enter;  // the entry at hand is a directory, read next
    bool leave;  // the directory at hand could not be read: the walk goes on above it
    // The directory's names that come next, in byte order, and the one
    // taken last, after which the next listing goes on.
    char names[TREE_NAMES_AT_ONCE][TREE_NAME_CAPACITY];
    std::size_t name_count;
    std::size_t next_name;
    bool names_are_the_rest;  // no name of the directory comes after them
    char last_name[TREE_NAME_CAPACITY];
    // The entry at hand.
    EntryKind kind;
    SystemError error;
};

// Starts a walk of the directory top, passing over the names passed_over
// tells, if any. It gives false when top is longer than MAX_TREE_TOP_LENGTH.
bool start_walk(TreeWalk& walk, const TreeSystem& tree, const char* top,
                PassedOver passed_over = nullptr);

// Goes on to the next entry. With WALK_ENTRY, walk.path is the entry's path
// and walk.kind what it is; a directory is read next.
WalkStep walk_on(TreeWalk& walk);

// The directory the walk gave last is not entered: the walk goes on after it.
inline void pass_over_directory(TreeWalk& walk)
{
    walk.enter = false;
}

// The entry's path below the top.
inline const char* walk_relative_path(const TreeWalk& walk)
{
    return walk.path + walk.top_length + 1;
}

#endif
