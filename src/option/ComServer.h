#pragma once
// What the DLL's COM units share: the embedded type library, the object and lock counts that
// DllCanUnloadNow answers from, and the option object's creation.
#include <windows.h>
#include <oaidl.h>

#include <atomic>

// The type library in this DLL's own file (resource TYPELIB 1), loaded once and cached.
// Null when it cannot be loaded.
ITypeLib* OptionTypeLib();

// The type information of `guid` (IOption, or the coclass Option).
HRESULT OptionTypeInfo(REFGUID guid, ITypeInfo** out);

extern std::atomic<long> OptionObjects;  // live TOption objects
extern std::atomic<long> FactoryLocks;   // IClassFactory::LockServer(TRUE) minus FALSE

// A new TOption, asked for `iid`.
HRESULT CreateOption(REFIID iid, void** out);

HRESULT RegisterOptionServer();
HRESULT UnregisterOptionServer();

// Called by Install: the library holds a reference to itself until DllCanUnloadNow finds
// nothing of the option left.
void HoldLibrary();
