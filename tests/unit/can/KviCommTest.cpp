// The CAN link against the stand-in: InitComm's sequence and labels, the board's life, the
// simulation switch, the range of the library's parameters and the buffer's views.
#include <gtest/gtest.h>

#include <cmath>

#include "can/KviComm.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "platform/headless/HeadlessControl.h"
#include "sim/SimNode.h"

namespace {

class KviCommTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::headless::Reset();
        sim::Reset();
    }
    void TearDown() override {
        // link_ is still null in a test that never calls Create, such as the one on the buffer's
        // views.
        if (link_) link_->CloseComm();
    }
    // A link for the family, in the simulation level simulation_.
    TCanComm& Create(int32_t family) {
        // simulation_ is read here, so changing it later does not affect a link already made. The
        // assignment drops the fixture's hold on the previous link, so a reference from an earlier
        // Create must not be used after this.
        link_ = std::make_shared<TCanComm>(family, simulation_);
        return *link_;
    }
    int32_t simulation_ = 0;
    std::shared_ptr<TCanComm> link_;
};

// The constructor alone sets these values. A family it does not know, here 0 and 4, gets node 0
// and an empty name rather than an error.
TEST_F(KviCommTest, CreatePresetsNodeAndNameByFamily) {
    const struct {
        int32_t family;
        int32_t node;
        const wchar_t* name;
    } cases[] = {{ORIN_EXE, 21, L"Corvane Torvex Module"},
                 {CALVARO_EXE, 2, L"Corvane Calvaro"},
                 {GLACERA_EXE, 21, L"Corvane Torvex Module"},
                 {0, 0, L""},
                 {4, 0, L""}};
    for (const auto& c : cases) {
        TCanComm& cc = Create(c.family);
        EXPECT_EQ(cc.CanNode, c.node) << c.family;
        EXPECT_EQ(cc.DeviceName, c.name) << c.family;
        EXPECT_FALSE(cc.CanOK);
        // Both versions hold this placeholder until InitComm has read the real ones, while the
        // serial number starts empty.
        EXPECT_EQ(cc.HardwareVersion, L"Simulating");
        EXPECT_EQ(cc.SoftwareVersion, L"Simulating");
        EXPECT_EQ(cc.SerialNumber, L"");
    }
}

TEST_F(KviCommTest, InitCommReadsIdentityAndStartsOnlyTheModule) {
    const std::vector<std::string> opening = {
        "CV_InitBoard(board -> 1, 0, 0, 0, 0) = 0",
        "CV_InitInterface(board 1, 0, 0) = 0",
    };
    // The order of the calls is part of what is checked. The boot state at 0x2000 is read before
    // the identity objects, and only the module families end with CV_SetOperational. Each length
    // equals the characters in the label, so HW 2.1 has len 6.
    const struct {
        int32_t family;
        std::vector<std::string> rest;
        const wchar_t *name, *hw, *sw;
    } cases[] = {
        {CALVARO_EXE,
         {"CV_AddNode(board 1, node 2, 401, 0, 500, 3) = 0", "CV_SearchNode(board 1, node 2) = 0",
          "CV_ReadSDO(board 1, node 2, sdo 1, 0x2000/0) = 0, len 1, data 00",
          "CV_ReadSDO(board 1, node 2, sdo 1, 0x1008/0) = 0, len 15, data 43 6F 72 76 61 6E 65 "
          "20 43 61 6C 76 61 72 6F",
          "CV_ReadSDO(board 1, node 2, sdo 1, 0x1009/0) = 0, len 6, data 48 57 20 32 2E 31",
          "CV_ReadSDO(board 1, node 2, sdo 1, 0x100A/0) = 0, len 7, data 53 57 20 34 2E 30 37"},
         L"Corvane Calvaro",
         L"HW 2.1",
         L"SW 4.07"},
        {ORIN_EXE,
         {"CV_AddNode(board 1, node 21, 401, 0, 500, 3) = 0", "CV_SearchNode(board 1, node 21) = 0",
          "CV_ReadSDO(board 1, node 21, sdo 1, 0x2000/0) = 0, len 1, data 00",
          "CV_ReadSDO(board 1, node 21, sdo 1, 0x1008/0) = 0, len 21, data 43 6F 72 76 61 6E 65 "
          "20 54 6F 72 76 65 78 20 4D 6F 64 75 6C 65",
          "CV_ReadSDO(board 1, node 21, sdo 1, 0x1009/0) = 0, len 6, data 48 57 20 31 2E 33",
          "CV_ReadSDO(board 1, node 21, sdo 1, 0x100A/0) = 0, len 7, data 53 57 20 32 2E 30 32",
          "CV_SetOperational(board 1, node 21) = 0"},
         L"Corvane Torvex Module",
         L"HW 1.3",
         L"SW 2.02"},
    };
    for (const auto& c : cases) {
        // The whole trace is compared below, so calls left from the previous family would make the
        // comparison fail.
        sim::Reset();
        TCanComm& cc = Create(c.family);
        // The old text shows that a successful InitComm clears err instead of leaving it alone.
        std::wstring err = L"stale";
        EXPECT_EQ(cc.InitComm(err), 0);
        EXPECT_EQ(err, L"");
        EXPECT_TRUE(cc.CanOK);
        EXPECT_EQ(link_->hboard, 1);
        // This is a copy, so the shared opening stays unchanged for the next family.
        auto expected = opening;
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(sim::Trace(), expected) << c.family;
        EXPECT_EQ(cc.DeviceName, c.name);
        EXPECT_EQ(cc.HardwareVersion, c.hw);
        EXPECT_EQ(cc.SoftwareVersion, c.sw);
    }
}

