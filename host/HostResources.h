#pragma once
// What the host process holds right now, for scripts that watch for leaks.
#include <string>

namespace host {

// "resources: private=<bytes> workingset=<bytes> user=<n> gdi=<n> handles=<n>", then the
// same things counted by other means (Wine answers 0 to private, user, gdi and handles):
// "committed=<bytes> heap=<bytes> windows=<n> gdiprobe=<n> handleprobe=<n>"
std::string ResourceLine();

// Committed private memory of this process, by walking its address space (Wine reports no
// PrivateUsage in the process memory counters).
unsigned long long CommittedPrivate();

// Bytes in use in all of the process's heaps (where malloc and new allocate).
unsigned long long HeapInUse();

}  // namespace host
