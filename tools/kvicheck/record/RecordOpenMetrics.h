#pragma once
// kvicheck record --openmetrics: the record as OpenMetrics text with a time stamp on every
// sample, which `promtool tsdb create-blocks-from openmetrics` turns into blocks Prometheus
// serves. The series are those of the option's metrics file (control/KviMetricsFormat.h), so
// that a facility's dashboards show the history and the live data alike.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "RecordRead.h"

// Extra labels for every series, such as the instance and job a scrape would add.
using TMetricLabels = std::vector<std::pair<std::string, std::string>>;

// "name=value" as a label: false, with the reason, for a name that is not a label name, that
// Prometheus keeps for itself ("__..."), or that the export sets itself.
bool ParseMetricLabel(const std::string& text, std::pair<std::string, std::string>& label,
                      std::string& why);

// Writes `rows` (in time order) as OpenMetrics, ending "# EOF", in pieces to `write`; the
// number of samples written.
size_t WriteRecordOpenMetrics(std::span<const TRecordRow> rows, const TRecordTexts& texts,
                              const TMetricLabels& labels,
                              const std::function<void(const std::string&)>& write);