// InitComm stops at the first step that fails, returns 1 and puts that step's label in err. The
// number of calls therefore tells how far it came and which fields it had already replaced. Three
// different faults share the label BootState: a failed read, a state other than 0, and an answer
// of no bytes.
TEST_F(KviCommTest, EachFailingStepEndsInitCommWithItsLabel) {
    const struct {
        int32_t family;
        const char* scenario;
        const wchar_t* label;
        size_t calls;  // library calls made, the failing one included
        const wchar_t* name;
        const wchar_t* hw;
    } cases[] = {
        {CALVARO_EXE, "fail CV_InitBoard", L"CV_InitBoard", 1, L"Corvane Calvaro", L"Simulating"},
        {CALVARO_EXE, "fail CV_InitInterface", L"CV_InitInterface", 2, L"Corvane Calvaro",
         L"Simulating"},
        {CALVARO_EXE, "fail CV_AddNode", L"CV_AddNode", 3, L"Corvane Calvaro", L"Simulating"},
        {CALVARO_EXE, "fail CV_SearchNode", L"CV_SearchNode", 4, L"Corvane Calvaro", L"Simulating"},
        {CALVARO_EXE, "fail read 0x2000/0", L"BootState", 5, L"Corvane Calvaro", L"Simulating"},
        {CALVARO_EXE, "boot-state 1", L"BootState", 5, L"Corvane Calvaro", L"Simulating"},
        {CALVARO_EXE, "short read 0x2000/0 length 0", L"BootState", 5, L"Corvane Calvaro",
         L"Simulating"},
        {CALVARO_EXE, "fail read 0x1008/0", L"DeviceName", 6, L"Corvane Calvaro", L"Simulating"},
        {CALVARO_EXE, "fail read 0x1009/0", L"HardwareVersion", 7, L"Corvane Calvaro",
         L"Simulating"},
        {CALVARO_EXE, "fail read 0x100A/0", L"SoftwareVersion", 8, L"Corvane Calvaro", L"HW 2.1"},
        {GLACERA_EXE, "fail CV_SetOperational", L"CV_SetOperational", 9, L"Corvane Torvex Module",
         L"HW 1.3"},
    };
    for (const auto& c : cases) {
        sim::Reset();
        sim::LoadScenario(c.scenario);
        TCanComm& cc = Create(c.family);
        // The node's own name differs from the preset, to show which fields were replaced.
        sim::SetNodeObject(static_cast<uint8_t>(cc.CanNode), 0x1008, 0, {'N', 'o', 'd', 'e'});
        std::wstring err;
        EXPECT_EQ(cc.InitComm(err), 1) << c.scenario;
        EXPECT_EQ(err, c.label) << c.scenario;
        EXPECT_FALSE(cc.CanOK);
        EXPECT_EQ(sim::Trace().size(), c.calls) << c.scenario;
        // Reading the name is call 6, so the preset survives when that call fails, and "Node"
        // appears only from 7 calls on. In the same way the software version is call 8, so only
        // the case with 9 calls has it.
        EXPECT_EQ(cc.DeviceName, c.calls > 6 ? L"Node" : c.name) << c.scenario;
        EXPECT_EQ(cc.HardwareVersion, c.hw) << c.scenario;
        EXPECT_EQ(cc.SoftwareVersion, c.calls > 8 ? L"SW 2.02" : L"Simulating") << c.scenario;

        // The board stays open after a failure; a second InitComm then does nothing.
        const bool open = c.calls > 1;
        EXPECT_EQ(link_->hboard != 0, open) << c.scenario;
        if (!open) continue;
        err = L"stale";
        EXPECT_EQ(cc.InitComm(err), 0);
        EXPECT_EQ(err, L"");
        // The second call returned 0 although the link is unusable. A caller must look at CanOK
        // and not only at the result.
        EXPECT_FALSE(cc.CanOK);
        EXPECT_EQ(sim::Trace().size(), c.calls);
    }
}

