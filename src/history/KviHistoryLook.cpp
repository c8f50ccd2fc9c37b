/*
 * Builds the legend as a new list in display order, pairing each label with a kind rather than a
 * colour, so that the look still comes from HistoryLook and is not repeated here.
 */
#include "history/KviHistoryLook.h"

std::vector<THistoryLegendItem> HistoryLegend(THistoryLegendSize size) {
    using K = THistoryKind;
    if (size == THistoryLegendSize::Brief)
        return {
            {"probe", K::ProbeControls}, {"block", K::BlockControls}, {"fall-back", K::FallBack}};
    return {
        {"probe reading", K::ProbeReading},        {"probe reading failed", K::FailedReading},
        {"block (validation)", K::BlockReading},   {"probe controls", K::ProbeControls},
        {"block controls", K::BlockControls},      {"fell back", K::FallBack},
        {"option not installed", K::NotInstalled}, {"no data (a gap in the record)", K::NoData}};
}
