#pragma once
// Every verb's command line: a table of options, one row each, read by one parser and listed by
// one generator, so that the help cannot leave an option out.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct TOption {
    const wchar_t* Name;   // "--name"
    const wchar_t* Alias;  // a short form ("-q"), or nullptr
    const char* Value;     // the value's name in the help; nullptr for a flag
    std::string Help;
    // Takes the value ("" for a flag); false with `error` set when the value is refused. A row
    // given twice is applied twice: a row that collects values keeps them all.
    std::function<bool(const std::wstring& value, std::string& error)> Apply;
};
using TOptions = std::vector<TOption>;

// Applies the options of `argv` in order: "--name value", "--name=value", a flag alone. The
// other arguments ("-" among them) go to `positionals`, and so does everything after "--".
// False with `error` at the first argument refused.
bool ParseOptions(const std::vector<std::wstring>& argv, const TOptions& options,
                  std::vector<std::wstring>& positionals, std::string& error);

// The help's list of `options`, one line each, and a line for "--".
std::string OptionList(const TOptions& options);

// What every verb does first with its parsed command line: a refused one gets the reason and
// the usage on `err` (KVICHECK_BAD_ARGUMENT), --help the usage on `out` (KVICHECK_CLEAN).
// Nothing, when the verb is to run.
std::optional<int> AnswerCommandLine(bool parsed, const std::string& problem, bool help,
                                     const std::string& usage, std::ostream& out,
                                     std::ostream& err);

// A verb's command line read by its `parse`, and answered as above when it is refused or asks
// for help.
template <class TArgs>
std::optional<int> ReadCommandLine(bool (*parse)(const std::vector<std::wstring>&, TArgs&,
                                                 std::string&),
                                   const std::vector<std::wstring>& argv, TArgs& args,
                                   const std::string& usage, std::ostream& out, std::ostream& err) {
    std::string problem;
    const bool parsed = parse(argv, args, problem);
    return AnswerCommandLine(parsed, problem, args.Help, usage, out, err);
}

// Appliers for the plain rows.
std::function<bool(const std::wstring&, std::string&)> SetFlag(bool& flag);
std::function<bool(const std::wstring&, std::string&)> SetText(std::wstring& text);
