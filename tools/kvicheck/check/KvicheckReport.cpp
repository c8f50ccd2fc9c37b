#include "KvicheckReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/KviReader.h"
#include "core/KviStatus.h"

namespace {
constexpr size_t MAX_VALUE_SHOWN = 60;

// Key names compared and hashed ignoring the case of ASCII letters, as views into the entries:
// a file of millions of keys costs no copy of each.
struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::wstring_view s) const {
        uint64_t h = 1469598103934665603u;
        for (wchar_t c : s)
            h = (h ^ static_cast<uint64_t>(AsciiUpper(c))) * 1099511628211u;
        return static_cast<size_t>(h);
    }
};
struct TNameEqual {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return SameTextAscii(a, b); }
};

// The unread marker that the reader appends to every entry until a look-up reads it.
constexpr wchar_t UNREAD_MARK = 127;

// An entry's name: the text before its first "=", and before any DEL (the option's validation
// cuts an entry there).
std::wstring_view NameOf(std::wstring_view entry) {
    entry = entry.substr(0, std::min(entry.find(UNREAD_MARK), entry.size()));
    return entry.substr(0, std::min(entry.find(L'='), entry.size()));
}
}  // namespace

void TReport::Add(TSeverity sev, size_t line, const std::string& code, std::wstring message,
                  size_t point) {
    if (sev == TSeverity::Error) ++Errors;
    if (sev == TSeverity::Warning) ++Warnings;
    if (Listed[code]++ >= MAX_LISTED) {
        ++Omitted[code];
        return;
    }
    Findings.push_back({sev, line, code, std::move(message), point});
}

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

namespace {

std::wstring_view EntryOf(const std::vector<std::wstring>& list, size_t k) {
    return list[k];
}
std::wstring_view EntryOf(const TKviEntries& list, size_t k) {
    return list[k];
}

// For each entry, the index of the first entry of the same name when it repeats one, else -1.
// Names are sorted by their hash rather than kept in a map: a file of millions of keys then
// costs one array, not a node per key.
template <class TList>
std::vector<int32_t> EarlierOfSameName(const TList& list) {
    const size_t n = list.size();
    std::vector<std::pair<uint64_t, uint32_t>> byName(n);
    for (size_t k = 0; k < n; ++k)
        byName[k] = {TNameHash{}(NameOf(EntryOf(list, k))), static_cast<uint32_t>(k)};
    std::sort(byName.begin(), byName.end());
    std::vector<int32_t> earlier(n, -1);
    std::vector<uint32_t> firsts;  // of the names in one run of equal hashes, earliest first
    for (size_t b = 0, e = 0; b < n; b = e) {
        firsts.clear();
        for (e = b; e < n && byName[e].first == byName[b].first; ++e) {
            const uint32_t k = byName[e].second;
            const std::wstring_view name = NameOf(EntryOf(list, k));
            const auto same = std::find_if(firsts.begin(), firsts.end(), [&](uint32_t f) {
                return TNameEqual{}(name, NameOf(EntryOf(list, f)));
            });
            if (same == firsts.end())
                firsts.push_back(k);
            else
                earlier[k] = static_cast<int32_t>(*same);
        }
    }
    return earlier;
}

}  // namespace

template <class TList>
size_t CheckUnread(TReport& r, TList& sList, const std::vector<size_t>& lines,
                   const std::vector<std::wstring>& known,
                   const std::unordered_set<std::wstring>& elsewhere) {
    std::vector<std::wstring> knownUpper;
    for (const auto& k : known)
        knownUpper.push_back(AsciiUpper(k));
    const std::unordered_set<std::wstring_view, TNameHash, TNameEqual> elsewhereNames(
        elsewhere.begin(), elsewhere.end());
    const std::vector<int32_t> earlier = EarlierOfSameName(sList);

    size_t others = 0;
    for (size_t k = 0; k < sList.size(); ++k) {
        // A look-up strips the unread marker from what it reads, so the entries that still hold
        // one are exactly those the option's validation reports.
        const std::wstring_view entry = EntryOf(sList, k);
        const size_t mark = entry.find(UNREAD_MARK);
        if (mark == std::wstring_view::npos) continue;  // read by a look-up
        const std::wstring_view shown = NameOf(entry);
        if (earlier[k] >= 0) {
            if (r.CountedOnly(TSeverity::Warning, "duplicate-key")) continue;
            const std::wstring_view kept = EntryOf(sList, static_cast<size_t>(earlier[k]));
            const std::wstring_view keptValue = kept.substr(kept.find(L'=') + 1);
            r.Add(TSeverity::Warning, lines[k], "duplicate-key",
                  std::wstring(shown) + L" is given again here; the option reads only line " +
                      std::to_wstring(lines[earlier[k]]) + L" (" +
                      Quote(keptValue.substr(0, keptValue.find(UNREAD_MARK))) +
                      L"): delete one of the two");
            continue;
        }
        if (elsewhereNames.count(shown)) {
            ++others;
            continue;
        }
        const size_t colon = shown.rfind(L':');
        if (colon != std::wstring_view::npos) {
            const std::wstring_view tail = shown.substr(colon + 1);
            const auto hit =
                std::find_if(knownUpper.begin(), knownUpper.end(),
                             [&](const std::wstring& c) { return TNameEqual{}(c, tail); });
            if (hit != knownUpper.end()) {
                if (r.CountedOnly(TSeverity::Warning, "key-in-section")) continue;
                r.Add(TSeverity::Warning, lines[k], "key-in-section",
                      known[hit - knownUpper.begin()] + L" stands under the section [" +
                          std::wstring(shown.substr(0, colon)) +
                          L"], where the option does not look for it (it reads " + Quote(shown) +
                          L"): move the line above the first section header");
                continue;
            }
        }
        if (r.CountedOnly(TSeverity::Warning, "unknown-key")) continue;
        const std::wstring name = AsciiUpper(std::wstring(shown));
        std::wstring hint;
        size_t best = 4;
        for (size_t c = 0; c < known.size(); ++c) {
            const size_t d = EditDistance(name, knownUpper[c]);
            if (d < best) {
                best = d;
                hint = L" (did you mean " + known[c] + L"?)";
            }
        }
        r.Add(TSeverity::Warning, lines[k], "unknown-key",
              L"no look-up reads " + Quote(shown) + hint +
                  L": check the key's spelling and its section against the key list, or delete "
                  L"the line");
    }
    return others;
}

template size_t CheckUnread(TReport&, std::vector<std::wstring>&, const std::vector<size_t>&,
                            const std::vector<std::wstring>&,
                            const std::unordered_set<std::wstring>&);
template size_t CheckUnread(TReport&, TKviEntries&, const std::vector<size_t>&,
                            const std::vector<std::wstring>&,
                            const std::unordered_set<std::wstring>&);
