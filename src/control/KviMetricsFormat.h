#pragma once
// The metrics the option publishes for Prometheus, in one place: their names, kinds and help
// texts, as the option's metrics file (control/KviMetrics.cpp) writes them and kvicheck's
// OpenMetrics export of the record names them too, so a dashboard reads both alike. It includes
// nothing of the option.
#include <string>
#include <string_view>

// Every series carries these two labels; the info metric adds the version.
inline constexpr char METRIC_LABEL_SERIAL[] = "serial";
inline constexpr char METRIC_LABEL_FAMILY[] = "family";
inline constexpr char METRIC_LABEL_VERSION[] = "version";

struct TMetricDef {
    const char* Name;  // a counter's name ends in _total, as the text format writes it
    const char* Type;  // "gauge" or "counter"
    const char* Help;
};

inline constexpr TMetricDef METRIC_INFO = {"kvi_info", "gauge", "The option's version; always 1."};
inline constexpr TMetricDef METRIC_INSTALLED = {
    "kvi_installed", "gauge", "1 while the option is installed in the host, 0 after it left."};
inline constexpr TMetricDef METRIC_PROBE_KELVIN = {
    "kvi_probe_temperature_kelvin", "gauge",
    "The probe thermometer's last monitoring reading; NaN when it failed or none was made."};
inline constexpr TMetricDef METRIC_PROBE_OK = {
    "kvi_probe_reading_ok", "gauge",
    "1 when the probe thermometer's last monitoring reading was good, else 0."};
inline constexpr TMetricDef METRIC_PROBE_WATCHED = {
    "kvi_probe_watched", "gauge",
    "1 while the probe is set up to control and its thermometer is read every second."};
inline constexpr TMetricDef METRIC_CONTROL = {
    "kvi_control_thermometer", "gauge",
    "1 for the thermometer that controls the temperature (label thermometer), 0 for the other."};
inline constexpr TMetricDef METRIC_FALLBACKS = {
    "kvi_fallbacks_total", "counter",
    "Times control fell back from the probe to the block thermometer since install."};
inline constexpr TMetricDef METRIC_READ_FAILURES = {
    "kvi_probe_reading_failures_total", "counter",
    "Failed monitoring readings of the probe thermometer since install."};
inline constexpr TMetricDef METRIC_VALIDATIONS = {
    "kvi_validations_total", "counter",
    "Validations of the probe against the block thermometer since install, by result."};
inline constexpr TMetricDef METRIC_RECORD_HELD = {
    "kvi_record_lines_held", "gauge",
    "Record lines held in memory because the record file refused them."};
inline constexpr TMetricDef METRIC_UPDATED = {
    "kvi_last_update_timestamp_seconds", "gauge",
    "When the option last wrote this file, in seconds since 1970 (UTC)."};

// The label that tells the two thermometers of METRIC_CONTROL apart, and the two results of
// METRIC_VALIDATIONS.
inline constexpr char METRIC_LABEL_THERMOMETER[] = "thermometer";
inline constexpr char METRIC_LABEL_RESULT[] = "result";

// A label value as the text formats quote it: backslash, double quote and line feed escaped.
// The serial number is typed by the operator, so it may hold any of them.
inline std::string MetricLabelValue(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// "# HELP name text\n# TYPE name type\n". OpenMetrics names a counter's family without _total.
inline std::string MetricHead(const TMetricDef& m, bool openMetrics = false) {
    std::string name = m.Name;
    if (openMetrics && std::string_view(m.Type) == "counter") name.resize(name.size() - 6);
    return "# HELP " + name + " " + m.Help + "\n# TYPE " + name + " " + m.Type + "\n";
}
