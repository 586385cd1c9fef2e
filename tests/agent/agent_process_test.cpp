// The real MorvaneUAC in a process of its own, reached from the test through the window station.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "platform/registry/registry.h"
#include "support/agent_env.h"
#include "support/child.h"
#include "support/hostile_client.h"
#include "support/runtime_folders.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

using testsupport::AgentEnv;
using testsupport::Child;
using testsupport::RegRead;

namespace {

// Runs at static initialization, before any test starts an agent; the comma expression unsets the
// variable and still gives a constant to bind, and the first test names it so that it is kept.
const int kSetup = (unsetenv("DISPLAY"), 0);  // the agent needs no X server

// Each test gets its own AgentEnv; Start launches the agent binary from it as a child process, and
// Window waits until a window with the agent's title exists.
class AgentProcess : public ::testing::Test {
protected:
    AgentEnv env;

    std::unique_ptr<Child> Start() { return std::make_unique<Child>(std::vector<std::string>{env.agentPath()}); }
    HWND Window() { return testsupport::WaitForWindowTitled(kAgentWindowTitle); }

    // Sends the bytes as they are: the NUL only where the text holds one.
    static LRESULT Send(HWND agent, const std::string& bytes) {
        // dwData is 0 and cbData is exactly the string's length, so a trailing NUL is sent only
        // when the caller put one in the bytes; the const_cast is needed only because lpData is
        // not const.
        COPYDATASTRUCT cds{0, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        // SendMessageA blocks until the agent's window procedure returns, so the registry checks
        // that follow already see the command's effect.
        return SendMessageA(agent, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    static std::string Cmd(const std::string& text) { return text + std::string(1, '\0'); }

    // Both roots in one string, so a single comparison catches a change under either of them.
    static std::string Dump() {
        return platform::registry::DumpTree(HKEY_CLASSES_ROOT, L"") + platform::registry::DumpTree(HKEY_CURRENT_USER, L"");
    }
    // Gives "(none)" for a missing value, so a failed expectation prints readable text rather than
    // failing on an empty optional.
    static std::wstring Value(HKEY root, const std::wstring& key, const std::wstring& name) {
        auto v = RegRead(root, key, name);
        return v ? v->text() : L"(none)";
    }
};

TEST_F(AgentProcess, TakesCommandsThroughItsHiddenWindowAndEndsWithZeroOnClose) {
    (void)kSetup;
    env.AddIcon("MP4.ico");
    // Sets an earlier default so the test can check that it is backed up on set and given back on
    // remove.
    testsupport::RegWrite(HKEY_CLASSES_ROOT, L".mp4", L"", L"OtherPlayer.mp4");
    auto agent = Start();
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindowVisible(h));
    // The window is found by its title as soon as it is made; its mark follows right after.
    EXPECT_TRUE(testsupport::WaitFor([&] { return GetPropW(h, L"MorvaneUAC") == reinterpret_cast<HANDLE>(1); }));

    // Each send returns once the agent has done the command.
    EXPECT_EQ(Send(h, Cmd("S-mp4-MP4.ico")), 0);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L"WZfile_mp4\\DefaultIcon", L""), env.InProgram("res/MP4.ico"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L"WZfile_mp4\\shell\\open\\command", L""),
              L"\"" + env.InProgram("morvane") + L"\" \"%1\"");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".mp4", L""), L"WZfile_mp4");
    // The earlier default of .mp4 is kept in the "wzbak" value of the same key.
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".mp4", L"wzbak"), L"OtherPlayer.mp4");
    Send(h, Cmd("S-mkv-MKV.ico"));
    // The environment has no MKV.ico, so the agent falls back to the video icon of its kind.
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L"WZfile_mkv\\DefaultIcon", L""), env.InProgram("res/VIDEO.ico"));

    // Remove deletes the WZfile_ key and puts the backed-up default back as the extension's value.
    Send(h, Cmd("R-mp4-MP4.ico"));
    EXPECT_FALSE(testsupport::RegKeyExists(HKEY_CLASSES_ROOT, L"WZfile_mp4"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".mp4", L""), L"OtherPlayer.mp4");

    // Posted rather than sent, so the test does not block inside the agent's close handling;
    // waitFor then reaps the child and its exit status must be 0.
    ASSERT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
    int status = 0;
    ASSERT_TRUE(agent->waitFor(&status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(AgentProcess, MalformedAndHostileCommandsChangeNothing) {
    testsupport::RegWrite(HKEY_CLASSES_ROOT, L"WZfile_keep\\shell", L"", L"x");
    testsupport::RegWrite(HKEY_CLASSES_ROOT, L".mp4", L"", L"OtherPlayer.mp4");
    const std::string before = Dump();
    auto agent = Start();
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    // Covers truncated fields, an unknown or lower-case operation, a 200-byte extension, path
    // separators and "..", 70000 bytes with no NUL, and NULs inside a field or before the last
    // byte.
    const std::string hostile[] = {
        Cmd("S-mp4"),
        Cmd("S-"),
        Cmd("S"),
        Cmd(""),
        Cmd("X-mp4-MP4.ico"),
        Cmd("s-mp4-MP4.ico"),
        Cmd("S-" + std::string(200, 'a') + "-A.ico"),  // one past the longest extension
        Cmd("S-mp\\4-MP4.ico"),
        Cmd("R-..\\WZfile_keep-A.ico"),
        Cmd("R-keep\\shell-A.ico"),
        Cmd("S-..-A.ico"),
        Cmd("S-mp4-../../x.ico"),
        Cmd("S-mp4-res\\x.ico"),
        std::string(70000, 'S'),                        // long, no NUL
        Cmd(std::string("S-fl\0v-FLV.ico", 14)),       // a NUL inside a field
        Cmd(std::string("S-ok3\0-OK.ico", 13)),
        Cmd("S-ok4-OK.ico") + std::string(1, '\0'),    // a NUL before the last byte
    };
    for (const std::string& bytes : hostile) {
        // Only the first 40 bytes, so the 70000-byte entry does not flood the trace.
        SCOPED_TRACE(bytes.substr(0, 40));
        Send(h, bytes);
        // Compared after every send, so the first command that changes anything is the one named
        // in the trace.
        EXPECT_EQ(Dump(), before);
    }
    // The agent took all that and still works, also with the bytes of a command alone: no NUL is
    // needed.
    Send(h, Cmd("S-ok-OK.ico"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".ok", L""), L"WZfile_ok");
    Send(h, "S-ok2-OK.ico");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".ok2", L""), L"WZfile_ok2");
}

