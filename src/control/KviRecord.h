#pragma once
// The record: what the probe thermometer read and what the option did, one CSV file a day in
// the data directory ("KVI-record-YYYY-MM-DD.csv"), kept for "RECORD DAYS" of the settings
// file. It records only what the option reads and does anyway, and never fails the caller.
// Lines that cannot be written (the file held open by a spreadsheet, a full disk) are held in
// memory and written, in order, once the file takes them again; the operator hears of it
// twice: when writing fails and when it works again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "control/KviRecordFormat.h"
#include "core/KviSettings.h"
#include "core/KviStatus.h"
#include "platform/Platform.h"

// Lines without an event wait in memory until this many have gathered; a line with an event
// is written at once, with those before it. A write is an open, an append and a close.
constexpr int32_t RECORD_BATCH_LINES = 60;

// Held lines take at most this many bytes, about a day of monitoring; past it, plain readings
// are thinned (every second one goes) before any line with an event is dropped, down to three
// quarters of it.
constexpr size_t RECORD_HELD_BYTES = 4u << 20;
// One append takes at most this many bytes of held lines, so that a nearly full disk costs
// little at each try.
constexpr size_t RECORD_WRITE_BYTES = 64u << 10;

// The probe thermometer was not read in a validation step.
constexpr int32_t RECORD_NOT_READ = -1;

enum class TRecordEvent { None, FallBack, Return, SwitchFailed };

// The local time of the lines that carry no time of their own.
using TRecordClock = std::function<plat::TLocalTime()>;

struct TRecordState;

class TKviRecord {
  public:
    // `clock` times the lines the option's events write; `status` hears when the file cannot be
    // written and when it can again (the option gives plat::LocalTimeNow and AppendStatus).
    TKviRecord(TRecordClock clock, TStatusSink status);
    ~TKviRecord();
    TKviRecord(const TKviRecord&) = delete;
    TKviRecord& operator=(const TKviRecord&) = delete;

    // Install: removes the files older than the settings' RecordDays in their sKviDir and starts
    // the record with an install line. The record stays off when RecordDays is 0 or the data
    // directory does not exist.
    void Install(const TKviSettings& settings);
    // Uninstall: the uninstall line and a last try at everything held (a status line says what
    // could not be written), the record off until the next Install.
    void Uninstall();

    // One monitoring tick: the probe reading as read (result and value, and when) and the
    // tick's switch. A tick that switches announces its line first with SwitchStart (the event
    // it means), since an Uninstall may come during the switch's wait and has to write it
    // before the uninstall line; the tick's Tick is then left out.
    void SwitchStart(const plat::TLocalTime& readAt, int32_t rc, float probe, TRecordEvent event);
    void Tick(const plat::TLocalTime& readAt, int32_t rc, float probe, TRecordEvent event);
    // One reading step of a validation run; rcProbe RECORD_NOT_READ when the probe was not
    // read.
    void ValidationStep(int32_t n, int32_t rcBlock, float block, int32_t rcProbe, float probe);
    // The verdict of a validation run, with the averages over its complete pairs.
    void ValidationEnd(bool passed, int32_t pairs, float probeAvg, float blockAvg);
    // The end of a setup (or a Reconfigure) of the probe `serial` from the probe window;
    // `probeControls` as it left it.
    void Setup(bool reconfigure, bool ok, bool probeControls, const std::wstring& serial);

    // The lines held because their file refused them (gathered lines waiting for the next
    // write are not held): 0 while the files take every line.
    size_t HeldLines() const;

  private:
    std::unique_ptr<TRecordState> r_;
};

// "KVI-record-2026-12-13.csv"
std::wstring RecordFileName(const plat::TLocalTime& t);
// "2026-12-13T14:00:05+01:00"
std::string RecordTimeText(const plat::TLocalTime& t);
