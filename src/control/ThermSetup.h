#pragma once
// Taking the probe thermometer into temperature control: the calibration list, the
// validation against the block thermometer, and the handover. The CAN link carries the three
// operations (TCanComm::SetupTherm, ValidateThermSetup, DisableTherm) and passes them on to the
// handover it is given.
#include <cstdint>
#include <string>
#include <vector>

#include "can/KviComm.h"
#include "config/KviCalData.h"
#include "control/DiagFile.h"
#include "control/KviMetrics.h"
#include "control/KviRecord.h"
#include "core/KviSettings.h"

constexpr int32_t READINGS_TO_AVG = 5;

// What the handover shows while it validates, and the window's flag it sets: the probe
// control window is connected while it exists. Without a view nothing is shown and the flag
// reads false.
class TThermView {
  public:
    virtual void ShowValidation(int32_t step) = 0;  // the progress shown, advancing by `step`
    virtual void StepValidation() = 0;
    virtual void HideValidation() = 0;
    // One reading step of the run, as read; rcProbe -1 when the probe was not read.
    virtual void ValidationReading(int32_t /*rcBlock*/, float /*block*/, int32_t /*rcProbe*/,
                                   float /*probe*/) {}
    virtual bool UserWantsRedirection() const = 0;
    virtual void SetUserWantsRedirection(bool on) = 0;

  protected:
    ~TThermView() = default;
};

// Where the handover finds its view: the probe control window puts itself there while it
// exists.
struct TThermViewSlot {
    TThermView* View = nullptr;
};

// The handover over the controller routines, for the probe data in `cal`: it validates within
// the settings' tolerance, writes the diagnostic file in their data directory, the record and
// the metrics,
// and ends a run whose option went away (`progress`) inside one of its waits.
class TProbeHandover final : public TThermHandover {
  public:
    TProbeHandover(TKVICalData& cal, const TKviSettings& settings, const TKviProgress& progress,
                   TKviRecord& record, TKviMetrics& metrics, const TThermViewSlot& view)
        : cal_(cal),
          settings_(settings),
          progress_(progress),
          record_(record),
          metrics_(metrics),
          view_(view) {}
    int32_t SetupTherm(TCanComm& link, std::wstring& sErr) override;
    int32_t ValidateThermSetup(TCanComm& link, std::wstring& sErr) override;
    int32_t DisableTherm(TCanComm& link, std::wstring& sErr) override;

    // A probe calibration list with 7 or more items was found by the last SetupTherm.
    bool HaveThermometer = false;

  private:
    void SetRedirection(bool on);
    bool Redirected() const;

    TKVICalData& cal_;
    const TKviSettings& settings_;
    const TKviProgress& progress_;
    TKviRecord& record_;
    TKviMetrics& metrics_;
    const TThermViewSlot& view_;
    TDiagFile diag_;
};
