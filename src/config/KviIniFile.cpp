#include "config/KviIniFile.h"

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <string_view>
#include <system_error>

#include "core/KviErrors.h"
#include "core/KviGlobals.h"
#include "core/KviStatus.h"

// ---- Calibration records --------------------------------------------------------------------

namespace {

struct TPidField {
    double TPidParams::*field;
    const wchar_t* name;
    double def;
};

constexpr TPidField PID_FIELDS[TPidParams::PARAM_COUNT] = {
    {&TPidParams::NearKp, L"NearKp", 2.5},   {&TPidParams::NearTi, L"NearTi", 100},
    {&TPidParams::NearTd, L"NearTd", 200},   {&TPidParams::MaxOut, L"MaxOut", 40},
    {&TPidParams::MinOut, L"MinOut", -20},   {&TPidParams::MinRate, L"MinRate", 1},
    {&TPidParams::RampKp, L"RampKp", 150.1}, {&TPidParams::RampTi, L"RampTi", 45.1},
    {&TPidParams::RampTd, L"RampTd", 0.1},   {&TPidParams::MaxIE, L"MaxIE", 500},
    {&TPidParams::BrkTime, L"BrkTime", 10},  {&TPidParams::BrkRate, L"BrkRate", 1},
    {&TPidParams::RampAcc, L"RampAcc", 30},  {&TPidParams::TempBW, L"TempBW", 4},
    {&TPidParams::MinTempE, L"MinTempE", 5}, {&TPidParams::InitIE, L"InitIE", 1},
};

}  // namespace

double& TPidParams::Param(int i) {
    return this->*PID_FIELDS[i].field;
}
double TPidParams::Param(int i) const {
    return this->*PID_FIELDS[i].field;
}
const wchar_t* TPidParams::ParamName(int i) {
    return PID_FIELDS[i].name;
}
double TPidParams::ParamDefault(int i) {
    return PID_FIELDS[i].def;
}

// ---- Text helpers ---------------------------------------------------------------------------

namespace {

constexpr wchar_t UNREAD_MARKER = 127;
constexpr size_t MAX_VALUE_LENGTH = 9999;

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

bool SameTextPrefix(const std::wstring& s, const std::wstring& prefix) {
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
    if (n % 2) out += static_cast<wchar_t>(0xFFFD);
}

enum class TEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The file's text is decoded and parsed a piece at a time, so a large file never exists twice
// in memory. A piece ends just after a line feed, which no encoding here can split: no line
// and no CR LF pair straddles two pieces.
class TTextPieces {
  public:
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

    size_t PieceEnd() const {
        const bool wide = enc_ == TEncoding::Utf16Le || enc_ == TEncoding::Utf16Be;
        const size_t step = wide ? 2 : 1;
        size_t k = pos_ + std::min(PIECE_SIZE, n_ - pos_);
        if (wide) k -= (k - pos_) % 2;
        for (; k + step <= n_; k += step) {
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

int DigitValue(wchar_t c, int base) {
    int d = c >= L'0' && c <= L'9'   ? c - L'0'
            : c >= L'a' && c <= L'f' ? c - L'a' + 10
            : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                     : 99;
    return d < base ? d : -1;
}

bool ParseInt(std::wstring_view s, int32_t& value) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) neg = s[i++] == L'-';
    int base = 10;
    if (i < s.size() && (s[i] == L'$' || s[i] == L'x' || s[i] == L'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == L'0' && (s[i + 1] == L'x' || s[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size()) return false;
    // Hexadecimal spans the full 32 bits (as a bit pattern); decimal only the signed range.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : neg ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = DigitValue(s[i], base);
        if (d < 0) return false;
        v = v * base + d;
        if (v > limit) return false;
    }
    uint32_t bits = static_cast<uint32_t>(v);
    if (neg) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Sign, digits with `sep` as the decimal point, optional exponent; the whole text. Overflow
// fails; a value too small for a double becomes zero.
bool ParseReal(std::wstring_view s, wchar_t sep, double& value) {
    std::string buf;
    buf.reserve(s.size() + 1);
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
        neg = s[i] == L'-';
        if (neg) buf += '-';
        ++i;
    }
    // Decimal exponent of the first significant digit, to tell overflow from underflow.
    int64_t magnitude = 0;
    bool significant = false;
    size_t digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
        buf += static_cast<char>(s[i]);
        if (s[i] != L'0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < s.size() && s[i] == sep) {
        buf += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
            buf += static_cast<char>(s[i]);
            if (s[i] != L'0') significant = true;
            if (!significant) --magnitude;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
        buf += 'e';
        ++i;
        bool expNeg = false;
        if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) {
            expNeg = s[i] == L'-';
            buf += static_cast<char>(s[i]);
            ++i;
        }
        size_t start = i;
        int64_t e = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            buf += static_cast<char>(s[i]);
            if (e < 1000000000) e = e * 10 + (s[i] - L'0');
        }
        if (i == start) return false;
        magnitude += expNeg ? -e : e;
    }
    if (i != s.size()) return false;
    double v = 0;
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return false;
        v = neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != buf.data() + buf.size()) {
        return false;
    }
    value = v;
    return true;
}

