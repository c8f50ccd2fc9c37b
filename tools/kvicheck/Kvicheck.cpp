// kvicheck's verbs, each run by its part.
#include "Kvicheck.h"

#include <sstream>

#include "check/CheckCommand.h"
#include "curve/CurveCommand.h"
#include "record/RecordCommand.h"

int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err,
                std::istream& in) {
    // Verbs first: each has its own arguments. Without one, the arguments are a check's, as
    // they always were.
    if (!args.empty() && args[0] == L"curve")
        return RunCurve({args.begin() + 1, args.end()}, out, err);
    if (!args.empty() && args[0] == L"record")
        return RunRecordCommand({args.begin() + 1, args.end()}, out, err);
    if (!args.empty() && args[0] == L"check")
        return RunKvicheck({args.begin() + 1, args.end()}, out, err, in);
    // The record's picture is a command of its own, with its own arguments.
    if (IsRecordCommand(args)) return RunRecordCommand(args, out, err);
    return RunCheck(args, out, err, in);
}

int RunKvicheck(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
    std::istringstream none;
    return RunKvicheck(args, out, err, none);
}
