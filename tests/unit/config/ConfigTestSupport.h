#pragma once
// A private drive root per test, captured status lines, and the settings and calibration data
// the loaders fill.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "platform/headless/HeadlessControl.h"

namespace kvitest {

class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("kvi-config-" + std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        plat::headless::SetDriveRoot(root_.string());
        lines_.clear();
        SetStatusSink([this](const std::wstring& line) { lines_.push_back(line); });
    }

    void TearDown() override {
        SetStatusSink(nullptr);
        plat::headless::Reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Writes `bytes` to the file that the "C:/..." path `path` names.
    void WriteFile(const std::wstring& path, const std::string& bytes) {
        std::filesystem::path p = plat::headless::MapPath(path);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), bytes.size());
    }

    // Copies a fixture from tests/data/config.
    void CopyFixture(const std::string& fixture, const std::wstring& path) {
        std::ifstream in(std::string(KVI_SOURCE_DIR) + "/tests/data/config/" + fixture,
                         std::ios::binary);
        ASSERT_TRUE(in) << fixture;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WriteFile(path, bytes);
    }

    std::filesystem::path root_;
    std::vector<std::wstring> lines_;
    TKviIniFile ini_;
    TKviSettings settings_;
    TKVICalData cal_;
};

// The entries as the reader stores them before any look-up.
inline std::vector<std::wstring> Unread(std::vector<std::wstring> entries) {
    for (auto& e : entries)
        e += wchar_t(127);
    return entries;
}

}  // namespace kvitest