std::wstring FileNameOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"/\\:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Index of the first entry named `item`, or -1; nothing is marked.
int32_t FirstNamed(const std::vector<std::wstring>& sList, const std::wstring& item) {
    // A name is the text before an entry's first "=", so it never holds one.
    if (item.find(L'=') != std::wstring::npos) return -1;
    const size_t len = item.size();
    for (size_t k = 0; k < sList.size(); ++k) {
        const std::wstring& e = sList[k];
        if (e.size() > len && e[len] == L'=' && SameTextPrefix(e, item))
            return static_cast<int32_t>(k);
    }
    return -1;
}

// FirstNamed for many names in one pass over the list: a big file then costs one walk
// instead of one per name.
std::vector<int32_t> FirstNamedAll(const std::vector<std::wstring>& sList,
                                   const std::vector<std::wstring>& items) {
    std::vector<int32_t> first(items.size(), -1);
    uint64_t lengths = 0;
    size_t open = 0;
    for (size_t j = 0; j < items.size(); ++j) {
        if (items[j].find(L'=') != std::wstring::npos) continue;
        if (items[j].size() >= 64) {
            first[j] = FirstNamed(sList, items[j]);
            continue;
        }
        lengths |= uint64_t{1} << items[j].size();
        ++open;
    }
    for (size_t k = 0; k < sList.size() && open > 0; ++k) {
        const std::wstring& e = sList[k];
        size_t eq = e.find(L'=');
        if (eq >= 64 || !(lengths >> eq & 1)) continue;
        for (size_t j = 0; j < items.size(); ++j) {
            if (first[j] >= 0 || items[j].size() != eq || !SameTextPrefix(e, items[j])) continue;
            first[j] = static_cast<int32_t>(k);
            --open;
        }
    }
    return first;
}

void MarkRead(std::vector<std::wstring>& sList, int32_t idx) {
    std::wstring& e = sList[idx];
    size_t mark = e.find(UNREAD_MARKER);
    if (mark != std::wstring::npos) e.resize(mark);
}

// Marks the entry at idx read and gives its value: false when there is no entry or the value
// is empty.
bool TakeValue(std::vector<std::wstring>& sList, int32_t idx, const std::wstring& item,
               std::wstring_view& value) {
    if (idx < 0) return false;
    MarkRead(sList, idx);
    std::wstring_view entry = sList[idx];
    size_t start = item.size() + 1;
    if (start >= entry.size()) return false;
    value = entry.substr(start);
    return true;
}

bool FindValue(std::vector<std::wstring>& sList, const std::wstring& item,
               std::wstring_view& value) {
    return !sList.empty() && TakeValue(sList, FirstNamed(sList, item), item, value);
}

}  // namespace

bool KviStrToInt(const std::wstring& s, int32_t& value) {
    return ParseInt(s, value);
}

bool KviStrToFloat(const std::wstring& s, double& value) {
    return ParseReal(s, L'.', value);
}

