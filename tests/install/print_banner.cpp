// Prints the banner the program must start with, for the checks of what is
// shipped, which are shell scripts.
#include <cstdio>

#include "tests/support/program_texts.hpp"

int main()
{
    return std::fputs(banner_text().c_str(), stdout) < 0 ? 1 : 0;
}
