// The user options the module reads, by name. A job that sets any other name sets
// something no part of the module would ever look at, which is a mistake in the job.
#pragma once
#include <string>
#include <vector>

namespace sim::job {

// Every option name the module reads, in one list (schemes add theirs in OptionNames.cpp).
const std::vector<std::string>& knownOptionNames();
bool isKnownOption(const std::string& name);
// The known name nearest to `name`: fewest letters to change, add or drop, case aside.
const std::string& closestOptionName(const std::string& name);

}  // namespace sim::job
