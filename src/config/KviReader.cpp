// The key-value reader: decoding, the grammar, the entry list and the look-ups.
#include "config/KviReader.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "config/KviNumberSyntax.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
#include "platform/Platform.h"

namespace {

// Add ends each entry with this character (DEL), MarkRead cuts it off at the first look-up, and
// KviCalFileValidate reports the entries that still hold it.
constexpr wchar_t UNREAD_MARKER = 127;
// Counted in characters from just after the "=", before the value is trimmed, so blanks in front
// of the value use up part of it.
constexpr size_t MAX_VALUE_LENGTH = 9999;

// The cast matters where wchar_t is signed: a negative value would otherwise pass as a blank.
// Control characters and the space go, a no-break space (160) stays.
bool IsTrimmed(wchar_t c) {
    return static_cast<uint32_t>(c) <= 32;
}

std::wstring_view Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsTrimmed(s[b]))
        ++b;
    while (e > b && IsTrimmed(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// `s` must be at least as long as `prefix`, because only the prefix's length bounds the loop; the
// callers check this first.
bool SameTextPrefix(std::wstring_view s, std::wstring_view prefix) {
    for (size_t k = 0; k < prefix.size(); ++k)
        if (AsciiUpper(s[k]) != AsciiUpper(prefix[k])) return false;
    return true;
}

void DecodeUtf16(const uint8_t* p, size_t n, bool bigEndian, std::wstring& out) {
    auto unit = [&](size_t k) -> char16_t {
        return bigEndian ? static_cast<char16_t>(p[k] << 8 | p[k + 1])
                         : static_cast<char16_t>(p[k + 1] << 8 | p[k]);
    };
    for (size_t k = 0; k + 1 < n; k += 2) {
        char16_t u = unit(k);
        // With a 16-bit wchar_t the units are copied as they are and a pair stays a pair. With a
        // wider one a pair becomes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. Half a pair on its own is copied unchanged.
        if constexpr (sizeof(wchar_t) != 2) {
            if (u >= 0xD800 && u < 0xDC00 && k + 3 < n) {
                char16_t v = unit(k + 2);
                if (v >= 0xDC00 && v < 0xE000) {
                    out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    k += 2;
                    continue;
                }
            }
        }
        out += static_cast<wchar_t>(u);
    }
    // An odd byte can only be left at the end of the file, since earlier pieces end on a whole
    // unit. It becomes the replacement character instead of vanishing.
    if (n % 2) out += static_cast<wchar_t>(0xFFFD);
}

enum class TEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The file's text is decoded and parsed a piece at a time, so a large file never exists twice
// in memory. A piece ends just after a line feed, which no encoding here can split: no line
// and no CR LF pair straddles two pieces.
class TTextPieces {
  public:
    // Keeps a pointer into `bytes`, which must outlive this object unchanged. The byte order mark
    // picks the encoding and is stepped over, so it never becomes part of the first line; without
    // a mark the text is taken as ANSI.
    explicit TTextPieces(const std::vector<uint8_t>& bytes) : p_(bytes.data()), n_(bytes.size()) {
        if (n_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
            enc_ = TEncoding::Utf8;
            pos_ = 3;
        } else if (n_ >= 2 && p_[0] == 0xFF && p_[1] == 0xFE) {
            enc_ = TEncoding::Utf16Le;
            pos_ = 2;
        } else if (n_ >= 2 && p_[0] == 0xFE && p_[1] == 0xFF) {
            enc_ = TEncoding::Utf16Be;
            pos_ = 2;
        }
    }

    // Replaces the text of `piece`, so views into the previous piece end here; whatever the parser
    // keeps beyond a piece it has to copy.
    bool Next(std::wstring& piece) {
        if (pos_ >= n_) return false;
        size_t end = PieceEnd();
        piece.clear();
        switch (enc_) {
            case TEncoding::Ansi:
                piece = plat::AnsiToWide(std::string(p_ + pos_, p_ + end));
                break;
            case TEncoding::Utf8:
                AppendFromUtf8(p_ + pos_, end - pos_, piece);
                break;
            case TEncoding::Utf16Le:
            case TEncoding::Utf16Be:
                DecodeUtf16(p_ + pos_, end - pos_, enc_ == TEncoding::Utf16Be, piece);
                break;
        }
        pos_ = end;
        return true;
    }

  private:
    static constexpr size_t PIECE_SIZE = 1 << 16;

    // Takes PIECE_SIZE bytes, or what is left, then moves on to the first line feed that ends
    // there or later. With 100000 bytes and a line ending at 70000, the pieces are 70000 and 30000
    // bytes. Without a further line feed the rest of the file is one piece.
    size_t PieceEnd() const {
        const bool wide = enc_ == TEncoding::Utf16Le || enc_ == TEncoding::Utf16Be;
        const size_t step = wide ? 2 : 1;
        size_t k = pos_ + std::min(PIECE_SIZE, n_ - pos_);
        if (wide) k -= (k - pos_) % 2;
        for (; k + step <= n_; k += step) {
            // UTF-16 needs both bytes tested: U+010A also holds a byte 0x0A, but is no line feed.
            bool lineFeed = !wide                        ? p_[k - step] == 0x0A
                            : enc_ == TEncoding::Utf16Le ? p_[k - 2] == 0x0A && p_[k - 1] == 0
                                                         : p_[k - 2] == 0 && p_[k - 1] == 0x0A;
            if (lineFeed) return k;
        }
        return n_;
    }

    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    TEncoding enc_ = TEncoding::Ansi;
};

}  // namespace

// ---- The entry list -------------------------------------------------------------------------

void TKviEntries::Add(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    // Must match the characters written below exactly. Section "Main", key "Gain" and value "2"
    // take 5 + 4 + 1 + 1 + 1 = 12: "Main:Gain=2" and the marker.
    const size_t length =
        (section.empty() ? 0 : section.size() + 1) + key.size() + 1 + value.size() + 1;
    // An entry never spans two blocks; the unused tail of the old block is given up, and an entry
    // longer than BLOCK_CHARS gets a block of its own size. Growing blocks_ moves only the
    // pointers, so the slots made earlier still point at their text.
    if (blockSize_ - blockUsed_ < length) {
        blockSize_ = std::max(BLOCK_CHARS, length);
        blocks_.push_back(std::make_unique_for_overwrite<wchar_t[]>(blockSize_));
        blockUsed_ = 0;
    }
    wchar_t* const begin = blocks_.back().get() + blockUsed_;
    wchar_t* out = begin;
    if (!section.empty()) {
        out = std::copy(section.begin(), section.end(), out);
        *out++ = L':';
    }
    out = std::copy(key.begin(), key.end(), out);
    *out++ = L'=';
    out = std::copy(value.begin(), value.end(), out);
    *out++ = UNREAD_MARKER;
    blockUsed_ += length;
    slots_.push_back({begin, length});
}

void TKviEntries::Reserve(size_t entries) {
    slots_.reserve(entries);
}

// Ends every view handed out from this list. The two counts must go to zero with the blocks, so
// that the next Add allocates one before it uses blocks_.back().
void TKviEntries::clear() {
    slots_.clear();
    blocks_.clear();
    blockUsed_ = blockSize_ = 0;
}

// Unread entries keep their marker in the copies, so the look-ups work on the strings in the same
// way.
std::vector<std::wstring> TKviEntries::Strings() const {
    std::vector<std::wstring> list;
    list.reserve(size());
    for (size_t k = 0; k < size(); ++k)
        list.emplace_back((*this)[k]);
    return list;
}

// ---- The grammar ----------------------------------------------------------------------------

// The one parser of the grammar; the trace, when asked for, only watches it.
int32_t KviParseEntries(const std::vector<uint8_t>& bytes, TKviEntries& entries,
                        TKviLoadTrace* trace) {
    entries.clear();
    int32_t result = 0;
    // Room for the entries' views up front spares a large list its regrowth, each step of which
    // copies all that went before into memory the system has to supply afresh. An entry needs a
    // line with an "=" (a file with bare CR line ends just grows the list as it goes).
    size_t entryLines = 0;
    // Counts over the raw bytes, whatever the encoding. A comment line with "=" counts too; a
    // wrong count changes only the memory reserved, not the result.
    for (const uint8_t *p = bytes.data(), *end = p + bytes.size(); p < end;) {
        const auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p));
        const uint8_t* next = lf ? lf + 1 : end;
        if (std::memchr(p, '=', next - p)) ++entryLines;
        p = next;
    }
    entries.Reserve(entryLines);

    // The section name and the line number live outside the loop over the pieces, because a
    // section goes on into the next piece.
    std::wstring KeyName;
    TTextPieces pieces(bytes);
    std::wstring text;
    size_t lineNo = 0;
    while (pieces.Next(text)) {
        const size_t n = text.size();
        size_t pos = 0;
        while (pos < n) {
            // Counted before any line is skipped, so blank lines, comments and headers have
            // numbers too.
            ++lineNo;
            // A line ends at the first CR or LF; both searches are the library's fast ones.
            const wchar_t* lf = std::wmemchr(text.data() + pos, L'\n', n - pos);
            size_t end = lf ? static_cast<size_t>(lf - text.data()) : n;
            if (const wchar_t* cr = std::wmemchr(text.data() + pos, L'\r', end - pos))
                end = static_cast<size_t>(cr - text.data());
            std::wstring_view line(text.data() + pos, end - pos);
            // Steps over CR LF as one line end: in "A=1\r\nB=2" `end` is 3 and `pos` becomes 5. A
            // last line without a line end leaves `pos` at n + 1, which ends the loop.
            pos = end + ((end + 1 < n && text[end] == L'\r' && text[end + 1] == L'\n') ? 2 : 1);

            // The comment goes before anything else is looked at, so neither a name nor a value
            // can hold a ";".
            line = Trim(line.substr(0, line.find(L';')));
            if (line.empty()) continue;

            // A header is recognised before "=" is looked at, so "A = B[1]" names a section.
            size_t b = line.find(L'['), c = line.find(L']');
            // Positions count from 1, with 0 for "not found", and are signed because the
            // difference can be negative. "[Main]" gives 1 and 6, so the name is the 4 characters
            // from index 1; "[]" gives a difference of 1 and is no header.
            int64_t bp = b == std::wstring_view::npos ? 0 : static_cast<int64_t>(b) + 1;
            int64_t cp = c == std::wstring_view::npos ? 0 : static_cast<int64_t>(c) + 1;
            if (cp - bp >= 2) {
                // The name is copied, as the piece is soon replaced, and blanks inside the
                // brackets stay part of it.
                KeyName.assign(line.substr(bp, cp - bp - 1));
                continue;
            }

            size_t eq = line.find(L'=');
            if (eq == std::wstring_view::npos) {
                // One dropped line sets the result for the whole load, but parsing goes on.
                // DroppedCount keeps counting once KeepDropped lines are stored.
                result = 3;
                if (trace) {
                    if (trace->Dropped.size() < trace->KeepDropped)
                        trace->Dropped.push_back({lineNo, std::wstring(line)});
                    ++trace->DroppedCount;
                }
                continue;
            }
            std::wstring_view key = Trim(line.substr(0, eq));
            // The split is at the first "=", so later ones belong to the value. When nothing
            // follows the "=", the value is empty and the entry is still added.
            std::wstring_view value = Trim(line.substr(eq + 1, MAX_VALUE_LENGTH));
            if (trace) {
                // Must come before Add: entries.size() is then the index this entry is about to
                // get.
                if (line.size() - eq - 1 > MAX_VALUE_LENGTH)
                    trace->CutEntries.push_back(entries.size());
                trace->EntryLines.push_back(lineNo);
            }
            entries.Add(KeyName, key, value);
        }
    }
    if (trace) trace->LineCount = lineNo;
    return result;
}

