#pragma once
// A Calvaro system on the hardware path against the stand-in, with the transfers of the trace
// in a short form: "W 0x6800/1 03" for a write with its data, "R 0x6025/0" for a read, and
// " = code" after either when the node refused it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "can/KviComm.h"
#include "config/KviCalData.h"
#include "control/Calvaro.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "platform/headless/HeadlessControl.h"
#include "sim/SimNode.h"

class CalvaroTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        sim::Reset();
        SetStatusSink([this](const std::wstring& line) { status.push_back(line); });
        CanComm = std::make_shared<TCanComm>(CALVARO_EXE, 0);
        std::wstring err;
        ASSERT_EQ(CanComm->InitComm(err), 0);
        sim::ClearTrace();
    }
    void TearDown() override {
        SetStatusSink(nullptr);
        CanComm->CloseComm();
    }

    // A one-point table spanning the temperatures the tests use, and the probe switched on.
    void ProbeOn() {
        KviConfig = L"P1";
        ASSERT_EQ(
            CalvaroSetupTherm(
                *CanComm, {L"", L"", L"0", L"0", L"", L"10", L"1.0", L"5000", L"1000"}, KviConfig),
            0);
        sim::ClearTrace();
    }

    static std::vector<std::string> Transfers() {
        static const std::regex write(
            R"(CV_WriteSDO\(board \d+, node \d+, sdo 1, (\S+), len \d+, data ([0-9A-F ]*)\) = (-?\d+))");
        static const std::regex read(
            R"(CV_ReadSDO\(board \d+, node \d+, sdo 1, (\S+)\) = (-?\d+).*)");
        std::vector<std::string> out;
        for (const auto& line : sim::Trace()) {
            std::smatch m;
            if (std::regex_match(line, m, write))
                out.push_back("W " + m[1].str() + " " + m[2].str() +
                              (m[3] == "0" ? "" : " = " + m[3].str()));
            else if (std::regex_match(line, m, read))
                out.push_back("R " + m[1].str() + (m[2] == "0" ? "" : " = " + m[2].str()));
            else
                out.push_back(line);
        }
        return out;
    }

    static std::string Obj(int index, int sub) {
        char b[32];
        std::snprintf(b, sizeof b, "0x%04X/%d", index, sub);
        return b;
    }
    static std::string W(int index, int sub, const std::string& data) {
        return "W " + Obj(index, sub) + " " + data;
    }
    static std::string R(int index, int sub) { return "R " + Obj(index, sub); }
    static std::string B(unsigned v) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", v & 0xFF);
        return b;
    }
    static std::string F(float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        return B(b[0]) + " " + B(b[1]) + " " + B(b[2]) + " " + B(b[3]);
    }

    std::vector<std::wstring> status;
    // The link on the hardware path, the probe data and serial number the routines work on.
    std::shared_ptr<TCanComm> CanComm;
    TKVICalData KVICalData;
    std::wstring KviConfig;
};
