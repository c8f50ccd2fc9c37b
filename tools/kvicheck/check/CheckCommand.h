#pragma once
// kvicheck [check] [--family F] [--json] [-q] [--plot FILE.svg] FILE|DIR|- ...: each file
// checked as the option reads it.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The check's arguments (after "check", when given); `in` is what "-" reads.
int RunCheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err,
             std::istream& in);
