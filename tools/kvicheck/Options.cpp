/*
 * Turns a verb's argument list into settings by looking each option up in the verb's table and
 * calling that row's applier, which writes to the caller's variables. The same table yields the
 * help text, and a last step turns a refusal or a help request into an exit code.
 */
#include "Options.h"

#include "Kvicheck.h"
#include "core/KviText.h"

namespace {

// A shorter head is padded to this width and one space follows, so help starts after 33
// characters; a longer head pushes its help right.
constexpr size_t HELP_COLUMN = 32;

const TOption* Find(const TOptions& options, const std::wstring& name) {
    for (const TOption& o : options)
        if (name == o.Name || (o.Alias && name == o.Alias)) return &o;
    return nullptr;
}

}  // namespace

bool ParseOptions(const std::vector<std::wstring>& argv, const TOptions& options,
                  std::vector<std::wstring>& positionals, std::string& error) {
    bool more = true;
    for (size_t k = 0; k < argv.size(); ++k) {
        const std::wstring& a = argv[k];
        // Once "--" has cleared `more`, this test comes first, so a second "--" is a positional.
        if (!more || a == L"-" || a.empty() || a[0] != L'-') {
            positionals.push_back(a);
            continue;
        }
        if (a == L"--") {
            more = false;
            continue;
        }
        // Only the first "=" splits: "--name=a=b" gives "--name" and "a=b", and "--name=" gives an
        // empty value. Without "=", substr(0, npos) keeps the whole argument.
        const size_t eq = a.find(L'=');
        const std::wstring name = a.substr(0, eq);
        const TOption* option = Find(options, name);
        if (!option) {
            error = "unknown option \"" + Utf8(a) + "\"";
            return false;
        }
        std::wstring value;
        if (!option->Value) {
            if (eq != std::wstring::npos) {
                error = Utf8(name) + " takes no value";
                return false;
            }
        } else if (eq != std::wstring::npos) {
            value = a.substr(eq + 1);
        } else if (k + 1 < argv.size()) {
            // Taken as it is, so that a value may begin with "-" (a file named so, or "-").
            value = argv[++k];
        } else {
            error = Utf8(name) + " needs a value: " + option->Value;
            return false;
        }
        // Options applied before a refusal stay applied.
        if (!option->Apply(value, error)) return false;
    }
    return true;
}

std::string OptionList(const TOptions& options) {
    std::string text;
    auto line = [&](std::string head, const std::string& help) {
        if (head.size() < HELP_COLUMN) head.resize(HELP_COLUMN, ' ');
        text += head + " " + help + "\n";
    };
    for (const TOption& o : options) {
        std::string head = "  " + Utf8(o.Name);
        if (o.Alias) head += ", " + Utf8(o.Alias);
        if (o.Value) head += std::string(" ") + o.Value;
        line(head, o.Help);
    }
    line("  --", "the arguments after it are not options, even those beginning with -");
    return text;
}

std::function<bool(const std::wstring&, std::string&)> SetFlag(bool& flag) {
    // The assignment yields true, which also reports success. The flag is held by reference and
    // must outlive the applier.
    return [&flag](const std::wstring&, std::string&) { return flag = true; };
}

std::function<bool(const std::wstring&, std::string&)> SetText(std::wstring& text) {
    return [&text](const std::wstring& value, std::string&) {
        text = value;
        return true;
    };
}

std::optional<int> AnswerCommandLine(bool parsed, const std::string& problem, bool help,
                                     const std::string& usage, std::ostream& out,
                                     std::ostream& err) {
    // A refusal wins over help, even if --help was already applied.
    if (!parsed) {
        err << "kvicheck: " << problem << "\n" << usage;
        return KVICHECK_BAD_ARGUMENT;
    }
    if (help) {
        out << usage;
        return KVICHECK_CLEAN;
    }
    return std::nullopt;
}