// The list is emptied first, so it holds no old entries when the name is empty, the file is
// missing or the read throws.
int32_t KviLoadEntries(const std::wstring& sFile, TKviEntries& entries, TKviLoadTrace* trace) {
    entries.clear();
    if (sFile.empty()) return 0;
    if (!plat::FileExists(sFile)) return 2;
    return KviParseEntries(plat::ReadWholeFile(sFile), entries, trace);
}

// ---- Look-ups -------------------------------------------------------------------------------

// Both kinds of list seen the same way: an entry as text, and shortened in place.
namespace {

std::wstring_view EntryAt(const std::vector<std::wstring>& list, size_t k) {
    return list[k];
}
void CutEntry(std::vector<std::wstring>& list, size_t k, size_t length) {
    list[k].resize(length);
}
std::wstring_view EntryAt(const TKviEntries& list, size_t k) {
    return list[k];
}
void CutEntry(TKviEntries& list, size_t k, size_t length) {
    list.Cut(k, length);
}

// Index of the first entry named `item`, or -1; nothing is marked.
template <class TList>
int32_t FirstNamed(const TList& list, std::wstring_view item) {
    // A name is the text before an entry's first "=", so it never holds one.
    if (item.find(L'=') != std::wstring_view::npos) return -1;
    // Testing for "=" right after the name is cheap and makes the whole name match: "Gain" finds
    // "gain=2" but not "Gain2=5". The size test keeps both comparisons inside the entry. Of
    // duplicates the first wins.
    const size_t len = item.size();
    for (size_t k = 0; k < list.size(); ++k) {
        const std::wstring_view e = EntryAt(list, k);
        if (e.size() > len && e[len] == L'=' && SameTextPrefix(e, item))
            return static_cast<int32_t>(k);
    }
    return -1;
}

// The marker and everything after the first DEL go: a DEL the file itself held cuts the entry
// there, as it always has.
template <class TList>
void MarkRead(TList& list, size_t idx) {
    // An entry already read has no marker left, so marking it again changes nothing.
    const size_t mark = EntryAt(list, idx).find(UNREAD_MARKER);
    if (mark != std::wstring_view::npos) CutEntry(list, idx, mark);
}

template <class TList>
bool FindValue(TList& list, const std::wstring& item, std::wstring_view& value) {
    return !list.empty() && KviTakeValue(list, FirstNamed(list, item), item.size(), value);
}

}  // namespace