TEST_F(AgentProcess, ASecondAgentEndsWithZeroAndLeavesTheFirstRunning) {
    auto first = Start();
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    // The second instance must exit with 0 on its own while the first keeps its window and still
    // carries out commands.
    auto second = Start();
    int status = 0;
    ASSERT_TRUE(second->waitFor(&status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(IsWindow(h));
    Send(h, Cmd("S-mp4-MP4.ico"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".mp4", L""), L"WZfile_mp4");
}

TEST_F(AgentProcess, OfTwoAgentsStartedAtOnceOneStays) {
    auto a = Start();
    auto b = Start();
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    // Whichever child owns the window is the one that stayed; the other must have exited with 0.
    Child* other = owner == static_cast<DWORD>(a->pid()) ? b.get() : a.get();
    int status = 0;
    ASSERT_TRUE(other->waitFor(&status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(IsWindow(h));
}

TEST_F(AgentProcess, PointerMessagesOfAnotherProcessAreRefusedAndItStaysUp) {
    auto agent = Start();
    HWND h = Window();
    ASSERT_NE(h, nullptr);
    // The raw pointer-carrying messages come from a separate process, and every one must get 0
    // back.
    EXPECT_EQ(testsupport::SendRawFromAnotherProcess(h, testsupport::PointerMessages()), 0);
    int status = 0;
    // A zero timeout only polls: false means the agent is still running, and otherwise the message
    // shows its status.
    EXPECT_FALSE(agent->waitFor(&status, std::chrono::milliseconds(0))) << "the agent ended with status " << status;
    Send(h, Cmd("S-mp4-MP4.ico"));
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, L".mp4", L""), L"WZfile_mp4");

    // A title crosses as a copy of its text, within a bound.
    EXPECT_FALSE(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::wstring(200000, L'x').c_str())));
    wchar_t title[128] = {};
    GetWindowTextW(h, title, 128);
    EXPECT_STREQ(title, kAgentWindowTitle);
    EXPECT_TRUE(SetWindowTextW(h, L"MorvaneUAC – renamed"));
    GetWindowTextW(h, title, 128);
    EXPECT_STREQ(title, L"MorvaneUAC – renamed");
}

TEST_F(AgentProcess, ARuntimeFolderItCannotTrustEndsItWithTheReason) {
    testsupport::TempDir base;
    for (const auto& folder : testsupport::MakeUntrustedRuntimeFolders(base.path())) {
        SCOPED_TRACE(folder.what);
        // Each folder from MakeUntrustedRuntimeFolders is named through MORVANE_RUNTIME_DIR, and
        // the agent's stderr goes to a file.
        testsupport::ScopedEnv runtime("MORVANE_RUNTIME_DIR", folder.path.string());
        const auto errors = base.path() / "stderr.txt";
        testsupport::Child agent({env.agentPath()}, errors.string());
        int status = 0;
        ASSERT_TRUE(agent.waitFor(&status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string said = testsupport::ReadFile(errors);
        // rfind at position 0 tests for a prefix: the message must begin with the folder's path.
        EXPECT_EQ(said.rfind("MorvaneUAC: the runtime folder " + folder.path.string(), 0), 0u) << said;
        EXPECT_NE(said.find(folder.why), std::string::npos) << said;
    }
}

}  // namespace
