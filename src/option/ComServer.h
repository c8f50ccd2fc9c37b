#pragma once
// What the DLL's COM units share: the embedded type library and the option object's creation.
// The object and lock counts that DllCanUnloadNow answers from are the option state's.
#include <windows.h>
#include <oaidl.h>

// The type library in this DLL's own file (resource TYPELIB 1), loaded once and cached.
// Null when it cannot be loaded.
ITypeLib* OptionTypeLib();

// The type information of `guid` (IOption, or the coclass Option).
HRESULT OptionTypeInfo(REFGUID guid, ITypeInfo** out);

// A new TOption, asked for `iid`.
HRESULT CreateOption(REFIID iid, void** out);

HRESULT RegisterOptionServer();
HRESULT UnregisterOptionServer();

// Called by Install: the library holds a reference to itself until DllCanUnloadNow finds
// nothing of the option left.
void HoldLibrary();
