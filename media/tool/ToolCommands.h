#pragma once
// The commands of zorvo-tool, callable from tests. Each writes its result to
// out and its complaints to err, and returns the process exit code.
#include <ostream>
#include <string>
#include <vector>

// 0 success, 1 unreadable or unsupported input, 2 wrong usage.
int RunZorvoTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
