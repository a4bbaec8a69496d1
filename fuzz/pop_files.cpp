// The POP files a folder must give, by the line rule alone.
#include "fuzz/pop_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "folder_input/folder_line_reader.hpp"

namespace {

constexpr std::size_t MAX_LINE = MAX_LINE_LENGTH;

// True for ">" followed by "from" in any letter case, e.g. ">FROM a" or ">from", and never for a
// line shorter than five bytes.
bool is_quoted_from_line(std::string_view line)
{
    if (line.size() < 5 || line[0] != '>') {
        return false;
    }
    std::string lower(line.substr(1, 4));
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == "from";
}

}  // namespace

void check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "\nproperty broken: %s\n", property);
        std::abort();
    }
}

bool has_classic_mac_line_ends(std::string_view folder)
{
    // Bytes from the first 0x1A on are ignored; with none, find gives npos and substr keeps the
    // whole folder.
    folder = folder.substr(0, folder.find('\x1a'));
    const std::size_t first = folder.find_first_of("\r\n");
    if (first == std::string_view::npos || folder[first] != '\r') {
        return false;
    }
    // For example "a\r\r\nb" gives false, since the CR run is followed by an LF, while "a\r\rb"
    // gives true.
    const std::size_t after = folder.find_first_not_of('\r', first);
    return after == std::string_view::npos || folder[after] != '\n';
}

std::string folder_text(std::string_view folder)
{
    const bool classic_mac = has_classic_mac_line_ends(folder);
    folder = folder.substr(0, folder.find('\x1a'));
    std::string text;
    text.reserve(folder.size());
    for (std::size_t i = 0; i < folder.size(); ++i) {
        // Outside a classic Mac folder every CR is dropped. Inside one, a CR that an LF follows is
        // still dropped, so "a\r\nb" becomes "a\nb".
        if (folder[i] != '\r') {
            text += folder[i];
        } else if (classic_mac && (i + 1 == folder.size() || folder[i + 1] != '\n')) {
            text += '\n';
        }
    }
    return text;
}

// Message text is copied a run of lines at a time: a run ends where a
// separator line or the ">" of a quoted From line is left out.
std::vector<std::string_view> expected_pop_files(const std::string& text, std::string& storage)
{
    storage.clear();
    storage.reserve(text.size());
    std::vector<std::size_t> starts;
    std::size_t run_start = std::string::npos;  // npos: no run of message text open
    // Appends the open run of message text up to run_end; when no run is open, nothing is copied.
    const auto copy_run = [&](std::size_t run_end) {
        if (run_start != std::string::npos) {
            storage.append(text, run_start, run_end - run_start);
        }
    };
    bool first_piece = true;
    bool in_separator_line = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t line_feed = text.find('\n', start);
        // A piece ends after its line feed, at the end of the text, or after MAX_LINE bytes,
        // whichever comes first.
        const std::size_t end = std::min(
            {line_feed == std::string::npos ? text.size() : line_feed + 1, start + MAX_LINE});
        const std::string_view piece(text.data() + start, end - start);
        // Later pieces of a long line keep in_separator_line from the first piece, so a separator
        // line is skipped whole.
        if (first_piece) {
            in_separator_line = piece.starts_with("From - ");
            if (in_separator_line) {
                copy_run(start);
                run_start = std::string::npos;
                // Each separator line starts a new POP file at the current end of storage.
                starts.push_back(storage.size());
            } else if (!starts.empty() && is_quoted_from_line(piece)) {
                copy_run(start);
                // The run is restarted one byte on, so ">From x\n" is copied as "From x\n".
                run_start = start + 1;
            }
        }
        // Lines before the first separator open no run, so they are never copied.
        if (!in_separator_line && !starts.empty() && run_start == std::string::npos) {
            run_start = start;
        }
        first_piece = piece.back() == '\n';
        start = end;
    }
    copy_run(text.size());
    std::vector<std::string_view> files;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Each file runs to the next file's start or to the end of storage, so a separator with
        // nothing after it gives an empty file.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : storage.size();
        files.emplace_back(storage.data() + starts[i], end - starts[i]);
    }
    return files;
}
