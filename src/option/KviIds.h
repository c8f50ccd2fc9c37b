// The option's COM identifiers, declared once. The type library source, the registration
// table, the installer and the test scripts all take them from here (CMake reads the
// KVI_..._UUID lines), so this file must stay plain #define lines that the IDL compiler, the
// C++ compiler and CMake all read.
#pragma once

// The formatter would space the hyphens, which the IDL compiler rejects.
// clang-format off
#define KVI_LIBID_UUID ADD99238-CF18-4263-A640-40EDA2C9F9F7
#define KVI_IID_IOPTION_UUID 18E17121-FA56-471A-9CA2-D0812F3181E6
#define KVI_CLSID_OPTION_UUID 54525371-E1E5-4D5E-B2FB-AAE75C7244AF
// clang-format on

#define KVI_PROGID "KVInsert.Option"

// {XXXXXXXX-...} as a wide string literal.
#define KVI_UUID_QUOTE(x) #x
#define KVI_UUID_TEXT(x) L"{" KVI_UUID_QUOTE(x) L"}"
