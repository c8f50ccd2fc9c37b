#pragma once
// The emulated host application: its family, main window with menus and log pane, the menu
// items that the option added, and the log. One instance per process.
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host {

struct TFamily {
    std::wstring exeName;  // lower case, cut at ".exe"
    std::wstring progId;   // empty: not a known host
    CLSID clsid{};
};

// The family of this executable, by its file name as the option reads it.
TFamily FamilyOfExecutable();

struct TMenuItem {
    HMENU popup = nullptr;
    std::wstring menuText;  // e.g. "&Help"
    std::wstring caption;   // e.g. "About Kelvane Insert"
};

class THostApp {
  public:
    // Creates the main window (hidden until Show).
    bool Create(const TFamily& family, HINSTANCE instance);
    void Show();
    // Chooses File, Exit, as the operator would.
    void ChooseExit();
    HWND MainWindow() const { return hwnd_; }
    const TFamily& Family() const { return family_; }

    // Appends one line to the log pane, the log file and (when echoing) to stdout.
    void Log(const std::wstring& line);
    const std::vector<std::wstring>& LogLines() const { return log_; }
    // Empties the log and its pane (not the log file), so that long runs do not grow it.
    void ClearLog();
    void SetLogFile(const std::wstring& path);
    void SetEcho(bool echo) { echo_ = echo; }

    // Adds an item under the top menu named before the comma of `text`. Returns the command id,
    // or 0 with `error` set when the text names no menu of ours.
    int32_t AddMenuItem(const std::wstring& text, std::wstring& error);
    // Removes the item with this command id; false when there is none.
    bool DeleteMenuItem(int32_t id);
    // The command id of an option item by its caption; 0 when absent.
    int32_t FindMenuItem(const std::wstring& caption) const;
    // The caption of the item with this id as the menu itself shows it; empty when absent.
    std::wstring MenuCaption(int32_t id) const;

    // Called when the operator chooses one of the option's items.
    std::function<void(int32_t id)> onOptionCommand;
    // Called when the operator asks the host to close (File, Exit, or the close box).
    std::function<void()> onClose;

    double chamberTemp = 300.0;
    bool chamberTempFails = false;

  private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
    HMENU TopMenu(const std::wstring& text) const;

    TFamily family_;
    HWND hwnd_ = nullptr;
    HWND logPane_ = nullptr;
    HMENU bar_ = nullptr;
    std::map<int32_t, TMenuItem> items_;
    int32_t nextId_ = 40001;
    std::vector<std::wstring> log_;
    std::ofstream logFile_;
    bool echo_ = false;
};

// The one host application of this process.
THostApp& App();

// Text conversions for stdout and files.
std::string ToUtf8(const std::wstring& s);
std::wstring FromUtf8(const std::string& s);

}  // namespace host
