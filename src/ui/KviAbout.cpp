/*
 * Fills the about box from the version resource of the option's own module and repeats the version
 * line in the host's log. The constructor builds the controls with empty labels and hooks up the
 * handlers. Showing the form runs FormShow, which passes the module path to SetupDialogText; there
 * defaults are set, GetApplicationData replaces those it finds, and the labels and the log line
 * are made from the result. OK and closing both hide the form, so one instance can be shown again.
 */
#include "ui/KviAbout.h"

#include "core/KviHostLog.h"
#include "platform/Platform.h"

namespace {
const wchar_t* const kStringTable = L"\\StringFileInfo\\040904E4\\";
constexpr size_t kMaxBuildChars = 9999;
}  // namespace

void GetApplicationData(const std::wstring& ExeFile, std::wstring& AppName,
                        std::wstring& AppVersion, std::wstring& AppCopyright,
                        std::wstring& FileVersion) {
    std::vector<uint8_t> info = plat::ReadVersionInfo(ExeFile);
    if (info.empty()) return;
    auto take = [&](const wchar_t* key, std::wstring& out) {
        if (auto v = plat::QueryVersionValue(info, kStringTable + std::wstring(key))) out = *v;
    };
    take(L"ProductName", AppName);
    take(L"ProductVersion", AppVersion);
    take(L"LegalCopyright", AppCopyright);
    take(L"FileVersion", FileVersion);
}

TfrmAbout::TfrmAbout() : TForm(L"About Kelvane Insert", 290, 174) {
    using namespace plat;
    Name = L"frmAbout";
    SetPosition(299, 178);
    SetSystemMenu(false);
    SetMinimizeBox(false);

    // Built first because the icon and labels take it as their parent; declared first in the
    // class, it is also destroyed after them.
    pnl1 = std::make_unique<TPanel>(this, 11, 9, 269, 125, TBevel::Lowered, TBevel::Raised);
    imgProgramIcon = std::make_unique<TIcon>(pnl1.get(), 12, 10);
    lblProductName = std::make_unique<TLabel>(pnl1.get(), 50, 10, L"");
    lblVersion = std::make_unique<TLabel>(pnl1.get(), 50, 29, L"");
    lblCopyright = std::make_unique<TLabel>(pnl1.get(), 50, 48, L"");
    btnOK = std::make_unique<TButton>(this, 115, 144, 60, 20, L"OK");
    btnOK->Name = L"btnOK";
    btnOK->SetDefault(true);

    btnOK->OnClick = [this] { btnOKClick(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

void TfrmAbout::SetupDialogText(const std::wstring& ExeFile) {
    // Set before the call, since a value the resource lacks keeps what is here.
    std::wstring AppName = L"Kelvane Insert";
    std::wstring AppVersion;
    std::wstring AppCopyright = L"(C) 2026 Corvane Cryogenics";
    std::wstring FileVersion = L"0";
    GetApplicationData(ExeFile, AppName, AppVersion, AppCopyright, FileVersion);

    lblProductName->SetText(AppName);
    // k: 1-based position of the last "."; 1 when there is none, which drops the first
    // character from the build part.
    size_t dot = FileVersion.rfind(L'.');
    size_t k = dot == std::wstring::npos ? 1 : dot + 1;
    std::wstring version = L"Release " + FileVersion.substr(0, k - 1);
    std::wstring build = k < FileVersion.size() ? FileVersion.substr(k, kMaxBuildChars) : L"";
    lblVersion->SetText(version + L" Build " + build);
    lblCopyright->SetText(AppCopyright);
    LogToHost(INFO_MESSAGE, L"Version Info.",
              L"Initializing KVI Option Version: " + version + L" Build " + build);
}

// The option's own file by its full path: a bare file name would be looked up along the
// library search path, which can miss the option or find another file.
void TfrmAbout::FormShow() {
    SetupDialogText(plat::ModulePath());
}

void TfrmAbout::btnOKClick() {
    Hide();
}

void TfrmAbout::FormClose(plat::TCloseAction& action) {
    action = plat::TCloseAction::Hide;
}
