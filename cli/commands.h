#pragma once
#include <string>
#include <vector>

namespace scriv::cli {

// Each command takes its arguments (after the command name) and returns the exit code.
// Errors are thrown (UsageError -> exit 2, anything else -> exit 1) and printed by main.
int RunConvert(const std::vector<std::string>& args);

}  // namespace scriv::cli
