// The key-value reader through both loaders: the same bytes as the settings file and as a
// probe configuration file, read from a data directory under the headless drive root.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/KviCalData.h"
#include "config/KviIniFile.h"
#include "core/KviErrors.h"
#include "core/KviFamily.h"
#include "core/KviSettings.h"
#include "platform/headless/HeadlessControl.h"

namespace {
std::filesystem::path dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/kvi-fuzz-loaders-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root) std::abort();
    plat::headless::Reset();
    plat::headless::SetDriveRoot(root);
    dir = std::filesystem::path(root) / "C" / "CvCalvaro" / "KVI";
    std::filesystem::create_directories(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"KVI.ini", "F.cfg"})
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TKviIniFile ini;
    TKviSettings settings;
    settings.KviConfig = L"F";
    ini.LoadIniFile(L"C:/CvCalvaro/KVI/", settings);
    // The settings file may name another probe; the configuration file read is ours.
    TKVICalData KVICalData;
    ini.LoadCfgFile(L"C:/CvCalvaro/KVI/", L"F", CALVARO_EXE, KVICalData);
    // Every bank parameter is a number the controller can take as a single float or the
    // default; the table text is whatever the file held, at most its size in characters.
    if (KVICalData.ThermTable.size() > size || KVICalData.MRThermTable.size() > size) std::abort();
    return 0;
}
