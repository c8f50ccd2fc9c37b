// The about box: its texts from the version resource of the option's own file, the version
// line in the host's log each time it is shown, and OK and close hiding it.
#include <gtest/gtest.h>

#include "core/KviHostLog.h"
#include "platform/headless/HeadlessControl.h"
#include "support/FakeHost.h"
#include "ui/KviAbout.h"

namespace {

// The path under which the fake platform keeps the version values. It is set as the module's own
// path too, so Show() finds them without being given a name.
const std::wstring kModule = L"C:/Program Files/Sceptra/Options/KVInsert.dll";
// The table's key is a language and a code page in hexadecimal: 0409 is US English, 04E4 is code
// page 1252.
const std::wstring kTable = L"\\StringFileInfo\\040904E4\\";

class KviAboutTest : public ::testing::Test {
  protected:
    // Reset comes first because it would undo the settings of the fake platform made here. The log
    // is in place before the box is made.
    void SetUp() override {
        plat::headless::Reset();
        host = LogToFakeHost();
        plat::headless::SetModulePath(kModule);
        about = std::make_unique<TfrmAbout>();
    }
    void TearDown() override {
        // The box goes before the log it writes to. The log is shared by the whole process, so it
        // is taken away again for the next test.
        about.reset();
        SetHostLog(nullptr);
    }
    // The second text of each logged message, oldest first. The version goes through LogError but
    // as an information message, and a call of another type or title fails the test here.
    std::vector<std::wstring> VersionLog() const {
        std::vector<std::wstring> out;
        for (const auto& c : host->CallsTo(L"LogError")) {
            EXPECT_EQ(c.numbers.front(), INFO_MESSAGE);
            EXPECT_EQ(c.texts.at(0), L"Version Info.");
            out.push_back(c.texts.at(1));
        }
        return out;
    }
    std::shared_ptr<TFakeHostState> host;
    std::unique_ptr<TfrmAbout> about;
};

TEST_F(KviAboutTest, ShowReadsTheOptionsOwnVersionResourceEveryTime) {
    plat::headless::SetVersionValues(kModule, {{kTable + L"ProductName", L"Kelvane Insert Option"},
                                               {kTable + L"ProductVersion", L"1.0.0"},
                                               {kTable + L"LegalCopyright", L"(C) Corvane"},
                                               {kTable + L"FileVersion", L"1.0.1.1"}});
    // A file of the same name elsewhere on the search path must not be the one read.
    plat::headless::SetVersionValues(L"KvInsert.dll", {{kTable + L"FileVersion", L"9.9"}});
    // Three showings must give three log lines, so a version logged only the first time would
    // fail.
    for (int i = 0; i < 3; ++i)
        about->Show();
    EXPECT_EQ(about->lblProductName->Text(), L"Kelvane Insert Option");
    EXPECT_EQ(about->lblVersion->Text(), L"Release 1.0.1 Build 1");
    EXPECT_EQ(about->lblCopyright->Text(), L"(C) Corvane");
    EXPECT_EQ(VersionLog(), std::vector<std::wstring>(
                                3, L"Initializing KVI Option Version: Release 1.0.1 Build 1"));
}

TEST_F(KviAboutTest, VersionAndBuildSplitAtTheLastPoint) {
    struct TRow {
        std::wstring fileVersion, label;
    };
    const std::vector<TRow> rows = {{L"2.5", L"Release 2 Build 5"},
                                    {L"1.0.", L"Release 1.0 Build "},
                                    {L"12", L"Release  Build 2"},
                                    {L"3.1.4.159", L"Release 3.1.4 Build 159"},
                                    {L"", L"Release  Build "}};
    for (const auto& r : rows) {
        plat::headless::SetVersionValues(kModule, {{kTable + L"FileVersion", r.fileVersion}});
        about->SetupDialogText(kModule);
        EXPECT_EQ(about->lblVersion->Text(), r.label) << Utf8(r.fileVersion);
        // The log grows through the loop, so only its newest line belongs to this row.
        EXPECT_EQ(VersionLog().back(), L"Initializing KVI Option Version: " + r.label);
    }
}

TEST_F(KviAboutTest, WithoutTheUsEnglishTableTheDefaultsShow) {
    // The values are there, but under another language and code page (0407 is German), and must
    // not be picked up in place of the missing table.
    plat::headless::SetVersionValues(kModule,
                                     {{L"\\StringFileInfo\\040704B0\\ProductName", L"Andere"},
                                      {L"\\StringFileInfo\\040704B0\\FileVersion", L"1.0.1.1"}});
    about->SetupDialogText(kModule);
    EXPECT_EQ(about->lblProductName->Text(), L"Kelvane Insert");
    EXPECT_EQ(about->lblVersion->Text(), L"Release  Build ");
    EXPECT_EQ(about->lblCopyright->Text(), L"(C) 2026 Corvane Cryogenics");
    EXPECT_EQ(VersionLog(),
              std::vector<std::wstring>{L"Initializing KVI Option Version: Release  Build "});

    // No file at all: the outputs keep what the caller gave.
    std::wstring name = L"a", version = L"b", copyright = L"c", file = L"d";
    GetApplicationData(L"C:/nowhere.dll", name, version, copyright, file);
    // Four different letters joined in order show at once an output that was cleared, changed or
    // swapped.
    EXPECT_EQ(name + version + copyright + file, L"abcd");
}

TEST_F(KviAboutTest, LabelsAreFilledWithoutAHost) {
    // The fixture still holds the fake host's state, so its list of calls can be checked after the
    // log is gone.
    SetHostLog(nullptr);
    plat::headless::SetVersionValues(kModule, {{kTable + L"FileVersion", L"1.0.1.1"}});
    about->Show();
    EXPECT_EQ(about->lblVersion->Text(), L"Release 1.0.1 Build 1");
    EXPECT_TRUE(host->CallsTo(L"LogError").empty());
}

TEST_F(KviAboutTest, OkAndCloseOnlyHide) {
    EXPECT_EQ(about->Text(), L"About Kelvane Insert");
    EXPECT_TRUE(about->btnOK->IsDefault());
    EXPECT_FALSE(about->SystemMenu());
    about->Show();
    EXPECT_TRUE(about->Visible());
    about->btnOK->PerformClick();
    EXPECT_FALSE(about->Visible());
    // Showing the box again after OK proves that the same object can be used for the next showing.
    about->Show();
    // Closing the window takes its own way, apart from the button, and must also leave the window
    // undestroyed, since its owner keeps it.
    about->HandleClose();
    EXPECT_FALSE(about->Visible());
    EXPECT_FALSE(about->Destroyed());
}

}  // namespace