TEST_F(KviCommTest, CloseCommReleasesTheBoardOnce) {
    TCanComm& cc = Create(CALVARO_EXE);
    EXPECT_EQ(cc.CloseComm(), 0);  // nothing open: no call
    EXPECT_EQ(sim::CallCount(), 0);
    std::wstring err;
    ASSERT_EQ(cc.InitComm(err), 0);
    sim::ClearTrace();
    EXPECT_EQ(cc.CloseComm(), 0);
    EXPECT_EQ(cc.CloseComm(), 0);
    // The first close sets hboard to 0, and the second finds nothing open, so one release is
    // traced for two closes.
    EXPECT_EQ(sim::Trace(), std::vector<std::string>{"CV_ReleaseBoard(board 1)"});
    EXPECT_EQ(link_->hboard, 0);
    // A new link opens the board again.
    TCanComm& again = Create(CALVARO_EXE);
    EXPECT_EQ(again.InitComm(err), 0);
    EXPECT_TRUE(again.CanOK);
}

TEST_F(KviCommTest, IdentityBytesBecomeLatin1CharactersZeroBytesIncluded) {
    TCanComm& cc = Create(CALVARO_EXE);
    sim::SetObject(0x1008, 0, {'A', 0, 0xE9, 0xFF, 'z'});
    // An identity object of no bytes is accepted and replaces the placeholder with an empty
    // string, whereas an empty boot state ends InitComm.
    sim::SetObject(0x1009, 0, {});
    std::wstring err;
    ASSERT_EQ(cc.InitComm(err), 0);
    // The string is built from a list of characters because one built from a plain literal would
    // end at the zero.
    EXPECT_EQ(cc.DeviceName, (std::wstring{L'A', L'\0', L'\u00E9', L'\u00FF', L'z'}));
    EXPECT_EQ(cc.HardwareVersion, L"");
    EXPECT_EQ(cc.SoftwareVersion, L"SW 4.07");
}

