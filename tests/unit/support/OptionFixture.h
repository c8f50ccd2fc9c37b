#pragma once
// The whole option on the headless backend: a fake host, the simulated controller node, data
// directories in a temporary folder, and every process-wide object back at its load-time state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "can/KviComm.h"
#include "config/KviIniFile.h"
#include "core/KviSettings.h"
#include "option/OptionOps.h"
#include "option/SCinterface.h"
#include "platform/headless/HeadlessControl.h"
#include "sim/SimNode.h"
#include "support/FakeHost.h"
#include "support/StateAccess.h"
#include "ui/KVIform.h"
#include "ui/KviAbout.h"

class TOptionFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        plat::headless::Reset();
        sim::Reset();
        // The process in the name too: a script may run one of these tests while ctest runs
        // the same one, and each would remove the other's files.
        root = fs::temp_directory_path() /
               ("kvi-option-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::error_code ec;
        fs::remove_all(root, ec);
        for (const char* d : {"CvOrin", "CvCalvaro", "CvGlacera"})
            fs::create_directories(root / "C" / d / "KVI");
        plat::headless::SetDriveRoot(root.string());
        host = InstallFakeHost();
        Exe(L"calvaro.exe");
        OptionReset();
        sim::ClearTrace();
        host->calls.clear();
        plat::headless::DebugLines().clear();
    }
    void TearDown() override {
        OptionReset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void Exe(const std::wstring& name) {
        plat::headless::SetExecutablePath(L"C:\\Program Files\\Sceptra\\" + name);
    }
    // A file in a data directory, e.g. Put("CvCalvaro", "KVI.ini", "SIMULATION=1\n").
    void Put(const std::string& dir, const std::string& name, const std::string& text) {
        // The folder must be one SetUp made, since a stream creates no directories. Binary mode
        // keeps line ends as given.
        std::ofstream(root / "C" / dir / "KVI" / name, std::ios::binary) << text;
    }
    void PutExample(const std::string& dir, const std::string& name) {
        std::ifstream in(std::string(KVI_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
        std::ofstream(root / "C" / dir / "KVI" / name, std::ios::binary) << in.rdbuf();
    }
    std::string Read(const std::string& dir, const std::string& name) {
        std::ifstream in(root / "C" / dir / "KVI" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::wstring> Memo() const {
        // Without a form there are no lines, so this also works before installation; Continue
        // needs the form.
        return St().frmKVI ? St().frmKVI->szStatus->Lines() : std::vector<std::wstring>{};
    }
    bool MemoHas(const std::wstring& line) const {
        for (const auto& l : Memo())
            if (l == line) return true;
        return false;
    }
    // Number of trace lines that begin with `prefix`.
    int Traced(const std::string& prefix) const {
        int n = 0;
        // Adds 1 where the match is at position 0: "ab" counts "abc" but not "xab".
        for (const auto& l : sim::Trace())
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    void Continue(const std::wstring& serial) {
        St().frmKVI->szSerial->SetText(serial);
        St().frmKVI->btnContinue->PerformClick();
    }
    // Lets the message loop run for `ms` of fake time (timer ticks included).
    void Run(uint32_t ms) {
        // Whole steps of 100 ms, so Run(250) advances 300 and Run(0) nothing. Messages are handled
        // after each step, not once at the end.
        for (uint32_t t = 0; t < ms; t += 100) {
            plat::headless::Advance(100);
            plat::ProcessMessages();
        }
    }

    std::filesystem::path root;
    std::shared_ptr<TFakeHostState> host;
};