void dVal(const std::wstring& s, double& x, int32_t& i) {
    i = 0;
    x = 0;
    if (s.empty()) return;
    std::wstring_view v = s;
    while (!v.empty() && (v.front() == L' ' || v.front() == L'\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == L' ' || v.back() == L'\t'))
        v.remove_suffix(1);
    double d = 0;
    if (!ParseReal(v, plat::DecimalSeparator(), d)) {
        i = 1;
        return;
    }
    x = d;
}

// ---- Loading and look-ups -------------------------------------------------------------------

namespace {

// The one parser of the grammar; the trace, when asked for, only watches it.
int32_t ParseEntries(const std::vector<uint8_t>& bytes, std::vector<std::wstring>& sList,
                     TKviLoadTrace* trace) {
    int32_t result = 0;
    // Room for the entries up front spares a large list its repeated regrowth. Each entry has
    // an "=" and a line of its own, so this is at most one slot per entry for files with line
    // feeds (a file with bare CR line ends just grows the list as it goes).
    const auto equals = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '='));
    const auto feeds = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    sList.reserve(std::min(equals, feeds + 1));

    std::wstring KeyName;
    TTextPieces pieces(bytes);
    std::wstring text;
    size_t lineNo = 0;
    while (pieces.Next(text)) {
        const size_t n = text.size();
        size_t pos = 0;
        while (pos < n) {
            ++lineNo;
            // A line ends at the first CR or LF; both searches are the library's fast ones.
            const wchar_t* lf = std::wmemchr(text.data() + pos, L'\n', n - pos);
            size_t end = lf ? static_cast<size_t>(lf - text.data()) : n;
            if (const wchar_t* cr = std::wmemchr(text.data() + pos, L'\r', end - pos))
                end = static_cast<size_t>(cr - text.data());
            std::wstring_view line(text.data() + pos, end - pos);
            pos = end + ((end + 1 < n && text[end] == L'\r' && text[end + 1] == L'\n') ? 2 : 1);

            line = Trim(line.substr(0, line.find(L';')));
            if (line.empty()) continue;

            // A header is recognised before "=" is looked at, so "A = B[1]" names a section.
            size_t b = line.find(L'['), c = line.find(L']');
            int64_t bp = b == std::wstring_view::npos ? 0 : static_cast<int64_t>(b) + 1;
            int64_t cp = c == std::wstring_view::npos ? 0 : static_cast<int64_t>(c) + 1;
            if (cp - bp >= 2) {
                KeyName.assign(line.substr(bp, cp - bp - 1));
                continue;
            }

            size_t eq = line.find(L'=');
            if (eq == std::wstring_view::npos) {
                result = 3;
                if (trace) {
                    if (trace->Dropped.size() < trace->KeepDropped)
                        trace->Dropped.push_back({lineNo, std::wstring(line)});
                    ++trace->DroppedCount;
                }
                continue;
            }
            std::wstring_view key = Trim(line.substr(0, eq));
            std::wstring_view value = Trim(line.substr(eq + 1, MAX_VALUE_LENGTH));

            std::wstring entry;
            entry.reserve(KeyName.size() + key.size() + value.size() + 3);
            if (!KeyName.empty()) {
                entry += KeyName;
                entry += L':';
            }
            entry += key;
            entry += L'=';
            entry += value;
            entry += UNREAD_MARKER;
            if (trace) {
                if (line.size() - eq - 1 > MAX_VALUE_LENGTH)
                    trace->CutEntries.push_back(sList.size());
                trace->EntryLines.push_back(lineNo);
            }
            sList.push_back(std::move(entry));
        }
    }
    if (trace) trace->LineCount = lineNo;
    return result;
}

int32_t LoadEntries(const std::wstring& sFile, std::vector<std::wstring>& sList,
                    TKviLoadTrace* trace) {
    sList.clear();
    if (sFile.empty()) return 0;
    if (!plat::FileExists(sFile)) return 2;
    return ParseEntries(plat::ReadWholeFile(sFile), sList, trace);
}

void ClearTrace(TKviLoadTrace& trace) {
    trace.EntryLines.clear();
    trace.CutEntries.clear();
    trace.Dropped.clear();
    trace.DroppedCount = 0;
    trace.LineCount = 0;
}

}  // namespace

