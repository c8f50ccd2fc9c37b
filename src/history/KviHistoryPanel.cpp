/*
 * Collects a panel's readings, control band and fall-backs in lists. Stretch and FallBack clip to
 * the panel's ends, while Controls takes its changes in time order and enters their times as they
 * are. CutGap rewrites the band already there, so it has to follow the calls that fill it.
 */
#include "history/KviHistoryPanel.h"

#include <algorithm>

void THistoryPanel::Reading(THistoryTime at, double kelvin, THistoryLine line) {
    if (line == THistoryLine::Breaks || lines.empty()) lines.emplace_back();
    lines.back().push_back({at, kelvin});
}

void THistoryPanel::Stretch(THistoryTime a, THistoryTime b, THistoryKind kind) {
    a = std::max(a, from);
    b = std::min(b, to);
    if (b > a) band.push_back({a, b, kind});
}

void THistoryPanel::FallBack(THistoryTime start, THistoryTime end) {
    // Unlike in Stretch, a fall-back of no length is kept, as is one that only touches an end of
    // the panel.
    if (end < from || start > to) return;
    fallBacks.push_back({std::max(start, from), std::min(end, to), THistoryKind::FallBack});
}

void THistoryPanel::Controls(const std::vector<THistoryChange>& changes) {
    for (size_t i = 0; i < changes.size(); ++i) {
        const THistoryChange& c = changes[i];
        const bool last = i + 1 == changes.size();
        // A change holds until the next one; of two at the same time, only the later in the list
        // enters the band.
        const THistoryTime end = last ? to : changes[i + 1].at;
        if (i == 0 && c.at > from) band.push_back({from, c.at, THistoryKind::NotInstalled});
        // The last change holds until now even when it is now: the band ends in its colour.
        if (end <= c.at && !last) continue;
        band.push_back({c.at, end, c.control});
        if (c.fallBack) fallBacks.push_back({c.at, end, THistoryKind::FallBack});
    }
}

void THistoryPanel::CutGap(THistoryTime a, THistoryTime b) {
    std::vector<THistoryStretch> out;
    for (const auto& s : band) {
        // A gap of 10 to 20 in a stretch of 5 to 30 leaves 5 to 10 and 20 to 30.
        if (s.to <= a || s.from >= b) {
            out.push_back(s);
            continue;
        }
        if (s.from < a) out.push_back({s.from, a, s.kind});
        if (s.to > b) out.push_back({b, s.to, s.kind});
    }
    out.push_back({a, b, THistoryKind::NoData});
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.from < y.from; });
    band.swap(out);
}
