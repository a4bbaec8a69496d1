// The walk. The names of a directory come from listings of it, each of which
// takes the TREE_NAMES_AT_ONCE smallest names after the last one taken: a
// directory of n names is listed about n / TREE_NAMES_AT_ONCE times, and once
// more after each of its subdirectories; names the walk passes over count for
// nothing there.
#include "tree/tree_walk.hpp"

#include <cstring>

namespace {

// What one listing gathers: the smallest names after a given one.
struct Gathering {
    TreeWalk* walk;
    const char* after;  // empty: from the first name on
    bool name_left_out;
};

bool comes_after(const char* name, const char* other)
{
    return std::strcmp(name, other) > 0;
}

// Keeps the name when it is among the smallest after the given one, in order.
bool gather_name(void* context, const char* name)
{
    Gathering& gathering = *static_cast<Gathering*>(context);
    TreeWalk& walk = *gathering.walk;
    if (!comes_after(name, gathering.after) ||
        (walk.passed_over != nullptr && walk.passed_over(name))) {
        return true;
    }
    // A name no path of the walk can hold is longer than any the system
    // gives; it is taken as far as it fits, and its path fails.
    std::size_t place = walk.name_count;
    while (place > 0 && comes_after(walk.names[place - 1], name)) {
        --place;
    }
    if (place == TREE_NAMES_AT_ONCE) {
        gathering.name_left_out = true;
        return true;
    }
    if (walk.name_count == TREE_NAMES_AT_ONCE) {
        gathering.name_left_out = true;
        --walk.name_count;
    }
    for (std::size_t i = walk.name_count; i > place; --i) {
        std::memcpy(walk.names[i], walk.names[i - 1], TREE_NAME_CAPACITY);
    }
    std::strncpy(walk.names[place], name, TREE_NAME_CAPACITY - 1);
    walk.names[place][TREE_NAME_CAPACITY - 1] = '\0';
    ++walk.name_count;
    return true;
}

// Reads the directory at hand for the names after the last one taken. It
// gives false when the directory cannot be read.
bool list_names(TreeWalk& walk)
{
    walk.name_count = 0;
    walk.next_name = 0;
    Gathering gathering{&walk, walk.last_name, false};
    const char saved = walk.path[walk.directory_length];
    walk.path[walk.directory_length] = '\0';
    const bool listed = walk.tree->list_directory(walk.path, gather_name, &gathering, walk.error);
    walk.path[walk.directory_length] = saved;
    walk.names_are_the_rest = !gathering.name_left_out;
    return listed;
}

void forget_names(TreeWalk& walk)
{
    walk.name_count = 0;
    walk.next_name = 0;
    walk.names_are_the_rest = false;
}

// Goes back to the directory above the one at hand, after the name of the
// one left. It gives false at the top.
bool leave_directory(TreeWalk& walk)
{
    if (walk.directory_length == walk.top_length) {
        return false;
    }
    std::size_t start = walk.directory_length;
    while (walk.path[start - 1] != '/') {
        --start;
    }
    const std::size_t name_length = walk.directory_length - start;
    std::memcpy(walk.last_name, walk.path + start, name_length);
    walk.last_name[name_length] = '\0';
    walk.length = walk.directory_length;
    walk.path[walk.length] = '\0';
    walk.directory_length = start - 1;
    forget_names(walk);
    return true;
}

void enter_directory(TreeWalk& walk)
{
    walk.directory_length = walk.length;
    walk.last_name[0] = '\0';
    forget_names(walk);
}

}  // namespace

bool start_walk(TreeWalk& walk, const TreeSystem& tree, const char* top, PassedOver passed_over)
{
    const std::size_t length = std::strlen(top);
    if (length > MAX_TREE_TOP_LENGTH) {
        return false;
    }
    walk.tree = &tree;
    walk.passed_over = passed_over;
    std::memcpy(walk.path, top, length + 1);
    walk.top_length = length;
    walk.directory_length = length;
    walk.length = length;
    walk.enter = false;
    walk.leave = false;
    walk.last_name[0] = '\0';
    walk.kind = ENTRY_DIRECTORY;
    walk.error = 0;
    forget_names(walk);
    return true;
}

WalkStep walk_on(TreeWalk& walk)
{
    if (walk.enter) {
        walk.enter = false;
        enter_directory(walk);
    }
    if (walk.leave) {
        walk.leave = false;
        if (!leave_directory(walk)) {
            return WALK_DONE;
        }
    }
    for (;;) {
        if (walk.next_name == walk.name_count) {
            if (walk.names_are_the_rest) {
                if (!leave_directory(walk)) {
                    return WALK_DONE;
                }
                continue;
            }
            if (!list_names(walk)) {
                // The directory's own path, for the report; the walk goes on
                // above it.
                walk.length = walk.directory_length;
                walk.path[walk.length] = '\0';
                walk.leave = true;
                return WALK_UNREADABLE;
            }
            continue;
        }
        const char* const name = walk.names[walk.next_name++];
        std::strcpy(walk.last_name, name);
        const std::size_t name_length = std::strlen(name);
        walk.length = walk.directory_length;
        walk.path[walk.length] = '\0';
        if (walk.length + 1 + name_length + 1 > TREE_PATH_CAPACITY) {
            return WALK_PATH_TOO_LONG;
        }
        walk.path[walk.length] = '/';
        std::memcpy(walk.path + walk.length + 1, name, name_length + 1);
        walk.length += 1 + name_length;
        FileIdentity identity{};
        switch (walk.tree->look_at(walk.path, false, walk.kind, identity, walk.error)) {
        case LOOK_DONE:
            break;
        case LOOK_NOTHING:
            continue;  // gone since the directory was listed
        case LOOK_FAILED:
            return WALK_UNSEEN;
        }
        walk.enter = walk.kind == ENTRY_DIRECTORY;
        return WALK_ENTRY;
    }
}
