// The fixtures' full run matches the dump that the Windows services must also give.
#include <fstream>
#include <sstream>

#include "ConfigDump.h"
#include "ConfigTestSupport.h"

namespace kvitest {
namespace {

using ConfigServicesTest = ConfigTest;

TEST_F(ConfigServicesTest, FixturesGiveTheGoldenDump) {
    const std::string data = std::string(KVI_SOURCE_DIR) + "/tests/data/config/";
    // The test's private drive root holds this directory, so TearDown removes it with the rest.
    std::filesystem::create_directories(plat::headless::MapPath(L"C:/KviServices/"));
    const std::string dump =
        DumpConfigBehaviour(std::wstring(data.begin(), data.end()), L"C:/KviServices/");
    // Binary mode compares the line ends as they are, and a missing golden file reads as empty and
    // fails as a difference.
    std::ifstream in(data + "services.golden", std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    if (dump != golden.str()) {
        // Written beside the drive root, not in it, so the dump outlives TearDown.
        const auto actual = std::filesystem::temp_directory_path() / "services.actual";
        std::ofstream(actual, std::ios::binary) << dump;
        ADD_FAILURE() << "the dump differs from services.golden; it is in " << actual.string();
    }
}

}  // namespace
}  // namespace kvitest
