#pragma once
// The record: what the probe thermometer read and what the option did, one CSV file a day in
// the data directory ("KVI-record-YYYY-MM-DD.csv"), kept for "RECORD DAYS" of the settings
// file. It records only what the option reads and does anyway, and never fails the caller: a
// file that cannot be written costs one status line a day and the lines it would have held.
#include <cstdint>
#include <string>

#include "core/KviGlobals.h"  // RecordDays
#include "platform/Platform.h"

// Lines without an event wait in memory until this many have gathered; a line with an event
// is written at once, with those before it. A write is an open, an append and a close.
constexpr int32_t RECORD_BATCH_LINES = 60;

// The probe thermometer was not read in a validation step.
constexpr int32_t RECORD_NOT_READ = -1;

// "time,probe,read,block,control,event,note"
extern const char* const RECORD_HEADER;

enum class TRecordEvent { None, FallBack, Return, SwitchFailed };

// Install: removes the files older than RecordDays and starts the record with an install line.
// The record stays off when RecordDays is 0 or the data directory does not exist.
void RecordInstall();
// Uninstall: the uninstall line, everything written, the record off until the next Install.
void RecordUninstall();

// One monitoring tick: the probe reading as read (result and value, and when) and the tick's
// switch.
void RecordTick(const plat::TLocalTime& readAt, int32_t rc, float probe, TRecordEvent event);
// One reading step of a validation run; rcProbe RECORD_NOT_READ when the probe was not read.
void RecordValidationStep(int32_t n, int32_t rcBlock, float block, int32_t rcProbe, float probe);
// The verdict of a validation run, with the averages over its complete pairs.
void RecordValidationEnd(bool passed, int32_t pairs, float probeAvg, float blockAvg);
// The end of a setup (or a Reconfigure) from the probe window; `probeControls` as it left it.
void RecordSetup(bool reconfigure, bool ok, bool probeControls);

// "KVI-record-2026-12-13.csv"
std::wstring RecordFileName(const plat::TLocalTime& t);
// "2026-12-13T14:00:05+01:00"
std::string RecordTimeText(const plat::TLocalTime& t);
