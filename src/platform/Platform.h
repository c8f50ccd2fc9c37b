#pragma once
// The platform seam. Everything the option needs from the operating system, chosen at link
// time: src/platform/win32 inside the DLL, src/platform/headless in the native tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- Clock and waiting ------------------------------------------------------------------------

// The system's millisecond tick counter; wraps to 0 after 2^32 ms.
uint32_t TickCount();

// Sleeps up to `ms` milliseconds. Sleep(0) gives up the rest of the time slice. The Windows
// backend returns early when a message arrives for this thread, so waits stay responsive.
void Sleep(uint32_t ms);

// Hands every message waiting in this thread's queue to its window, until the queue is empty.
void ProcessMessages();

// ---- Diagnostics ----------------------------------------------------------------------------

void DebugOutput(const std::wstring& text);

// A modal message box with an error icon and a single OK button.
void ErrorBox(const std::wstring& title, const std::wstring& text);

// ---- Process and module ---------------------------------------------------------------------

// Full path of the executable of this process.
std::wstring ExecutablePath();

// Full path of the module (DLL or executable) that holds this code.
std::wstring ModulePath();

// Whole version-information block of a file; empty when it has none.
std::vector<uint8_t> ReadVersionInfo(const std::wstring& file);

// One value of a version-information block, such as L"\\StringFileInfo\\040904E4\\ProductName".
std::optional<std::wstring> QueryVersionValue(const std::vector<uint8_t>& info,
                                              const std::wstring& subBlock);

// ---- Locale ---------------------------------------------------------------------------------

// The user's decimal separator.
wchar_t DecimalSeparator();

// The current local date and time as the user's short date, a blank and the long time; the
// time is left out when it is exactly midnight.
std::wstring LocalDateTimeText();

// ---- Files ----------------------------------------------------------------------------------

bool FileExists(const std::wstring& path);

// What a path names, and a plain file's size.
enum class TPathKind { Missing, File, Directory, Other };
struct TPathInfo {
    TPathKind Kind = TPathKind::Missing;
    uint64_t Size = 0;
};
TPathInfo PathInfo(const std::wstring& path);

// The whole file. Throws TFileError when it exists but cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(const std::wstring& path);

// Text in the system's ANSI code page, and back (characters it lacks become '?').
std::wstring AnsiToWide(const std::string& bytes);
std::string WideToAnsi(const std::wstring& text);

// A file written sequentially. Open creates or truncates; Write and Flush throw TInOutError.
class TOutFile {
  public:
    TOutFile();
    ~TOutFile();
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    bool Open(const std::wstring& path);  // false when the file cannot be created
    bool IsOpen() const;
    void Write(const std::string& bytes);
    void Flush();  // to disk: the data survive the process
    void Close();  // throws TInOutError when the last data cannot be written

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---- Record files -----------------------------------------------------------------------------

// Local civil time with its offset from UTC, to the second.
struct TLocalTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    int OffsetMinutes = 0;  // local time minus UTC
};
TLocalTime LocalTimeNow();

// Appends `bytes` to the file, creating it when missing, and closes it again before returning,
// so no handle is held between writes. False when the file cannot be opened or written; the
// file is then as it was (a full disk's part-write is cut off again, a file it created
// removed), so the same bytes can be appended again later without doubling any.
bool AppendToFile(const std::wstring& path, std::string_view bytes);

// Puts `bytes` in the place of the file `path` whole: written to a temporary file beside it
// (`path` + ".tmp") and then moved over it, so that a reader finds the old file or the new one,
// never a part. False when either step fails; the temporary file is then removed again.
bool WriteFileWhole(const std::wstring& path, std::string_view bytes);

// Names (without the directory) of the plain files in `dir`, which ends with a separator;
// nothing when the directory cannot be listed (it does not exist).
std::optional<std::vector<std::wstring>> FileNamesIn(const std::wstring& dir);

// False when the file could not be removed.
bool RemoveFile(const std::wstring& path);

// A reader of standard INI files (on Windows, GetPrivateProfileStringW).
class TIniFile {
  public:
    explicit TIniFile(std::wstring path) : path_(std::move(path)) {}
    std::wstring ReadString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& def) const;
    const std::wstring& Path() const { return path_; }

  private:
    std::wstring path_;
};

// ---- Automation client ----------------------------------------------------------------------

// One positional argument of a late-bound call.
struct TAutoArg {
    enum class Kind { Int32, Int32Ref, DoubleRef, Text, Currency };
    Kind kind = Kind::Int32;
    int32_t int32 = 0;
    int32_t* int32Ref = nullptr;
    double* doubleRef = nullptr;
    std::wstring text;
    int64_t currency = 0;  // scaled by 10000, as OLE's CY

    static TAutoArg Int(int32_t v) {
        TAutoArg a;
        a.kind = Kind::Int32;
        a.int32 = v;
        return a;
    }
    static TAutoArg IntRef(int32_t* v) {
        TAutoArg a;
        a.kind = Kind::Int32Ref;
        a.int32Ref = v;
        return a;
    }
    static TAutoArg DoubleRef(double* v) {
        TAutoArg a;
        a.kind = Kind::DoubleRef;
        a.doubleRef = v;
        return a;
    }
    static TAutoArg Str(std::wstring v) {
        TAutoArg a;
        a.kind = Kind::Text;
        a.text = std::move(v);
        return a;
    }
    static TAutoArg Cy(int64_t scaled) {
        TAutoArg a;
        a.kind = Kind::Currency;
        a.currency = scaled;
        return a;
    }
};

// What the caller does with a call's result. A result nobody uses is not converted, so an
// answer of any type is fine there.
enum class TAutoResult { Ignored, Integer };

// A late-bound automation object (the host's).
class TAutoObject {
  public:
    virtual ~TAutoObject() = default;
    // Invokes `method` by name as a method call with positional arguments; by-reference
    // arguments are written back. With TAutoResult::Integer, returns the result as a 32-bit
    // integer (0 when empty) and throws TAutomationError when it does not convert; otherwise
    // returns 0. Throws TAutomationError when the object answers with an error.
    virtual int32_t Call(const std::wstring& method, std::vector<TAutoArg>& args,
                         TAutoResult result) = 0;
};

// Looks up the class id of `progId` and creates the object as an in-process or local server,
// asking for IDispatch. Null when the look-up or the creation fails.
std::unique_ptr<TAutoObject> CreateAutoObject(const std::wstring& progId);

}  // namespace plat
