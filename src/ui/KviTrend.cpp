/*
 * Keeps a rolling record of probe and block readings, changes of control and silent stretches, and
 * turns it into a view ready to draw. Events enter through the public methods, which pass through
 * Heard to advance the model's clock and drop what has aged out. View then reads the stored queues
 * without changing them, placing everything relative to the last time heard. Time in the picture
 * therefore moves only when an event or a Tick arrives.
 */
#include "ui/KviTrend.h"

#include <algorithm>
#include <cmath>

#include "core/KviNumbers.h"
#include "core/KviText.h"
#include "history/KviHistory.h"
#include "history/KviScale.h"

namespace {

constexpr int64_t kDaySeconds = 24 * 60 * 60;

std::wstring TwoDigits(int64_t v) {
    return std::wstring(v < 10 ? L"0" : L"") + std::to_wstring(v);
}

// Divisions truncate, so 119999 ms still reads "1 min ago".
std::wstring AgeText(uint32_t ms) {
    if (ms < 2000) return L"now";
    if (ms < 60000) return std::to_wstring(ms / 1000) + L" s ago";
    return std::to_wstring(ms / 60000) + L" min ago";
}

}  // namespace

std::wstring TrendKelvinText(double kelvin, int decimals) {
    return WithDecimalSeparator(FixedText(kelvin, decimals), plat::DecimalSeparator()) + L" K";
}

// The seeded change keeps changes_ from ever being empty, which Control relies on when it looks at
// the last entry.
TTrendModel::TTrendModel(const TTrendTime& at) : start_(at.tick), now_(at) {
    changes_.push_back({at.tick, THistoryKind::BlockControls, false});
}

// A window open for 6 minutes gets the 10 minute axis; its opening then lies at 4 minutes, because
// positions are measured back from now at the right edge.
uint32_t TTrendModel::Span() const {
    const uint32_t open = now_.tick - start_;
    for (uint32_t minutes : {2u, 5u, 10u, 15u, 20u})
        if (open <= minutes * 60000u) return minutes * 60000u;
    return TREND_SPAN_MS;
}

void TTrendModel::Heard(const TTrendTime& at) {
    // The tick counter only moves forward here; a step back is taken as no time passing.
    const bool forward = static_cast<int32_t>(at.tick - now_.tick) >= 0;
    // The unsigned difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 counts as 32
    // ms forward. The gap must be noted before now_ moves, since it starts at the old tick.
    if (forward && at.tick - now_.tick > TREND_GAP_MS) gaps_.emplace_back(now_.tick, at.tick);
    now_.local = at.local;
    if (forward) now_.tick = at.tick;
    Prune();
}

void TTrendModel::Prune() {
    while (!samples_.empty() &&
           (!InWindow(samples_.front().tick) || samples_.size() > TREND_MAX_SAMPLES))
        samples_.pop_front();
    // The last change before the window says what held at its start.
    while (changes_.size() > 1 && !InWindow(changes_[1].tick))
        changes_.pop_front();
    // A gap stays until its end leaves the window, so one that is partly visible is still cut.
    while (!gaps_.empty() && !InWindow(gaps_.front().second))
        gaps_.pop_front();
}

void TTrendModel::Reading(const TTrendTime& at, bool ok, float kelvin) {
    Heard(at);
    // Stored with the model's own tick, not the caller's, so samples stay in time order even if
    // the counter steps back.
    samples_.push_back({now_.tick, ok, kelvin, false});
    Prune();
}

void TTrendModel::ValidationReading(const TTrendTime& at, TTrendRead block, float blockKelvin,
                                    TTrendRead probe, float probeKelvin) {
    Heard(at);
    // A failed block reading leaves no sample, while a failed probe reading is kept so that it can
    // be marked.
    if (block == TTrendRead::Ok) samples_.push_back({now_.tick, true, blockKelvin, true});
    if (probe != TTrendRead::NotRead)
        samples_.push_back({now_.tick, probe == TTrendRead::Ok, probeKelvin, false});
    Prune();
}

void TTrendModel::Control(const TTrendTime& at, THistoryKind c, bool fallBack) {
    Heard(at);
    // Repeats add nothing, but a setup that fails during a fall-back does add an entry: the block
    // still controls, yet no longer as a fall-back.
    if (changes_.back().control == c && changes_.back().fallBack == fallBack) return;
    changes_.push_back({now_.tick, c, fallBack});
}

// Only a setup alters probeSetUp_, so a fall-back does not bring up the "no probe" message.
void TTrendModel::Setup(const TTrendTime& at, bool probeControls) {
    probeSetUp_ = probeControls;
    Control(at, probeControls ? THistoryKind::ProbeControls : THistoryKind::BlockControls, false);
}

