#pragma once
// The CAN link: the one object that owns the CAN board and the controller node, and the data
// buffer of every SDO transfer.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/KviErrors.h"

static_assert(std::endian::native == std::endian::little,
              "TCanBuffer's views are the controller's little-endian byte order");

// 256 bytes with views that all start at byte 0. The views copy bytes in and out, so they
// never alias the array through another type.
class TCanBuffer {
  public:
    // A value of type T stored at a fixed place of the buffer.
    template <class T>
    class TView {
      public:
        explicit TView(uint8_t* at) : at_(at) {}
        operator T() const {
            T v;
            std::memcpy(&v, at_, sizeof v);
            return v;
        }
        TView& operator=(T v) {
            std::memcpy(at_, &v, sizeof v);
            return *this;
        }

      private:
        uint8_t* at_;
    };

    static constexpr int SIZE = 256;
    uint8_t Buf[SIZE] = {};

    TView<uint8_t> bX() { return TView<uint8_t>(Buf); }
    TView<uint16_t> wX() { return TView<uint16_t>(Buf); }
    TView<uint32_t> dX() { return TView<uint32_t>(Buf); }
    TView<float> sX() { return TView<float>(Buf); }
    // Floats numbered 1 to 32; any other number is a range error.
    TView<float> AsX(int32_t i) { return TView<float>(Buf + FloatOffset(i)); }

    uint8_t bX() const { return Buf[0]; }
    uint16_t wX() const { return Get<uint16_t>(0); }
    uint32_t dX() const { return Get<uint32_t>(0); }
    float sX() const { return Get<float>(0); }
    float AsX(int32_t i) const { return Get<float>(FloatOffset(i)); }

  private:
    template <class T>
    T Get(int offset) const {
        T v;
        std::memcpy(&v, Buf + offset, sizeof v);
        return v;
    }
    static int FloatOffset(int32_t i) {
        if (i < 1 || i > 32) throw TRangeError("TCanBuffer.AsX index out of range");
        return (i - 1) * 4;
    }
};

class TCanComm;

// The thermometer handover the link carries. It is the controller routines' work, a layer
// above the link: the link passes the three calls on to the handover Install gives it.
class TThermHandover {
  public:
    virtual int32_t SetupTherm(TCanComm& link, std::wstring& sErr) = 0;
    virtual int32_t DisableTherm(TCanComm& link, std::wstring& sErr) = 0;
    virtual int32_t ValidateThermSetup(TCanComm& link, std::wstring& sErr) = 0;

  protected:
    ~TThermHandover() = default;
};

class TCanComm {
  public:
    int32_t Family = 0;  // the system family it was created for (core/KviFamily.h)
    // Above 0: simulation, where nothing is sent and every transfer succeeds.
    int32_t SystemSimulation = 0;
    int32_t CanNode = 0;
    // Handle of the open CAN board; 0 when none is open.
    uint16_t hboard = 0;
    bool CanOK = false;
    std::wstring DeviceName;
    std::wstring SerialNumber;
    std::wstring HardwareVersion;
    std::wstring SoftwareVersion;

    // Without one, SetupTherm and ValidateThermSetup fail and DisableTherm has nothing to undo.
    TThermHandover* Handover = nullptr;

    // Create: the controller node and its preset name come from the system family.
    TCanComm(int32_t family, int32_t systemSimulation);
    int32_t InitComm(std::wstring& sErr);
    int32_t CloseComm();
    int32_t SetupTherm(std::wstring& sErr);
    int32_t DisableTherm(std::wstring& sErr);
    int32_t ValidateThermSetup(std::wstring& sErr);
    // Both throw TRangeError for an argument wider than the library's parameter, before any
    // transfer, and return the library's result otherwise (0 success). Without an open board
    // nothing is sent and the result is CAN_NO_BOARD.
    int32_t ReadSDO(int32_t Node, int32_t SdoIx, int32_t SdoSubIx, int32_t& SdoLen,
                    TCanBuffer& Data);
    int32_t WriteSDO(int32_t Node, int32_t SdoIx, int32_t SdoSubIx, int32_t SdoLen,
                     TCanBuffer& Data);
};

// The result of a transfer asked for while no board is open (never opened, or released by an
// Uninstall that came inside a wait of the transfer's caller).
constexpr int32_t CAN_NO_BOARD = 1;
// SDO channel of every transfer.
constexpr uint8_t CC_SDO_Num = 1;
