// Paths as the headless backend opens them ("C:/..." under its drive root).
#include <filesystem>

#include "KvicheckPath.h"
#include "core/KviText.h"
#include "platform/headless/HeadlessControl.h"

TPathInfo PathInfo(const std::wstring& path) {
    std::error_code ec;
    const std::filesystem::path p = plat::headless::MapPath(path);
    const auto st = std::filesystem::status(p, ec);
    TPathInfo info;
    if (ec || !std::filesystem::exists(st)) return info;
    if (std::filesystem::is_directory(st)) {
        info.Kind = TPathKind::Directory;
    } else if (std::filesystem::is_regular_file(st)) {
        info.Kind = TPathKind::File;
        info.Size = std::filesystem::file_size(p, ec);
    } else {
        info.Kind = TPathKind::Other;
    }
    return info;
}

std::vector<std::wstring> ListDirectory(const std::wstring& dir) {
    std::vector<std::wstring> names;
    std::error_code ec;
    // Names are UTF-8 bytes here; asking the library for wide text depends on the locale and
    // throws on any non-ASCII name under the default one.
    for (const auto& e : std::filesystem::directory_iterator(plat::headless::MapPath(dir), ec))
        names.push_back(FromUtf8(e.path().filename().string()));
    return names;
}