int32_t TKviIniFile::CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList) {
    return LoadEntries(sFile, sList, nullptr);
}

int32_t TKviIniFile::CalLoadFromFile(const std::wstring& sFile, std::vector<std::wstring>& sList,
                                     TKviLoadTrace& trace) {
    ClearTrace(trace);
    return LoadEntries(sFile, sList, &trace);
}

int32_t TKviIniFile::CalLoadFromBytes(const std::vector<uint8_t>& bytes,
                                      std::vector<std::wstring>& sList, TKviLoadTrace& trace) {
    ClearTrace(trace);
    sList.clear();
    return ParseEntries(bytes, sList, &trace);
}

int32_t TKviIniFile::CalibrateIndex(std::vector<std::wstring>& sList, const std::wstring& item) {
    int32_t idx = FirstNamed(sList, item);
    if (idx >= 0) MarkRead(sList, idx);
    return idx;
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               int32_t& num, int32_t def) {
    num = def;
    CalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               double& num, double def) {
    num = def;
    CalibrateGet(sList, item, num);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               std::wstring& data, const std::wstring& def) {
    data = def;
    CalibrateGet(sList, item, data);
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               int32_t& num) {
    std::wstring_view value;
    int32_t v = 0;
    if (FindValue(sList, item, value) && ParseInt(value, v)) num = v;
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               double& num) {
    std::wstring_view value;
    double v = 0;
    if (FindValue(sList, item, value) && ParseReal(value, L'.', v)) num = v;
}

void TKviIniFile::CalibrateGet(std::vector<std::wstring>& sList, const std::wstring& item,
                               std::wstring& data) {
    std::wstring_view value;
    if (FindValue(sList, item, value)) data.assign(value);
}

int32_t TKviIniFile::CalFileValidate(const std::wstring& sFile, std::vector<std::wstring>& sList) {
    const std::wstring name = FileNameOf(sFile);
    const size_t count = sList.size();
    for (size_t k = 0; k < count; ++k) {
        size_t mark = sList[k].find(UNREAD_MARKER);
        if (mark == std::wstring::npos) continue;
        sList[k].resize(mark);
        AppendStatus(name + L" Misspelled or duplicate key in line: " + sList[k]);
    }
    return 0;
}

// ---- Readers over a platform INI file -------------------------------------------------------

namespace {
const std::wstring INI_MISSING = L"ERROR";
}

bool TKviIniFile::IniReadBoolean(const plat::TIniFile& IniFile, const std::wstring& section,
                                 const std::wstring& variable, bool def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    if (s == INI_MISSING) return def;
    return !s.empty() && s[0] == L'1';
}

double TKviIniFile::IniReadDouble(const plat::TIniFile& IniFile, const std::wstring& section,
                                  const std::wstring& variable, double def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    if (s == INI_MISSING) return def;
    double x = 0;
    int32_t err = 0;
    dVal(s, x, err);
    // dVal takes an empty text for zero; as a setting it is simply not a number.
    if (err != 0 || s.empty())
        throw TConvertError("'" + Utf8(s) + "' is not a valid floating point value");
    return x;
}

int32_t TKviIniFile::IniReadInteger(const plat::TIniFile& IniFile, const std::wstring& section,
                                    const std::wstring& variable, int32_t def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    if (s == INI_MISSING) return def;
    int32_t v = 0;
    if (!ParseInt(s, v)) throw TConvertError("'" + Utf8(s) + "' is not a valid integer value");
    return v;
}

std::wstring TKviIniFile::IniReadString(const plat::TIniFile& IniFile, const std::wstring& section,
                                        const std::wstring& variable, const std::wstring& def) {
    std::wstring s = IniFile.ReadString(section, variable, INI_MISSING);
    return s == INI_MISSING ? def : s;
}

// ---- The settings file and the probe configuration file -------------------------------------

