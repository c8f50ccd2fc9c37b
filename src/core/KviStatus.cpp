/*
 * Routes status lines to the one sink connected last, held with its owner in function-local
 * statics.
 */
#include "core/KviStatus.h"

namespace {
TStatusSink& Sink() {
    static TStatusSink sink;
    return sink;
}
const void*& Owner() {
    static const void* owner = nullptr;
    return owner;
}
}  // namespace

void SetStatusSink(TStatusSink sink, const void* owner) {
    Sink() = std::move(sink);
    Owner() = owner;
}

void DropStatusSink(const void* owner) {
    // The default argument clears the owner along with the sink.
    if (Owner() == owner) SetStatusSink(nullptr);
}

void AppendStatus(const std::wstring& line) {
    if (Sink()) Sink()(line);
}
