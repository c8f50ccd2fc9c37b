// A process with a second thread raises an exception: Wine turns every OutputDebugStringW into
// one. Under Debian 12's qemu-i386 (7.2) this kills 32-bit Wine ("wine client error", "stack
// smashing detected"), and with it every 32-bit test; qemu 10 runs it. Kept as the smallest
// evidence of that emulator fault, and run first so a bad emulator is named as the cause.
#include <windows.h>

#include <cstdio>

static DWORD WINAPI Idle(void*) {
    ::Sleep(INFINITE);
    return 0;
}

int main() {
    HANDLE thread = ::CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
    if (!thread) return 2;
    for (int i = 0; i < 100; ++i)
        ::OutputDebugStringW(L"one exception per debug line");
    std::puts("second thread and 100 debug exceptions survived");
    return 0;
}
