/*
 * Starts the built player for a test inside folders of the test's own and reads back what it
 * saved. The constructor creates the runtime and program folders below a TempDir and points the
 * player's environment variables at them, each through a ScopedEnv held until the object goes, so
 * the old values return afterwards. Start runs the binary as a Child with the given arguments, and
 * SavedPaths and SavedCurPlay read the program folder's PlayList.info through a profile snapshot.
 */
#include "support/player_process.h"

#include <sys/stat.h>

#include <utility>

#include "platform/profile/profile.h"

namespace testsupport {

PlayerProcessEnv::PlayerProcessEnv() {
    std::filesystem::create_directories(dir_ / "rt");
    std::filesystem::create_directories(dir_ / "prog");
    ::chmod((dir_ / "rt").c_str(), 0700);
    for (auto [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"MORVANE_RUNTIME_DIR", (dir_ / "rt").string()},
             {"MORVANE_REGISTRY_DB", (dir_ / "reg.db").string()},
             {"MORVANE_PROGRAM_DIR", (dir_ / "prog").string()},
             {"MORVANE_VLC_OPTIONS", "--aout=alsa --alsa-audio-device=null --no-volume-save"},
             {"MORVANE_STATS_SERVER", "http://127.0.0.1:9"},
             {"MORVANE_CONFIG_SERVER", "http://127.0.0.1:9"}})
        env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

std::unique_ptr<Child> PlayerProcessEnv::Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::string(MORVANE_BIN_DIR) + "/morvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Child>(argv);
}

std::vector<std::wstring> PlayerProcessEnv::SavedPaths() const {
    const platform::ProfileSnapshot saved((program() / "PlayList.info").wstring());
    std::vector<std::wstring> paths;
    // Entries are numbered from file1 with no gaps: the first number without a strFilePath ends
    // the list, so an absent file gives no paths.
    for (int n = 1;; ++n) {
        std::wstring path;
        if (!saved.ReadString(L"file" + std::to_wstring(n), L"strFilePath", path)) return paths;
        paths.push_back(path);
    }
}

std::wstring PlayerProcessEnv::SavedCurPlay() const {
    const platform::ProfileSnapshot saved((program() / "PlayList.info").wstring());
    return saved.ReadString(L"CurPlay", L"strFilePath", L"");
}

}  // namespace testsupport
