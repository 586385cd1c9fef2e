// The real player under Xvfb going through its stored list by the play order, an address among
// its files: started on the first file, it plays the address served from 127.0.0.1 and then the
// file after it. What counts is what the player tells the server and leaves in PlayList.info.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/windows/winuser.h"
#include "player/app/instance.h"
#include "support/child.h"
#include "support/clips.h"
#include "support/http_server.h"
#include "support/player_process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;

namespace {

class PlayOrderPlayerX : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::HasDisplay()); }

    // Before any window call of this process: it shares the window station with the player.
    testsupport::PlayerProcessEnv env_;
    const testsupport::TempDir& dir_ = env_.dir();
};

TEST_F(PlayOrderPlayerX, TheFileAfterAnAddressRowPlaysWhenTheAddressEnds) {
    const fs::path c1 = testsupport::MakeVideoClip(dir_ / "c1.mp4", 1.0);
    const fs::path c2 = testsupport::MakeVideoClip(dir_ / "c2.mp4", 1.0);
    const fs::path c3 = testsupport::MakeVideoClip(dir_ / "c3.mp4", 2.0);
    const std::string served = testsupport::ReadFile(c2);
    testsupport::HttpServer server;
    server.Handle("/c2.mp4", [&](const testsupport::HttpRequest& r) { return testsupport::RangedReply(r, served); });
    const std::vector<std::string> rows{c1.string(), server.url("/c2.mp4"), c3.string()};
    std::string list;
    for (size_t n = 0; n < rows.size(); ++n)
        list += "[file" + std::to_string(n + 1) + "]\nstrFilePath=" + rows[n] +
                "\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=0\nstrGroup=\nbPlayed=0\n";
    dir_.write("prog/PlayList.info", list);
    dir_.write("prog/user.cfg", "[Global]\nnTopMostMode=2\nnPlayOrder=2\nbAddSimilarFile=0\n");

    std::unique_ptr<testsupport::Child> player = testsupport::PlayerProcessEnv::Start({c1.string()});
    EXPECT_TRUE(server.WaitForRequests(1, "/c2.mp4", std::chrono::seconds(60)));
    EXPECT_TRUE(WaitFor([&] { return env_.SavedCurPlay() == c3.wstring(); }, std::chrono::seconds(60)))
        << platform::Utf8FromWide(env_.SavedCurPlay());

    HWND main = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (main = FindRunningInstanceWindow()) != nullptr; }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    int status = -1;
    ASSERT_TRUE(player->waitFor(&status, std::chrono::seconds(60)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The list keeps its three rows, the address's once.
    std::vector<std::wstring> saved;
    for (const std::string& row : rows) saved.push_back(platform::WideFromUtf8(row));
    EXPECT_EQ(env_.SavedPaths(), saved);
}

}  // namespace
