#pragma once
// How each thing of the history looks, the same in the window and in the record picture, and
// the legend's items. How a hatch is drawn (its lines' angle and spacing) is the renderer's.
#include <string>
#include <vector>

#include "history/KviHistoryPanel.h"
#include "history/KviScale.h"

enum class THistoryFill : uint8_t {
    Solid,
    Hatched,  // lines of `ink` over `colour`
    Wash,     // `colour` at `opacity` over what is under it
};

struct THistoryLook {
    THistoryColour colour;
    THistoryFill fill = THistoryFill::Solid;
    THistoryColour ink{};
    double opacity = 1;
};

constexpr THistoryLook HistoryLook(THistoryKind kind) {
    using K = THistoryKind;
    using F = THistoryFill;
    switch (kind) {
        case K::ProbeReading:
            return {HISTORY_PROBE};
        case K::FailedReading:
            return {HISTORY_FAIL};
        case K::BlockReading:
            return {HISTORY_BLOCK};
        case K::ProbeControls:
            return {HISTORY_PROBE_BAND};
        case K::BlockControls:
            return {HISTORY_BLOCK_BAND, F::Hatched, HISTORY_BLOCK};
        case K::NoData:
            return {HISTORY_NO_DATA, F::Hatched, HISTORY_NO_DATA_INK};
        case K::NotInstalled:
            return {HISTORY_NOT_INSTALLED, F::Hatched, HISTORY_NOT_INSTALLED_INK};
        case K::FallBack:
            return {HISTORY_FAIL, F::Wash, {}, HISTORY_FALL_WASH_OPACITY};
        case K::Return:
            return {HISTORY_RETURN};
        case K::SwitchFailed:
            return {HISTORY_SWITCH_FAILED};
        case K::Setup:
            return {HISTORY_SETUP};
    }
    return {};
}

struct THistoryLegendItem {
    std::string text;
    THistoryKind kind;
    bool operator==(const THistoryLegendItem&) const = default;
};

enum class THistoryLegendSize {
    Brief,  // the window's: the band and the fall-backs, in a word each
    Full,   // the record picture's: everything it shows
};
std::vector<THistoryLegendItem> HistoryLegend(THistoryLegendSize size);
