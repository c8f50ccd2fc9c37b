#pragma once
// One file checked as the option reads it: its name, its bytes, its entries with the option's
// own reader and look-ups, the banks and the calibration table as the controller would take them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/KviText.h"  // FileNameOf
#include "KvicheckReport.h"
#include "core/KviFamily.h"

// A probe configuration is a few dozen lines; past these the file is surely not one.
constexpr uint64_t MAX_FILE_BYTES = 64u << 20;

// What is checked: a file, or standard input under the name it stands for.
struct TSource {
    std::wstring Path;  // as shown in the report
    std::wstring Name;  // the file name, which decides the kind and the serial number
    std::wstring Dir;   // where its neighbours are looked for; empty for standard input
    const std::vector<uint8_t>* Bytes = nullptr;  // standard input, already read
};

// What comes before a path's last component (FileNameOf), with its separator.
std::wstring DirOf(const std::wstring& path);
// KVI.ini and any other *.ini are settings files; everything else is a probe configuration.
bool IsSettingsName(const std::wstring& name);

TReport CheckFile(const TSource& src, const TKviFamily& family);