template <class TList>
std::vector<int32_t> KviFirstNamedAll(const TList& list, const std::vector<std::wstring>& items) {
    // `lengths` has one bit per name length sought: "P" and "Gain" set bits 1 and 4. An entry
    // whose "=" is at 5 is then passed over without comparing any text. `open` counts the names
    // still to be found.
    std::vector<int32_t> first(items.size(), -1);
    uint64_t lengths = 0;
    size_t open = 0;
    for (size_t j = 0; j < items.size(); ++j) {
        if (items[j].find(L'=') != std::wstring::npos) continue;
        // A 64-bit mask has no bit for such a length, so these names are searched for one by one.
        if (items[j].size() >= 64) {
            first[j] = FirstNamed(list, items[j]);
            continue;
        }
        lengths |= uint64_t{1} << items[j].size();
        ++open;
    }
    for (size_t k = 0; k < list.size() && open > 0; ++k) {
        const std::wstring_view e = EntryAt(list, k);
        size_t eq = e.find(L'=');
        // An entry without "=" gives npos, which the first test also catches, and the shift stays
        // below 64.
        if (eq >= 64 || !(lengths >> eq & 1)) continue;
        // The loop does not stop at a match, as the same name may be asked for more than once; a
        // name already found keeps its first index.
        for (size_t j = 0; j < items.size(); ++j) {
            if (first[j] >= 0 || items[j].size() != eq || !SameTextPrefix(e, items[j])) continue;
            first[j] = static_cast<int32_t>(k);
            --open;
        }
    }
    return first;
}

