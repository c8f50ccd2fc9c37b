/*
 * Collects findings under a cap per code, formats the values quoted in them, and reports entries
 * of a key file that no look-up has read. CheckUnread must run after the look-ups, since it tells
 * read entries from unread ones by the marker the validation strips. Each unread entry then gets
 * the first explanation that fits: a duplicate, a key known elsewhere, a key under a section, or
 * an unknown name.
 */
#include "KvicheckReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/KviStatus.h"

namespace {
constexpr size_t MAX_VALUE_SHOWN = 60;

// Key names compared and hashed ignoring the case of ASCII letters, as views into the entries:
// a file of millions of keys costs no copy of each.
struct TNameHash {
    // Must fold case just as TNameEqual does, or equal names could land in different buckets and
    // duplicates be missed.
    size_t operator()(std::wstring_view s) const {
        uint64_t h = 1469598103934665603u;
        for (wchar_t c : s)
            h = (h ^ static_cast<uint64_t>(AsciiUpper(c))) * 1099511628211u;
        return static_cast<size_t>(h);
    }
};
struct TNameEqual {
    bool operator()(std::wstring_view a, std::wstring_view b) const { return SameTextAscii(a, b); }
};
}  // namespace

void TReport::Add(TSeverity sev, size_t line, const std::string& code, std::wstring message,
                  size_t point) {
    // Severities are counted before the cap, so the totals include findings that are not listed.
    if (sev == TSeverity::Error) ++Errors;
    if (sev == TSeverity::Warning) ++Warnings;
    if (Listed[code]++ >= MAX_LISTED) {
        ++Omitted[code];
        return;
    }
    Findings.push_back({sev, line, code, std::move(message), point});
}

// Lets a caller skip building a message that would be dropped. Below the cap it counts nothing and
// returns false, and the caller must then call Add itself.
bool TReport::CountedOnly(TSeverity sev, const std::string& code) {
    if (Listed[code] < MAX_LISTED) return false;
    Add(sev, 0, code, {});
    return true;
}

std::wstring Num(double v, int digits) {
    if (std::isinf(v)) return v > 0 ? L"inf" : L"-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return std::wstring(buf, buf + std::strlen(buf));
}

std::wstring Quote(std::wstring_view s) {
    std::wstring q = L"\"";
    q += s.size() > MAX_VALUE_SHOWN ? std::wstring(s.substr(0, MAX_VALUE_SHOWN)) + L"..."
                                    : std::wstring(s);
    return q + L"\"";
}

// Levenshtein distance in a single row: before step i, row[j] is the distance from the first i - 1
// characters of a to the first j of b. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1,
// giving 1.
size_t EditDistance(const std::wstring& a, const std::wstring& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

size_t CheckUnread(TReport& r, TKviIniFile& ini, std::vector<std::wstring>& sList,
                   const std::vector<size_t>& lines, const std::vector<std::wstring>& known,
                   const std::unordered_set<std::wstring>& elsewhere) {
    // Sizes from before the validation; an entry that comes out with another size was unread.
    std::vector<size_t> sizes(sList.size());
    for (size_t k = 0; k < sList.size(); ++k)
        sizes[k] = sList[k].size();
    // The option's own validation strips the unread marker of exactly the unread entries.
    SetStatusSink([](const std::wstring&) {});
    ini.CalFileValidate(r.Path, sList);
    SetStatusSink(nullptr);

    // The keys are views into sList, so the map is built after the validation has changed the
    // strings, and sList must stay untouched while it lives.
    std::unordered_map<std::wstring_view, size_t, TNameHash, TNameEqual> first;
    first.reserve(sList.size());
    size_t others = 0;
    for (size_t k = 0; k < sList.size(); ++k) {
        // Without "=" find gives npos, and the minimum makes the whole entry the name.
        const std::wstring_view view(sList[k].data(),
                                     std::min(sList[k].find(L'='), sList[k].size()));
        // Read entries go in too, so that an unread repeat finds the line that was used.
        auto [it, isFirst] = first.emplace(view, k);
        if (sList[k].size() == sizes[k]) continue;  // read by a look-up
        const std::wstring shown(view);
        const std::wstring name = AsciiUpper(shown);
        if (!isFirst) {
            if (r.CountedOnly(TSeverity::Warning, "duplicate-key")) continue;
            const std::wstring& kept = sList[it->second];
            r.Add(TSeverity::Warning, lines[k], "duplicate-key",
                  shown + L" is given again here; the option reads only line " +
                      std::to_wstring(lines[it->second]) + L" (" +
                      Quote(kept.substr(kept.find(L'=') + 1)) + L"): delete one of the two");
            continue;
        }
        // The look-up is exact on the upper-cased name, so elsewhere must hold upper-case names.
        // These are only counted, for the caller.
        if (elsewhere.count(name)) {
            ++others;
            continue;
        }
        // With "Gain" known, an unread "Loop:Gain" has the tail "GAIN" and is reported as
        // misplaced under [Loop].
        const size_t colon = name.rfind(L':');
        if (colon != std::wstring::npos) {
            const std::wstring tail = name.substr(colon + 1);
            const auto hit = std::find_if(known.begin(), known.end(), [&](const std::wstring& c) {
                return AsciiUpper(c) == tail;
            });
            if (hit != known.end()) {
                if (r.CountedOnly(TSeverity::Warning, "key-in-section")) continue;
                r.Add(TSeverity::Warning, lines[k], "key-in-section",
                      *hit + L" stands under the section [" + shown.substr(0, colon) +
                          L"], where the option does not look for it (it reads " + Quote(shown) +
                          L"): move the line above the first section header");
                continue;
            }
        }
        if (r.CountedOnly(TSeverity::Warning, "unknown-key")) continue;
        std::wstring hint;
        // Only distances up to 3 give a hint; on a tie the earlier known name stays.
        size_t best = 4;
        for (const auto& candidate : known) {
            const size_t d = EditDistance(name, AsciiUpper(candidate));
            if (d < best) {
                best = d;
                hint = L" (did you mean " + candidate + L"?)";
            }
        }
        r.Add(TSeverity::Warning, lines[k], "unknown-key",
              L"no look-up reads " + Quote(shown) + hint +
                  L": check the key's spelling and its section against the key list, or delete "
                  L"the line");
    }
    return others;
}