TEST_F(KviCommTest, SimulationMakesNoLibraryCall) {
    simulation_ = 3;
    TCanComm& cc = Create(GLACERA_EXE);
    std::wstring err = L"stale";
    EXPECT_EQ(cc.InitComm(err), 0);
    EXPECT_EQ(err, L"");
    EXPECT_TRUE(cc.CanOK);
    // In simulation CanOK is true with no board open, so hboard cannot be used to tell whether the
    // link is ready.
    EXPECT_EQ(link_->hboard, 0);
    EXPECT_EQ(cc.DeviceName, L"Corvane Torvex Module");
    EXPECT_EQ(cc.HardwareVersion, L"Simulating");

    TCanBuffer data;
    // The marker shows that a simulated read leaves the buffer as it was. It returns 0 but sets
    // len to 0, so a caller that ignores len would take old bytes for an answer.
    data.dX() = 0xDEADBEEF;
    int32_t len = 99;
    EXPECT_EQ(cc.ReadSDO(21, 0x1008, 0, len, data), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(data.dX(), 0xDEADBEEFu);
    EXPECT_EQ(cc.WriteSDO(21, 0x6800, 1, 1, data), 0);
    EXPECT_EQ(cc.CloseComm(), 0);
    EXPECT_EQ(sim::CallCount(), 0);
}

TEST_F(KviCommTest, ArgumentsWiderThanTheLibraryAreRangeErrorsBeforeAnyCall) {
    // A read accepts nodes 0 to 255, and both directions take an index and a subindex of 0 to
    // 65535. A write's length ends at 256: 257 is refused here, and 256 passes further down.
    const struct {
        bool write;
        int32_t node, index, sub, len;
    } refused[] = {
        {false, 256, 0x1008, 0, 0}, {false, -1, 0x1008, 0, 0},    {false, 2, 65536, 0, 0},
        {false, 2, -1, 0, 0},       {false, 2, 0x1008, 65536, 0}, {false, 2, 0x1008, -1, 0},
        {true, 2, 65536, 0, 1},     {true, 2, 0x6800, 65536, 1},  {true, 2, 0x6800, 1, 65536},
        {true, 2, 0x6800, 1, -1},   {true, 2, 0x6800, 1, 257},
    };
    // Level 3 runs the same table because the ranges are checked before the simulation switch, so
    // a bad argument throws there too.
    for (int sim_level : {0, 3}) {
        simulation_ = sim_level;
        TCanComm& cc = Create(CALVARO_EXE);
        std::wstring err;
        ASSERT_EQ(cc.InitComm(err), 0);
        // On the hardware path InitComm has already made calls, so the count is compared with this
        // value and not with 0.
        const int before = sim::CallCount();
        for (const auto& c : refused) {
            TCanBuffer data;
            int32_t len = 0;
            if (c.write)
                EXPECT_THROW(cc.WriteSDO(c.node, c.index, c.sub, c.len, data), TRangeError)
                    << c.index << "/" << c.sub << " len " << c.len;
            else
                EXPECT_THROW(cc.ReadSDO(c.node, c.index, c.sub, len, data), TRangeError)
                    << c.node << " " << c.index << "/" << c.sub;
        }
        EXPECT_EQ(sim::CallCount(), before);
        // TearDown closes only the last link, so each one is closed before Create replaces it.
        cc.CloseComm();
    }
    // The edges of each range pass to the library, which answers for itself. A write's node is
    // a 32-bit parameter of the library and is not limited.
    simulation_ = 0;
    TCanComm& cc = Create(CALVARO_EXE);
    std::wstring err;
    ASSERT_EQ(cc.InitComm(err), 0);
    TCanBuffer data;
    int32_t len = 0;
    // Nothing is thrown at the edges. The library's own error comes back as the result.
    EXPECT_NE(cc.ReadSDO(255, 65535, 65535, len, data), 0);
    EXPECT_NE(cc.WriteSDO(1000, 0x6800, 1, 256, data), 0);
    EXPECT_EQ(
        sim::Trace().back(), "CV_WriteSDO(board 1, node 1000, sdo 1, 0x6800/1, len 256, data " +
                                 [] {
                                     // Builds the 256 zero bytes of an untouched buffer as the
                                     // trace prints them: one "00", then 255 more with a space
                                     // before each.
                                     std::string s = "00";
                                     for (int i = 1; i < 256; ++i)
                                         s += " 00";
                                     return s;
                                 }() +
                                 ") = 1284");
}

TEST_F(KviCommTest, BufferViewsOverlayByteZeroLittleEndian) {
    TCanBuffer b;
    b.dX() = 0x44332211;
    EXPECT_EQ(b.Buf[0], 0x11);
    EXPECT_EQ(b.Buf[3], 0x44);
    EXPECT_EQ(b.bX(), 0x11);
    EXPECT_EQ(b.wX(), 0x2211);
    // Only the low two bytes change: 0x44332211 becomes 0x4433BEEF.
    b.wX() = 0xBEEF;
    EXPECT_EQ(b.dX(), 0x4433BEEFu);
    // 1000.5 as a 32-bit float is 0x447A2000, so the bytes from 0 up are 00, 20, 7A and 44.
    b.sX() = 1000.5f;
    EXPECT_EQ(b.Buf[0], 0x00);
    EXPECT_EQ(b.Buf[1], 0x20);
    EXPECT_EQ(b.Buf[2], 0x7A);
    EXPECT_EQ(b.Buf[3], 0x44);
    // AsX counts from 1, so AsX(1) covers the same four bytes as sX, and AsX(k) starts at byte 4 *
    // (k - 1).
    EXPECT_EQ(b.AsX(1), 1000.5f);
    // Element 32 takes bytes 124 to 127. The float -2.0 is 0xC0000000, so its top byte lands in
    // the last one.
    b.AsX(32) = -2.0f;
    EXPECT_EQ(b.Buf[127], 0xC0);  // the 32 floats take bytes 0 to 127
    b.AsX(2) = 4.2f;
    EXPECT_EQ(b.AsX(2), 4.2f);
    const TCanBuffer& c = b;
    EXPECT_EQ(c.AsX(32), -2.0f);
    EXPECT_EQ(c.sX(), 1000.5f);
    // Both the writable and the const view refuse an index outside 1 to 32. Index 0 would
    // otherwise reach four bytes before the buffer.
    EXPECT_THROW(b.AsX(0), TRangeError);
    EXPECT_THROW(c.AsX(33), TRangeError);
}

}  // namespace