int32_t TKviIniFile::LoadIniFile(const std::wstring& sDir) {
    std::vector<std::wstring> sList;
    const std::wstring path = sDir + L"KVI.ini";
    AppendStatus(L"Loading initialization file " + path);
    int32_t result = CalLoadFromFile(path, sList);
    if (result == 0 && sList.empty()) result = 1;
    if (result != 0) AppendStatus(L"Illegal or missing initialization file");

    int32_t simulation = -1;
    CalibrateGet(sList, L"SIMULATION", simulation, -1);
    if (simulation >= 0) SystemSimulation = simulation;
    if (SystemSimulation > 0) AppendStatus(L"SIMULATION MODE");

    CalibrateGet(sList, L"KVI SERIAL", KviConfig, std::wstring());
    CalibrateGet(sList, L"RECORD DAYS", RecordDays, RECORD_DAYS_DEFAULT);
    return result;
}

int32_t TKviIniFile::LoadCfgFile(const std::wstring& sDir, const std::wstring& serial) {
    int32_t result = 0;
    if (serial.empty()) return 0;
    std::vector<std::wstring> sList;

    for (TPidParams* bank : {&KVICalData.FS, &KVICalData.NO}) {
        bank->BankHandle = 0;
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
            bank->Param(k) = 0;
    }

    KVICalData.Serial = serial;
    const std::wstring fileName = serial + L".cfg";
    const std::wstring path = sDir + fileName;
    AppendStatus(L"Loading configuration file " + path);
    // The serial number is typed by the operator: one that could name a file outside the
    // data directory (or a device) is treated as a file that is not there.
    if (IsPlainFileName(fileName))
        result = CalLoadFromFile(path, sList);
    else
        result = 2;
    if (result == 0 && sList.empty()) result = 1;
    if (result != 0) AppendStatus(L"Illegal or missing configuration file");

    const std::wstring sPrefix = KviFamily(ParentProcess).ConfigPrefix;

    // The 32 bank look-ups in order and the two table texts, resolved in one pass over the list.
    const std::pair<TPidParams*, const wchar_t*> banks[] = {{&KVICalData.FS, L"FSETTLE_PID:"},
                                                            {&KVICalData.NO, L"NOOSHOOT_PID:"}};
    std::vector<std::wstring> items;
    for (const auto& [bank, section] : banks)
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k)
            items.push_back(sPrefix + section + TPidParams::ParamName(k));
    const std::pair<std::wstring*, const wchar_t*> tables[] = {
        {&KVICalData.ThermTable, L"THERM:TABLE"}, {&KVICalData.MRThermTable, L"THERM:MR THERM"}};
    for (const auto& [text, name] : tables)
        items.push_back(name);
    const std::vector<int32_t> found = FirstNamedAll(sList, items);
    size_t n = 0;
    for (const auto& [bank, section] : banks) {
        for (int k = 0; k < TPidParams::PARAM_COUNT; ++k, ++n) {
            double& target = bank->Param(k);
            target = TPidParams::ParamDefault(k);
            std::wstring_view value;
            double v = 0;
            if (TakeValue(sList, found[n], items[n], value) && ParseReal(value, L'.', v))
                target = v;
        }
    }

    for (const auto& [text, name] : tables) {
        text->clear();
        std::wstring_view value;
        if (TakeValue(sList, found[n], items[n], value)) text->assign(value);
        ++n;
    }
    return result;
}

// ---- File names typed by the operator -------------------------------------------------------

bool IsPlainFileName(const std::wstring& name) {
    // 255 UTF-16 units is the longest name the file systems take for one path component.
    if (name.empty() || name.size() > 255 || name == L"." || name.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : name) {
        if (static_cast<uint32_t>(c) < 32 || c == 127) return false;
        if (std::wstring_view(L"/\\:<>\"|?*").find(c) != std::wstring_view::npos) return false;
    }
    // Windows opens a device for its reserved names whatever the extension: "NUL.cfg",
    // "com1 .x.cfg".
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (auto& c : base)
        c = AsciiUpper(c);
    static const wchar_t* const DEVICES[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : DEVICES)
        if (base == d) return false;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t last = base[3];
        if (IsDigit(last) || last == 0xB9 || last == 0xB2 || last == 0xB3) return false;
    }
    return true;
}
