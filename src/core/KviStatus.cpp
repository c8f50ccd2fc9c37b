#include "core/KviStatus.h"

namespace {
TStatusSink& Sink() {
    static TStatusSink sink;
    return sink;
}
}  // namespace

void SetStatusSink(TStatusSink sink) {
    Sink() = std::move(sink);
}

void AppendStatus(const std::wstring& line) {
    if (Sink()) Sink()(line);
}
