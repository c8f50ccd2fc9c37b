#pragma once
// The record's rows of a stretch of time as a panel of the control history (history/
// KviHistoryPanel.h), in milliseconds since 1970: what the record picture draws of it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "RecordRead.h"
#include "RecordTimeline.h"
#include "history/KviHistoryPanel.h"

// How a period's times are written: with the date when it is long, with the offset when the
// clocks changed in it.
struct TRecordTimes {
    bool Long = false;
    bool ClocksChanged = false;
    std::string When(int64_t utc, int offset) const;
};

enum class TRecordPanel {
    Whole,    // the period: fall-backs labelled with their time on the block
    CloseUp,  // around a fall-back: every plain reading as a point too
};

// The fall-back that starts at `utc`, of fall-backs in time order; null for none.
const TFallBack* RecordFallBackAt(const std::vector<TFallBack>& falls, int64_t utc);

// The panel of [t0, t1] (UTC seconds) from the period's rows in time order, its timeline and
// the fall-backs that reach into it.
THistoryPanel RecordPanel(std::span<const TRecordRow> rows, const TRecordTexts& texts,
                          const TRecordTimeline& timeline, const std::vector<TFallBack>& fallBacks,
                          const TRecordTimes& times, int64_t t0, int64_t t1, TRecordPanel kind);
