// The real player started by a test, in folders of the test's own: a runtime folder (the window
// station this process shares with it), a registry database and a program folder ("prog"), the
// sound to ALSA's null device, and the report and configuration servers at a closed port of this
// machine, so that nothing waits on the network. Made before the test's first window call.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/temp_dir.h"

namespace testsupport {

class PlayerProcessEnv {
public:
    PlayerProcessEnv();
    const TempDir& dir() const { return dir_; }
    std::filesystem::path program() const { return dir_ / "prog"; }
    // The player of the build started with these arguments.
    static std::unique_ptr<Child> Start(const std::vector<std::string>& args = {});
    // What the program folder's PlayList.info holds: the paths of "file1".. in order, [CurPlay].
    std::vector<std::wstring> SavedPaths() const;
    std::wstring SavedCurPlay() const;

private:
    TempDir dir_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace testsupport
