#pragma once
// kvicheck record DIR|FILE --plot FILE.svg | --summary [--json] [--from TIME] [--to TIME]: the
// option's record drawn or summarised from the command line.
#include <ostream>
#include <string>
#include <vector>

// True when the arguments ask for the record (--record DIR).
bool IsRecordCommand(const std::vector<std::wstring>& args);
// The arguments after "record", or the whole command line of the older "--record DIR ...":
// the record is --record's value or the one argument that is no option. 0 the picture written
// or nothing to act on, KVICHECK_WARNINGS fall-backs or failed validations, KVICHECK_ERRORS no
// record line, KVICHECK_BAD_ARGUMENT otherwise.
int RunRecordCommand(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);
