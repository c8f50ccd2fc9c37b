// The CAN link over the maker's board library.
#include "can/KviComm.h"

#include <algorithm>

#include "can/CVCopInterface.h"
#include "core/KviFamily.h"

namespace {

// The library's parameter widths; a wider value is refused before anything is sent.
uint8_t NodeArg(int32_t node) {
    // Tested here because the cast would wrap silently: node 258 would address node 2.
    if (node < 0 || node > 255) throw TRangeError("CAN node number out of range");
    return static_cast<uint8_t>(node);
}

uint16_t WordArg(int32_t value, const char* what) {
    if (value < 0 || value > 65535) throw TRangeError(std::string(what) + " out of range");
    return static_cast<uint16_t>(value);
}

// One character per byte, the byte's code: ISO 8859-1, zero bytes included.
std::wstring Latin1(const TCanBuffer& data, int32_t len) {
    // A length above the buffer's size is cut, so the copy cannot run past Buf.
    len = std::min(len, TCanBuffer::SIZE);
    return std::wstring(data.Buf, data.Buf + len);
}

}  // namespace

// DeviceName starts as the family's name and is replaced by what the device reports. In simulation
// InitComm returns before that, so the initial strings stay.
TCanComm::TCanComm(int32_t family, int32_t systemSimulation)
    : Family(family),
      SystemSimulation(systemSimulation),
      CanNode(KviFamily(family).CanNode),
      DeviceName(KviFamily(family).DeviceName),
      HardwareVersion(L"Simulating"),
      SoftwareVersion(L"Simulating") {}

int32_t TCanComm::SetupTherm(std::wstring& sErr) {
    sErr.clear();
    // Without a handover object no thermometer can be set up, so this reports failure with sErr
    // empty; DisableTherm then has nothing to switch off and reports success.
    return Handover ? Handover->SetupTherm(*this, sErr) : 1;
}

int32_t TCanComm::ValidateThermSetup(std::wstring& sErr) {
    return Handover ? Handover->ValidateThermSetup(*this, sErr) : 1;
}

int32_t TCanComm::DisableTherm(std::wstring& sErr) {
    return Handover ? Handover->DisableTherm(*this, sErr) : 0;
}

int32_t TCanComm::InitComm(std::wstring& sErr) {
    sErr.clear();
    // With a board open nothing is sent again; the sequence runs anew only after CloseComm has
    // zeroed the handle.
    if (hboard != 0) return 0;
    if (SystemSimulation != 0) {
        CanOK = true;
        return 0;
    }
    CanOK = false;
    // Converted before the board is opened, so a bad node number throws with nothing to release.
    const uint8_t node = NodeArg(CanNode);

    if (CV_InitBoard(&hboard, 0, 0, 0, 0) != CV_CAN_OK) {
        sErr = L"CV_InitBoard";
        return 1;
    }
    if (CV_InitInterface(hboard, 0, 0) != CV_CAN_OK) {
        sErr = L"CV_InitInterface";
        return 1;
    }
    if (CV_AddNode(hboard, node, 401, 0, 500, 3) != CV_CAN_OK) {
        sErr = L"CV_AddNode";
        return 1;
    }
    if (CV_SearchNode(hboard, node) != CV_CAN_OK) {
        sErr = L"CV_SearchNode";
        return 1;
    }

    TCanBuffer data;
    int32_t len = 0;
    // An empty answer proves nothing about the boot state, so it fails like a wrong one.
    if (ReadSDO(CanNode, 0x2000, 0, len, data) != CV_CAN_OK || len == 0 || data.bX() != 0) {
        sErr = L"BootState";
        return 1;
    }
    const struct {
        int32_t index;
        std::wstring TCanComm::*field;
        const wchar_t* label;
    } identity[] = {
        {0x1008, &TCanComm::DeviceName, L"DeviceName"},
        {0x1009, &TCanComm::HardwareVersion, L"HardwareVersion"},
        {0x100A, &TCanComm::SoftwareVersion, L"SoftwareVersion"},
    };
    // A failed read ends the loop with the label as error text. Fields already read keep the
    // device's answers, and an empty answer gives an empty string.
    for (const auto& id : identity) {
        if (ReadSDO(CanNode, id.index, 0, len, data) != CV_CAN_OK) {
            sErr = id.label;
            return 1;
        }
        this->*id.field = Latin1(data, len);
    }

    if (KviFamily(Family).StartsNode && CV_SetOperational(hboard, node) != CV_CAN_OK) {
        sErr = L"CV_SetOperational";
        return 1;
    }
    // Set last, so a failed step leaves it false.
    CanOK = true;
    return 0;
}

int32_t TCanComm::CloseComm() {
    if (hboard != 0) {
        CV_ReleaseBoard(hboard);
        // The zero makes further transfers outside simulation return CAN_NO_BOARD and lets
        // InitComm open the board again.
        hboard = 0;
    }
    return 0;
}

int32_t TCanComm::ReadSDO(int32_t Node, int32_t SdoIx, int32_t SdoSubIx, int32_t& SdoLen,
                          TCanBuffer& Data) {
    // The arguments are checked in simulation too, where the read then succeeds with length 0 and
    // leaves Data untouched, so callers must look at SdoLen before using Data.
    const uint8_t node = NodeArg(Node);
    const uint16_t index = WordArg(SdoIx, "SDO index");
    const uint16_t sub = WordArg(SdoSubIx, "SDO subindex");
    uint16_t length = 0;
    int32_t result = 0;
    if (SystemSimulation == 0) {
        if (hboard == 0) {
            SdoLen = 0;
            return CAN_NO_BOARD;
        }
        uint8_t errorCode[4] = {};
        result = CV_ReadSDO(hboard, node, CC_SDO_Num, index, sub, &length, Data.Buf, errorCode);
    }
    SdoLen = length;
    return result;
}

int32_t TCanComm::WriteSDO(int32_t Node, int32_t SdoIx, int32_t SdoSubIx, int32_t SdoLen,
                           TCanBuffer& Data) {
    const uint16_t index = WordArg(SdoIx, "SDO index");
    const uint16_t sub = WordArg(SdoSubIx, "SDO subindex");
    const uint16_t length = WordArg(SdoLen, "SDO length");
    // The library would read past the buffer.
    if (length > TCanBuffer::SIZE) throw TRangeError("SDO length exceeds the data buffer");
    // Placed after the checks, so a simulated run throws for the same index, subindex and length
    // as a real one. Node goes to the library at full width, since that parameter is an int32_t.
    if (SystemSimulation != 0) return 0;
    if (hboard == 0) return CAN_NO_BOARD;
    uint8_t errorCode[4] = {};
    return CV_WriteSDO(hboard, Node, CC_SDO_Num, index, sub, length, Data.Buf, errorCode);
}
