/*
 * Gathers the option's state in s_ and renders it as Prometheus text. Install starts s_ afresh and
 * takes the path; Reading, Setup and Validation then change flags and counts in memory only, while
 * Update adds its two values and calls Write. Write renders through Text and turns a failure into
 * at most a status line. Uninstall writes a last file and clears the path, after which Update does
 * nothing until the next Install.
 */
#include "control/KviMetrics.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "control/KviMetricsFormat.h"
#include "core/KviDays.h"
#include "core/KviFamily.h"
#include "core/KviStatus.h"
#include "core/KviText.h"
#include "platform/Platform.h"

#ifndef KVI_VERSION
#error "KVI_VERSION is the project's version, set by the build"
#endif

namespace {

// The shortest text that reads back as the same float, with "." whatever the locale.
std::string Value(float v) {
    // std::to_chars would spell these nan and inf; the Prometheus text format writes NaN, +Inf and
    // -Inf.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    // 32 bytes hold the shortest form of every float, so the error code is not tested.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace

int64_t UtcSecondsOf(const plat::TLocalTime& t) {
    // The offset counts minutes ahead of UTC, so it is subtracted: 01:00:00 on 1 January 1970 at
    // offset 60 gives 3600 - 3600 = 0.
    return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 + t.Minute * 60 +
           t.Second - int64_t{t.OffsetMinutes} * 60;
}

void TKviMetrics::Install() {
    s_ = TShown();
    s_.path = settings_.MetricsFile;
    s_.installed = true;
}

void TKviMetrics::Uninstall() {
    if (!s_.installed) return;
    // Cleared before the write so that the last file shows 0 for them and the block as the
    // controlling thermometer; the counts keep their values.
    s_.installed = s_.watched = s_.probeControls = s_.readingOk = false;
    s_.recordHeld = 0;
    if (!s_.path.empty()) Write();
    s_.path.clear();
}

void TKviMetrics::Reading(int32_t rc, float probe, TRecordEvent event) {
    // NaN, zero and negative readings fail even with rc 0, so a marker such as -9999 does not pass
    // as a temperature.
    s_.readingOk = rc == 0 && !std::isnan(probe) && probe > 0.0f;
    s_.probe = probe;
    s_.readFailures += !s_.readingOk;
    if (event == TRecordEvent::FallBack) {
        s_.probeControls = false;
        ++s_.fallBacks;
    } else if (event == TRecordEvent::Return) {
        s_.probeControls = true;
    }
}

void TKviMetrics::Setup(bool probeControls) {
    s_.probeControls = probeControls;
}

void TKviMetrics::Validation(bool passed) {
    ++(passed ? s_.passed : s_.failed);
}

void TKviMetrics::Update(bool watched, size_t recordHeld) {
    if (!s_.installed || s_.path.empty()) return;
    s_.watched = watched;
    s_.recordHeld = recordHeld;
    Write();
}

std::string TKviMetrics::Text(int64_t utcSeconds) const {
    const std::string labels =
        std::string(METRIC_LABEL_SERIAL) + "=\"" + MetricLabelValue(Utf8(settings_.KviConfig)) +
        "\"," + METRIC_LABEL_FAMILY + "=\"" +
        MetricLabelValue(Utf8(KviFamily(settings_.ParentProcess).CheckName)) + "\"";
    std::string t;
    t.reserve(2048);
    // The extra labels have to begin with a comma, as they follow the shared ones inside the
    // braces.
    auto sample = [&](const TMetricDef& m, const std::string& value,
                      const std::string& extra = std::string()) {
        t += m.Name;
        t += '{';
        t += labels;
        t += extra;
        t += "} ";
        t += value;
        t += '\n';
    };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };

    t += MetricHead(METRIC_INFO);
    sample(METRIC_INFO, "1",
           std::string(",") + METRIC_LABEL_VERSION + "=\"" + MetricLabelValue(KVI_VERSION) + "\"");
    t += MetricHead(METRIC_INSTALLED);
    sample(METRIC_INSTALLED, flag(s_.installed));
    t += MetricHead(METRIC_PROBE_KELVIN);
    sample(METRIC_PROBE_KELVIN, s_.readingOk ? Value(s_.probe) : "NaN");
    t += MetricHead(METRIC_PROBE_OK);
    sample(METRIC_PROBE_OK, flag(s_.readingOk));
    t += MetricHead(METRIC_PROBE_WATCHED);
    sample(METRIC_PROBE_WATCHED, flag(s_.watched));
    t += MetricHead(METRIC_CONTROL);
    const std::string therm = std::string(",") + METRIC_LABEL_THERMOMETER + "=\"";
    // One flag gives both samples, so exactly one of them is 1.
    sample(METRIC_CONTROL, flag(s_.probeControls), therm + "probe\"");
    sample(METRIC_CONTROL, flag(!s_.probeControls), therm + "block\"");
    t += MetricHead(METRIC_FALLBACKS);
    sample(METRIC_FALLBACKS, std::to_string(s_.fallBacks));
    t += MetricHead(METRIC_READ_FAILURES);
    sample(METRIC_READ_FAILURES, std::to_string(s_.readFailures));
    t += MetricHead(METRIC_VALIDATIONS);
    const std::string result = std::string(",") + METRIC_LABEL_RESULT + "=\"";
    sample(METRIC_VALIDATIONS, std::to_string(s_.passed), result + "passed\"");
    sample(METRIC_VALIDATIONS, std::to_string(s_.failed), result + "failed\"");
    t += MetricHead(METRIC_RECORD_HELD);
    sample(METRIC_RECORD_HELD, std::to_string(s_.recordHeld));
    t += MetricHead(METRIC_UPDATED);
    sample(METRIC_UPDATED, std::to_string(utcSeconds));
    return t;
}

void TKviMetrics::Write() {
    bool ok = false;
    // Nothing of the file may reach the tick that writes it, not even a failed allocation.
    try {
        ok = plat::WriteFileWhole(s_.path, Text(UtcSecondsOf(plat::LocalTimeNow())));
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) {
        if (s_.told) AppendStatus(L"Metrics file " + s_.path + L" written again.");
        s_.failures = 0;
        s_.told = false;
        return;
    }
    // With a limit of 3, failures one and two pass silently and the third is reported; a success
    // in between sets the count back to 0. Once told, the count stands still and nothing more is
    // said until a write works.
    if (s_.told || ++s_.failures < METRICS_FAILURES_TOLD) return;
    s_.told = true;
    AppendStatus(L"ERROR! Unable to write metrics file " + s_.path);
}
