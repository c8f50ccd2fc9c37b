/*
 * Replays the record's rows through a small state machine and turns them into OpenMetrics text.
 * WriteRecordOpenMetrics runs over the rows again for each series with a fresh TShownState: Step
 * applies a row, a callback picks the value or skips the row, and TSeriesWriter holds the sample
 * back until its second is over. Rows must come in time order, since the counters, the serial and
 * the merging of a second build on the rows before. ParseMetricLabel vets an extra label; the
 * writer does not check it again.
 */
#include "RecordOpenMetrics.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "control/KviMetricsFormat.h"

namespace {

// What the option's metrics file would have shown after each row: its state since the last
// install line, as the option counts it. The serial number is the last setup's; before the
// first setup of an install it is that setup's, as the option offers the serial of KVI.ini.
struct TShownState {
    bool installed = true;  // a record holds lines only while the option is installed
    bool watched = false;
    bool probeControls = false;
    std::string serial;
    uint64_t fallBacks = 0, failures = 0, passed = 0, failed = 0;
    // The row's monitoring reading, if it has one.
    bool reading = false, readingOk = false;
    double kelvin = 0;

    void Step(const TRecordRow& r, const TRecordTexts& texts, uint32_t nextSetupSerial) {
        // A reading belongs to its own row, while the rest of the state carries over. readingOk
        // and kelvin may be stale, so they count only while reading is true.
        reading = false;
        switch (r.Kind) {
            case TRecordEventKind::Install:
                *this = TShownState();
                // The reset has just emptied the serial, and the setup that names it comes in a
                // later row.
                serial = texts[nextSetupSerial];
                break;
            case TRecordEventKind::Uninstall:
                // Counters and serial stay, so their series run on unchanged until the next
                // install resets them.
                installed = watched = false;
                break;
            case TRecordEventKind::Setup:
            case TRecordEventKind::Reconfigure:
                serial = texts[r.Note];
                // A setup without the " ok" ending, or one that leaves the block in control, also
                // clears an earlier true.
                watched = texts[r.Event].ends_with(" ok") && r.ProbeControls;
                break;
            case TRecordEventKind::FallBack:
                ++fallBacks;
                break;
            case TRecordEventKind::ValidationPassed:
                ++passed;
                break;
            case TRecordEventKind::ValidationFailed:
                ++failed;
                break;
            default:
                break;
        }
        probeControls = r.ProbeControls;
        // A validation's probe value is not a monitoring reading: it gives no sample and, if
        // invalid, no read failure.
        if (r.HasProbe && !IsValidationEvent(r.Kind)) {
            reading = true;
            readingOk = r.ProbeValid;
            kelvin = r.Probe;
            failures += !r.ProbeValid;
        }
    }
};

std::string Number(double v) {
    // to_chars would write "nan" and "inf", not the spellings used here. For finite values it
    // gives the shortest text that reads back as the same double, whatever the locale.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// One series' samples, a second at a time: rows of one second leave the last one's value, as a
// scrape would have seen it.
class TSeriesWriter {
  public:
    TSeriesWriter(std::string& text, size_t& samples) : text_(text), samples_(samples) {}
    void Add(const std::string& series, int64_t utc, const std::string& value) {
        // Rows at seconds 100, 100 and 101 give two samples: the second row's value at 100, then
        // the one at 101. A new serial changes the series text, so it flushes even within one
        // second.
        if (pending_ && (utc != utc_ || series != series_)) Flush();
        pending_ = true;
        series_ = series;
        utc_ = utc;
        value_ = value;
    }
    // Nothing flushes on destruction: the caller must do it after the last Add or lose the final
    // sample.
    void Flush() {
        if (!pending_) return;
        text_ += series_;
        text_ += ' ';
        text_ += value_;
        text_ += ' ';
        text_ += std::to_string(utc_);
        text_ += '\n';
        ++samples_;
        pending_ = false;
    }

  private:
    std::string& text_;
    size_t& samples_;
    bool pending_ = false;
    std::string series_, value_;
    int64_t utc_ = 0;
};

bool IsLabelName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(k > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

}  // namespace

bool ParseMetricLabel(const std::string& text, std::pair<std::string, std::string>& label,
                      std::string& why) {
    // Splits at the first '=', so "a=b=c" gives the name "a" and the value "b=c"; an empty value
    // is accepted. The label is overwritten even when the result is false.
    const size_t eq = text.find('=');
    label = {text.substr(0, eq), eq == std::string::npos ? "" : text.substr(eq + 1)};
    if (eq == std::string::npos || !IsLabelName(label.first)) {
        why = "not NAME=VALUE with a label name (letters, digits, _)";
        return false;
    }
    if (label.first.rfind("__", 0) == 0) {
        why = "names beginning with __ are Prometheus' own";
        return false;
    }
    for (const char* own : {METRIC_LABEL_SERIAL, METRIC_LABEL_THERMOMETER, METRIC_LABEL_RESULT}) {
        if (label.first == own) {
            why = "the export sets " + label.first + " itself";
            return false;
        }
    }
    return true;
}

size_t WriteRecordOpenMetrics(std::span<const TRecordRow> rows, const TRecordTexts& texts,
                              const TMetricLabels& labels,
                              const std::function<void(const std::string&)>& write) {
    std::string extra;
    for (const auto& [name, value] : labels)
        extra += "," + name + "=\"" + MetricLabelValue(value) + "\"";
    size_t samples = 0;
    std::string text;
    // The serial number of the first setup at or after each row.
    std::vector<uint32_t> nextSetup(rows.size() + 1, 0);
    // Runs backwards so that a row without a setup takes the answer of the row after it; the extra
    // last element, 0, ends the chain. For an install, a reading and a setup with Note 7 the
    // result is 7, 7, 7, 0.
    for (size_t k = rows.size(); k-- > 0;)
        nextSetup[k] = IsSetupEvent(rows[k].Kind) ? rows[k].Note : nextSetup[k + 1];
    // A metric family at a time, as OpenMetrics wants them: one pass over the rows for each of
    // its series, the state run again from the first row.
    auto family = [&](const TMetricDef& m, const std::vector<std::string>& variants,
                      const std::function<bool(const TShownState&, size_t, std::string&)>& value) {
        text += MetricHead(m, true);
        for (size_t v = 0; v < variants.size(); ++v) {
            TShownState s;
            // The rows may begin in the middle of an install, with no install line to set the
            // serial.
            s.serial = texts[nextSetup[0]];
            TSeriesWriter series(text, samples);
            for (size_t k = 0; k < rows.size(); ++k) {
                const TRecordRow& r = rows[k];
                s.Step(r, texts, nextSetup[k]);
                std::string out;
                // Tested after Step, so that a row without a sample still moves the state on.
                if (!value(s, v, out)) continue;
                series.Add(std::string(m.Name) + "{" + METRIC_LABEL_SERIAL + "=\"" +
                               MetricLabelValue(s.serial) + "\"" + extra + variants[v] + "}",
                           r.Utc, out);
                // Hands over about 1 MiB at a time. The text ends on a whole line here, and the
                // pending sample is kept in the series writer, so clearing loses nothing.
                if (text.size() > (1u << 20)) {
                    write(text);
                    text.clear();
                }
            }
            series.Flush();
        }
    };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    const std::vector<std::string> one = {""};

    family(METRIC_INSTALLED, one, [&](const TShownState& s, size_t, std::string& out) {
        out = flag(s.installed);
        return true;
    });
    family(METRIC_PROBE_WATCHED, one, [&](const TShownState& s, size_t, std::string& out) {
        out = flag(s.watched);
        return true;
    });
    const std::string therm = std::string(",") + METRIC_LABEL_THERMOMETER + "=";
    family(METRIC_CONTROL, {therm + "\"probe\"", therm + "\"block\""},
           [&](const TShownState& s, size_t v, std::string& out) {
               // Variant 0 is the probe and 1 the block, so exactly one of the two is 1: with the
               // block in control, v = 0 gives 0 and v = 1 gives 1.
               out = flag(s.probeControls == (v == 0));
               return true;
           });
    family(METRIC_PROBE_KELVIN, one, [&](const TShownState& s, size_t, std::string& out) {
        // A failed reading becomes a NaN sample, while a row without a reading gives none.
        out = s.readingOk ? Number(s.kelvin) : "NaN";
        return s.reading;
    });
    family(METRIC_PROBE_OK, one, [&](const TShownState& s, size_t, std::string& out) {
        out = flag(s.readingOk);
        return s.reading;
    });
    family(METRIC_FALLBACKS, one, [&](const TShownState& s, size_t, std::string& out) {
        out = std::to_string(s.fallBacks);
        return true;
    });
    family(METRIC_READ_FAILURES, one, [&](const TShownState& s, size_t, std::string& out) {
        out = std::to_string(s.failures);
        return true;
    });
    const std::string result = std::string(",") + METRIC_LABEL_RESULT + "=";
    family(METRIC_VALIDATIONS, {result + "\"passed\"", result + "\"failed\""},
           [&](const TShownState& s, size_t v, std::string& out) {
               out = std::to_string(v == 0 ? s.passed : s.failed);
               return true;
           });
    // Must come last; with no rows, the family heads and this line are still written.
    text += "# EOF\n";
    write(text);
    return samples;
}
