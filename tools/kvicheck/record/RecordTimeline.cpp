/*
 * Turns rows into stretches of time, each with one state, and a separate list of gaps saying why
 * data is lacking. Add classes the time between two rows by the state the earlier rows left, then
 * updates that state from the new row. Silent gaps stay pending, because a later "lines dropped"
 * row can withdraw them. Finish fills in both ends and the unread days, joins equal neighbours and
 * sorts the gaps, so Seconds and Gaps are to be read after it.
 */
#include "RecordTimeline.h"

#include <algorithm>

#include "core/KviText.h"

// File is filled in only for an Unread gap, so only that case uses it.
std::string GapText(const TRecordGap& g) {
    switch (g.Cause) {
        case TGapCause::NoUninstall:
            return "the option or the host stopped without an uninstall";
        case TGapCause::Silent:
            return "no line while the probe was monitored (the host or the option stalled, or "
                   "the clock was set)";
        case TGapCause::Unread:
            return Utf8(g.File) + " could not be read as a record";
        case TGapCause::RecordStarts:
            return "the record holds no line before";
        case TGapCause::RecordEnds:
            return "the record ends while the option was installed";
    }
    return "";
}

const char* GapCauseWord(TGapCause cause) {
    switch (cause) {
        case TGapCause::NoUninstall:
            return "no uninstall";
        case TGapCause::Silent:
            return "silent";
        case TGapCause::Unread:
            return "unread";
        case TGapCause::RecordStarts:
            return "record starts";
        case TGapCause::RecordEnds:
            return "record ends";
    }
    return "";
}

// Appends a stretch, or lengthens the last one when it meets it in the same state; this keeps a
// month of ticks down to a few stretches. Rows in the same second add nothing.
void TRecordTimeline::Push(int64_t from, int64_t to, TTimelineState state) {
    if (to <= from) return;
    // A pending gap stays a stretch of its own, so that it can be given back.
    const bool pending = !pending_.empty() && pending_.back().stretch + 1 == stretches_.size();
    if (!stretches_.empty() && !pending && stretches_.back().To == from &&
        stretches_.back().State == state) {
        stretches_.back().To = to;
        return;
    }
    stretches_.push_back({from, to, state});
}

void TRecordTimeline::Add(const TRecordRow& r) {
    using K = TRecordEventKind;
    // The first row has no time before it to class; Finish deals with what precedes it, using
    // firstInstall_.
    if (!any_) {
        any_ = true;
        first_ = r.Utc;
        firstOffset_ = r.Offset;
        firstInstall_ = r.Kind == K::Install;
    } else {
        const int64_t a = last_, b = r.Utc;
        const TTimelineState control = probe_ ? TTimelineState::Probe : TTimelineState::Block;
        // Tested before silence, so a missing uninstall is given as the cause however long the
        // wait was.
        if (r.Kind == K::Install && installed_) {
            Push(a, b, TTimelineState::NoData);
            gaps_.push_back({a, b, lastOffset_, r.Offset, TGapCause::NoUninstall, {}});
        } else if (installed_ && monitoring_ && b - a > RECORD_GAP_SECONDS) {
            // Its own stretch (Push merges no NoData into a pending one, nor this into others).
            pending_.push_back({stretches_.size(), control});
            stretches_.push_back({a, b, TTimelineState::NoData});
            gaps_.push_back({a, b, lastOffset_, r.Offset, TGapCause::Silent, {}});
        } else {
            Push(a, b, installed_ ? control : TTimelineState::NotInstalled);
        }
    }
    switch (r.Kind) {
        case K::Install:
        case K::Uninstall:
            installed_ = r.Kind == K::Install;
            monitoring_ = false;
            // An install or uninstall settles the silent gaps before it: a later "lines dropped"
            // row no longer withdraws them.
            pending_.clear();
            break;
        // The time just before this row was classed above, so a silence ending at this very line
        // is withdrawn too.
        case K::LinesDropped:
            // The silent stretches since the install were the option's thinning: the pending
            // gaps are the last ones found.
            for (const TPending& p : pending_) {
                stretches_[p.stretch].State = p.state;
                // One pop for each pending gap removes the right ones, because the only other gap
                // Add makes comes with an install, which clears pending_.
                gaps_.pop_back();
            }
            pending_.clear();
            break;
        case K::Validation:
        case K::ValidationPassed:
        case K::ValidationFailed:
        case K::ValidationOther:
            // A setup runs: the monitoring waits for its end.
            monitoring_ = false;
            break;
        case K::Setup:
        case K::Reconfigure:
            monitoring_ = r.ProbeControls;
            break;
        case K::None:
        case K::FallBack:
        case K::Return:
        case K::SwitchFailed:
            // A tick's line.
            if (r.HasProbe) monitoring_ = true;
            break;
        case K::Other:
            break;
    }
    // Set last, as it describes the time after this row; the stretch before it used the old value.
    probe_ = r.ProbeControls && r.Kind != K::Uninstall;
    last_ = r.Utc;
    lastOffset_ = r.Offset;
}

