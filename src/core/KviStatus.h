#pragma once
// The status memo of the probe control window, the operator's running log. Every part that
// reports progress or failure appends one line here; the option connects the window's memo as
// the sink when it creates the window and disconnects it before the window goes. Without a
// sink, lines go nowhere.
#include <functional>
#include <string>

using TStatusSink = std::function<void(const std::wstring& line)>;

// `owner` is who connects the sink; DropStatusSink disconnects it only for that owner, so a
// window freed after a newer one connected does not cut the newer one off.
void SetStatusSink(TStatusSink sink, const void* owner = nullptr);
void DropStatusSink(const void* owner);
void AppendStatus(const std::wstring& line);
