#pragma once
// The option's metrics file: its state for Prometheus, in the text exposition format that the
// exporters' textfile collectors read, at the path "METRICS FILE" of the settings file names.
// It is written whole (a temporary file beside it, then put in its place) at the end of each
// monitoring tick, and once more at Uninstall; a file that cannot be written costs a status line
// and nothing else: the monitoring and the control never wait for it or depend on it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/KviRecord.h"
#include "core/KviSettings.h"

// Writes that fail in a row before the operator is told: a reader of the file (the exporter
// itself) can hold it for a moment, and such a write works again at the next tick.
constexpr int32_t METRICS_FAILURES_TOLD = 3;

class TKviMetrics {
  public:
    explicit TKviMetrics(const TKviSettings& settings) : settings_(settings) {}

    // Install: the file the settings name (none: off), every count from 0. Nothing is written
    // before the first tick.
    void Install();
    // Uninstall: the last file, which says the option left; then off.
    void Uninstall();

    // A monitoring tick's reading of the probe and its switch, as the record has them.
    void Reading(int32_t rc, float probe, TRecordEvent event);
    // The end of a setup from the probe window; `probeControls` as it left it.
    void Setup(bool probeControls);
    void Validation(bool passed);

    // The end of a monitoring tick: the file, when it is on. `watched`: the probe is read
    // every tick; `recordHeld`: the record's lines its file refused.
    void Update(bool watched, size_t recordHeld);

    // The file's text as Update writes it, at `utcSeconds`.
    std::string Text(int64_t utcSeconds) const;

  private:
    void Write();

    // What one installation shows; Install starts it afresh.
    struct TShown {
        std::wstring path;  // empty: off
        bool installed = false;
        bool watched = false;
        bool probeControls = false;
        bool readingOk = false;
        float probe = 0;
        uint64_t fallBacks = 0, readFailures = 0, passed = 0, failed = 0;
        size_t recordHeld = 0;
        int32_t failures = 0;  // writes failed in a row
        bool told = false;     // the operator has been told of them
    };

    const TKviSettings& settings_;
    TShown s_;
};

// Seconds since 1970 (UTC) of a local time with its offset.
int64_t UtcSecondsOf(const plat::TLocalTime& t);
