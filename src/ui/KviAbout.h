#pragma once
// The about box: product name, version and copyright from the version resource of the option's
// own file, read each time the box is shown, and the version line in the host's log.
#include <memory>
#include <string>

#include "platform/Widgets.h"

// Four values of the "040904E4" string table of `ExeFile`'s version resource. An output is
// changed only when its value is found.
void GetApplicationData(const std::wstring& ExeFile, std::wstring& AppName,
                        std::wstring& AppVersion, std::wstring& AppCopyright,
                        std::wstring& FileVersion);

class TfrmAbout : public plat::TForm {
  public:
    TfrmAbout();

    std::unique_ptr<plat::TPanel> pnl1;
    std::unique_ptr<plat::TIcon> imgProgramIcon;
    std::unique_ptr<plat::TLabel> lblProductName;
    std::unique_ptr<plat::TLabel> lblVersion;
    std::unique_ptr<plat::TLabel> lblCopyright;
    std::unique_ptr<plat::TButton> btnOK;

    void SetupDialogText(const std::wstring& ExeFile);
    void FormShow();
    void btnOKClick();
    void FormClose(plat::TCloseAction& action);
};
