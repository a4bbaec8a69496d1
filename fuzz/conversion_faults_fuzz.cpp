// Fuzz target: the whole conversion on the in-memory platform with any one
// platform call failing, a folder cut short while it is read, a file system
// with or without unnamed files and names that stand already. At every moment
// of the run each file under a POP file name holds a whole message; at its
// end the POP files are the first messages, whole and in order, the status
// tells the first failure, and nothing unfinished is left (check_conversion
// lists every property).
// Input layout: see memory::Scenario.
#include "fuzz/conversion_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    memory::Scenario scenario;
    memory::read_scenario(data, size, scenario);
    check_conversion(scenario);
    return 0;
}