template <class TList>
bool KviTakeValue(TList& list, int32_t idx, size_t nameLength, std::wstring_view& value) {
    if (idx < 0) return false;
    // Marking comes before the entry is viewed, so the marker is not part of the value. "Gain=2"
    // is then 6 long and the value starts at 5; "Gain=" is 5 long and gives false, though it now
    // counts as read.
    MarkRead(list, static_cast<size_t>(idx));
    const std::wstring_view entry = EntryAt(list, static_cast<size_t>(idx));
    const size_t start = nameLength + 1;
    if (start >= entry.size()) return false;
    value = entry.substr(start);
    return true;
}

template <class TList>
int32_t KviCalibrateIndex(TList& list, const std::wstring& item) {
    const int32_t idx = FirstNamed(list, item);
    if (idx >= 0) MarkRead(list, static_cast<size_t>(idx));
    return idx;
}

template <class TList>
void KviCalibrateGet(TList& list, const std::wstring& item, int32_t& num) {
    std::wstring_view value;
    // Converted into a local first, so `num` keeps what the caller put there when the name is
    // missing or the value does not convert. The entry counts as read even if the conversion
    // fails.
    int32_t v = 0;
    if (FindValue(list, item, value) && KviParseInt(value, v)) num = v;
}

template <class TList>
void KviCalibrateGet(TList& list, const std::wstring& item, double& num) {
    std::wstring_view value;
    double v = 0;
    if (FindValue(list, item, value) && KviParseReal(value, L'.', v)) num = v;
}