void TTrendModel::FallBack(const TTrendTime& at) {
    Control(at, THistoryKind::BlockControls, true);
}

void TTrendModel::Return(const TTrendTime& at) {
    Control(at, THistoryKind::ProbeControls, false);
}

void TTrendModel::Tick(const TTrendTime& at) {
    Heard(at);
}

TTrendView TTrendModel::View() const {
    TTrendView v;
    v.span = Span();
    v.now = now_.tick;
    if (!probeSetUp_) v.message = L"No probe thermometer in control";
    v.chart = !samples_.empty();
    THistoryPanel& h = v.history;
    h.to = v.span;

    // The reading: a line broken at each failure and each stretch without data.
    bool any = false;
    double lo = 0, hi = 0;
    const TSample* lastProbe = nullptr;
    const TSample* previous = nullptr;
    bool open = false;
    for (const auto& s : samples_) {
        if (s.block) {
            h.blockReadings.push_back({At(s.tick), s.kelvin});
        } else {
            // Only probe samples are compared here; block readings in between neither break nor
            // bridge the line.
            if (previous && s.tick - previous->tick > TREND_GAP_MS) open = false;
            previous = &s;
            lastProbe = &s;
            if (!s.ok) {
                h.failures.push_back(At(s.tick));
                open = false;
                continue;
            }
            h.Reading(At(s.tick), s.kelvin, open ? THistoryLine::Continues : THistoryLine::Breaks);
            open = true;
        }
        if (!s.ok) continue;
        lo = any ? std::min(lo, static_cast<double>(s.kelvin)) : s.kelvin;
        hi = any ? std::max(hi, static_cast<double>(s.kelvin)) : s.kelvin;
        any = true;
    }

    if (any) {
        // Readings from 4.2 to 4.3 K are widened about their middle to 3.75 to 4.75 K.
        if (hi - lo < TREND_MIN_SPAN_K) {
            const double mid = (lo + hi) / 2;
            lo = mid - TREND_MIN_SPAN_K / 2;
            hi = mid + TREND_MIN_SPAN_K / 2;
        }
        const THistoryAxis axis = HistoryAxis(lo, hi, 3, THistoryEnds::Round);
        v.low = axis.low;
        v.high = axis.high;
        for (const auto& t : axis.ticks)
            v.valueTicks.push_back(
                {t.kelvin, WithDecimalSeparator(t.label, plat::DecimalSeparator())});
    } else {
        // With only failed readings the axis still needs a height, because the strip divides by
        // high minus low.
        v.low = 0;
        v.high = 1;
    }

    if (lastProbe) {
        v.latest = lastProbe->ok ? TrendKelvinText(lastProbe->kelvin, 2) : L"read failed";
        v.age = AgeText(Age(lastProbe->tick));
    }

    // Round times of the local clock as it shows them now, six intervals at most.
    const plat::TLocalTime& t = now_.local;
    const int64_t nowSec = t.Hour * 3600 + t.Minute * 60 + t.Second;
    const int64_t spanSec = v.span / 1000;
    const int64_t step = ClockStep(spanSec, 6);
    int64_t first = (nowSec - spanSec) / step * step;
    // Division truncates towards zero. At 14:05:10 with a 30 minute span and a 300 s step, the
    // start 48910 gives 48900, which lies before the axis, so the first tick becomes 49200, 13:40.
    if (first < nowSec - spanSec) first += step;
    for (int64_t s = first; s <= nowSec; s += step) {
        // Shortly after midnight s can be negative: -600 becomes 85800, labelled 23:50.
        const int64_t ofDay = ((s % kDaySeconds) + kDaySeconds) % kDaySeconds;
        std::wstring label = TwoDigits(ofDay / 3600) + L":" + TwoDigits(ofDay / 60 % 60);
        if (step < 60) label += L":" + TwoDigits(ofDay % 60);
        v.timeTicks.push_back({static_cast<uint32_t>(v.span - (nowSec - s) * 1000), label});
    }

    // The thermometer in control, and the fall-backs; the first change holds from before the
    // axis when it is older.
    std::vector<THistoryChange> changes;
    for (const TChange& c : changes_)
        changes.push_back({InWindow(c.tick) ? At(c.tick) : 0, c.control, c.fallBack});
    h.Controls(changes);
    for (const auto& [from, to] : gaps_)
        h.CutGap(InWindow(from) ? At(from) : 0, At(to));
    return v;
}
