/*
 * Sorts a record's rows into the parts of a history panel: the control band, the fall-back
 * periods, the event marks, the probe's line and the single readings. RecordPanel takes the band
 * and the periods from the timeline and the fall-backs, then goes once through the rows of [t0,
 * t1], giving each to AddMark before it looks at the readings. Rows and fall-backs must be in time
 * order, as the line is built from row to row and RecordFallBackAt searches by halves. Times come
 * in as seconds and leave as milliseconds.
 */
#include "RecordHistory.h"

#include <algorithm>

namespace {

using K = THistoryKind;

THistoryTime Ms(int64_t utc) {
    return utc * 1000;
}

K Kind(TTimelineState state) {
    switch (state) {
        case TTimelineState::NotInstalled:
            return K::NotInstalled;
        case TTimelineState::Probe:
            return K::ProbeControls;
        case TTimelineState::Block:
            return K::BlockControls;
        case TTimelineState::NoData:
            break;
    }
    return K::NoData;
}

void AddMark(THistoryPanel& h, const TRecordRow& r, const TRecordTexts& texts,
             const std::vector<TFallBack>& fallBacks, const TRecordTimes& times,
             TRecordPanel kind) {
    const std::string when = times.When(r.Utc, r.Offset);
    if (r.Kind == TRecordEventKind::FallBack) {
        THistoryMark m{Ms(r.Utc), K::FallBack, "fall-back " + when, when};
        // A fall-back from 1000 to 1090 gets a length of 90000 ms, by which the plot ranks its
        // labels. Without an entry starting at this very second, the mark keeps its plain label
        // and default length.
        if (const TFallBack* e = RecordFallBackAt(fallBacks, r.Utc)) {
            m.length = Ms(e->End - e->Start);
            if (kind == TRecordPanel::Whole)
                m.label += e->EndedBy.empty()
                               ? ", still on block"
                               : ", " + RecordDuration(e->End - e->Start) + " on block";
        }
        h.marks.push_back(m);
    } else if (r.Kind == TRecordEventKind::Return) {
        h.marks.push_back({Ms(r.Utc), K::Return, "return " + when, when});
    } else if (r.Kind == TRecordEventKind::SwitchFailed) {
        h.marks.push_back({Ms(r.Utc), K::SwitchFailed, "switch failed " + when, when});
    } else if (IsSetupEvent(r.Kind)) {
        h.marks.push_back({Ms(r.Utc), K::Setup,
                           texts[r.Event] + (times.Long ? " " + RecordDate(r.Utc, r.Offset) : ""),
                           when});
    }
}

}  // namespace

const TFallBack* RecordFallBackAt(const std::vector<TFallBack>& falls, int64_t utc) {
    // Finds the first fall-back not before `utc`, which must then match exactly: with starts 100
    // and 200, 150 stops at 200 and gives null. The pointer is into `falls` and is good only while
    // that vector is unchanged.
    const auto at = std::lower_bound(falls.begin(), falls.end(), utc,
                                     [](const TFallBack& f, int64_t t) { return f.Start < t; });
    return at != falls.end() && at->Start == utc ? &*at : nullptr;
}

std::string TRecordTimes::When(int64_t utc, int offset) const {
    // The offset tells apart the two passes of the hour that repeats when clocks go back.
    return (Long ? RecordDate(utc, offset) + " " : std::string()) + RecordClock(utc, offset, true) +
           (ClocksChanged ? RecordOffsetText(offset) : "");
}

THistoryPanel RecordPanel(std::span<const TRecordRow> rows, const TRecordTexts& texts,
                          const TRecordTimeline& timeline, const std::vector<TFallBack>& fallBacks,
                          const TRecordTimes& times, int64_t t0, int64_t t1, TRecordPanel kind) {
    THistoryPanel h;
    h.from = Ms(t0);
    h.to = Ms(t1);
    for (const TRecordStretch& st : timeline.Stretches())
        h.Stretch(Ms(st.From), Ms(st.To), Kind(st.State));
    for (const TFallBack& e : fallBacks)
        h.FallBack(Ms(e.Start), Ms(e.End));

    // The probe's line breaks where a reading failed, where the record has a gap and where the
    // option was installed again.
    int64_t lastT = 0;
    // True while the next valid reading may join the line; false at first, so the first one starts
    // a line.
    bool open = false;
    for (const TRecordRow& r : RecordRowsIn(rows, t0, t1)) {
        AddMark(h, r, texts, fallBacks, times, kind);
        if (r.Kind == TRecordEventKind::Validation) {
            if (r.HasBlock && r.Block > 0) h.blockReadings.push_back({Ms(r.Utc), r.Block});
            if (r.ProbeValid) h.checkedReadings.push_back({Ms(r.Utc), r.Probe});
        }
        // A row without a probe field leaves `lastT` and `open` alone, so gaps are measured
        // between probe readings, failed ones included.
        if (!r.HasProbe) continue;
        // Exactly RECORD_GAP_SECONDS apart still joins; one second more breaks the line.
        if ((lastT && r.Utc - lastT > RECORD_GAP_SECONDS) || r.Kind == TRecordEventKind::Install)
            open = false;
        lastT = r.Utc;
        // A valid, a failed and a valid reading give two lines of one point each, which the plot
        // draws as dots.
        if (!r.ProbeValid) {
            h.failures.push_back(Ms(r.Utc));
            open = false;
            continue;
        }
        h.Reading(Ms(r.Utc), r.Probe, open ? THistoryLine::Continues : THistoryLine::Breaks);
        open = true;
        // Rows with an event are left out here; a validation's valid reading is already in
        // checkedReadings.
        if (kind == TRecordPanel::CloseUp && r.Kind == TRecordEventKind::None)
            h.readings.push_back({Ms(r.Utc), r.Probe});
    }
    return h;
}