template <class TList>
void KviCalibrateGet(TList& list, const std::wstring& item, std::wstring& data) {
    std::wstring_view value;
    // An empty value counts as not found, so `data` is left as it was.
    if (FindValue(list, item, value)) data.assign(value);
}

// Meant to run after all look-ups: what still has its marker was asked for by none of them. A
// duplicate shows up here because the look-ups stop at the first entry of a name.
template <class TList>
int32_t KviCalFileValidate(const std::wstring& sFile, TList& list) {
    const std::wstring name = FileNameOf(sFile);
    for (size_t k = 0; k < list.size(); ++k) {
        const std::wstring_view e = EntryAt(list, k);
        const size_t mark = e.find(UNREAD_MARKER);
        if (mark == std::wstring_view::npos) continue;
        const std::wstring text(e.substr(0, mark));
        // Cutting the marker means a second run does not report the same entry again.
        CutEntry(list, k, mark);
        AppendStatus(name + L" Misspelled or duplicate key in line: " + text);
    }
    return 0;
}

// The template bodies are in this file only, so other files can link just the list types
// instantiated here. A further list type needs its own EntryAt and CutEntry as well as a line
// below.
#define KVI_LOOK_UPS(TList)                                                           \
    template std::vector<int32_t> KviFirstNamedAll(const TList&,                      \
                                                   const std::vector<std::wstring>&); \
    template bool KviTakeValue(TList&, int32_t, size_t, std::wstring_view&);          \
    template int32_t KviCalibrateIndex(TList&, const std::wstring&);                  \
    template void KviCalibrateGet(TList&, const std::wstring&, int32_t&);             \
    template void KviCalibrateGet(TList&, const std::wstring&, double&);              \
    template void KviCalibrateGet(TList&, const std::wstring&, std::wstring&);        \
    template int32_t KviCalFileValidate(const std::wstring&, TList&);

KVI_LOOK_UPS(TKviEntries)
KVI_LOOK_UPS(std::vector<std::wstring>)
