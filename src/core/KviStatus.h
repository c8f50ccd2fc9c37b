#pragma once
// The status memo of the probe control window, the operator's running log. Every part that
// reports progress or failure appends one line here; the window connects itself as the sink
// when it is created and disconnects when it goes. Without a sink, lines go nowhere.
#include <functional>
#include <string>

using TStatusSink = std::function<void(const std::wstring& line)>;

void SetStatusSink(TStatusSink sink);
void AppendStatus(const std::wstring& line);
