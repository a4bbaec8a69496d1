// Fuzz target: the whole conversion on the in-memory platform with nothing
// failing and the folder read to its end. Every input must then convert
// completely: status 0 with a POP file per separator line holding exactly the
// folder text less its separator lines and less the ">" of each quoted From
// line, or status 7 for text without a separator line. The file system, the
// names that stand already, the read sizes and the clock still vary.
// Input layout: see memory::Scenario; the failing call, refused removals and
// the cut are ignored.
#include "fuzz/conversion_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    memory::Scenario scenario;
    memory::read_scenario(data, size, scenario);
    scenario.failing_operation = memory::NO_OPERATION;
    scenario.removals_refused = false;
    scenario.readable = scenario.folder.size();
    check_conversion(scenario);
    return 0;
}