// `state` over [from, to), over whatever was there.
void TRecordTimeline::Paint(int64_t from, int64_t to, TTimelineState state) {
    if (to <= from) return;
    std::vector<TRecordStretch> out;
    out.reserve(stretches_.size() + 2);
    bool placed = false;
    for (const TRecordStretch& s : stretches_) {
        if (s.To <= from || s.From >= to) {
            if (!placed && s.From >= to) out.push_back({from, to, state}), placed = true;
            out.push_back(s);
            continue;
        }
        if (s.From < from) out.push_back({s.From, from, s.State});
        if (!placed) out.push_back({from, to, state}), placed = true;
        if (s.To > to) out.push_back({to, s.To, s.State});
    }
    // Nothing lay at or after `from`, or the list was empty.
    if (!placed) out.push_back({from, to, state});
    stretches_ = std::move(out);
}

void TRecordTimeline::Finish(int64_t begin, int64_t end,
                             const std::vector<TRecordFileReport>& files,
                             const TRecordOffsets& offsets) {
    // The silent gaps are now final, and Paint would make the stretch indexes in pending_ wrong.
    pending_.clear();
    if (any_) {
        if (end > last_) {
            if (!installed_) {
                Push(last_, end, TTimelineState::NotInstalled);
            } else if (end - last_ <= RECORD_STALE_SECONDS) {
                Push(last_, end, probe_ ? TTimelineState::Probe : TTimelineState::Block);
            } else {
                Push(last_, end, TTimelineState::NoData);
                gaps_.push_back({last_, end, lastOffset_, lastOffset_, TGapCause::RecordEnds, {}});
            }
        }
        if (begin < first_) {
            Paint(begin, first_,
                  firstInstall_ ? TTimelineState::NotInstalled : TTimelineState::NoData);
            if (!firstInstall_)
                gaps_.push_back(
                    {begin, first_, firstOffset_, firstOffset_, TGapCause::RecordStarts, {}});
        }
    }
    // Runs even without rows, and last, so an unread day overrides the stretches already there. A
    // file with no day cannot be placed in time and makes no gap.
    for (const TRecordFileReport& f : files) {
        if (f.State == TRecordFileReport::TState::Read || f.Day == NO_RECORD_DAY) continue;
        // Both ends of the day are resolved separately, so nothing here assumes that they lie
        // 86400 seconds apart.
        const int64_t a = offsets.Resolve(f.Day * 86400), b = offsets.Resolve((f.Day + 1) * 86400);
        Paint(a, b, TTimelineState::NoData);
        gaps_.push_back(
            {a, b, offsets.At(a), offsets.At(b), TGapCause::Unread, FileNameOf(f.Path)});
    }
    // Joins neighbours that Push kept apart as pending or that Paint cut; the gaps keep their own
    // bounds and causes.
    std::vector<TRecordStretch> merged;
    for (const TRecordStretch& s : stretches_) {
        if (!merged.empty() && merged.back().To == s.From && merged.back().State == s.State)
            merged.back().To = s.To;
        else
            merged.push_back(s);
    }
    stretches_ = std::move(merged);
    // The gaps at the start and of unread days were appended late, so discovery order is not time
    // order. Gaps with the same start keep the order they were found in.
    std::stable_sort(gaps_.begin(), gaps_.end(),
                     [](const TRecordGap& x, const TRecordGap& y) { return x.Start < y.Start; });
}

// Each stretch is clipped to the period: one from 0 to 100 gives 30 seconds to a period from 40 to
// 70. Time under no stretch counts for no state, so without rows the sum can fall short of the
// period.
std::array<int64_t, 4> TRecordTimeline::Seconds(int64_t from, int64_t to) const {
    std::array<int64_t, 4> out{};
    for (const TRecordStretch& s : stretches_) {
        const int64_t a = std::max(s.From, from), b = std::min(s.To, to);
        if (b > a) out[static_cast<size_t>(s.State)] += b - a;
    }
    return out;
}
