// The desktop's side of the association writer: the player's desktop entry and the defaults of
// mimeapps.list, in a desktop of the test's own, checked with the desktop's own tools.
#include "common/desktop_assoc.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/error_log.h"
#include "common/file_assoc.h"
#include "support/clips.h"
#include "support/desktop_env.h"
#include "support/registry_db.h"

namespace fs = std::filesystem;
using testsupport::ProgramOutput;
using testsupport::ReadFile;

namespace {

class DesktopAssoc : public ::testing::Test {
protected:
    testsupport::TempRegistry db;
    testsupport::TempDir program;
    testsupport::ScopedEnv dir{"MORVANE_PROGRAM_DIR", program.path().string()};
    testsupport::ScopedEnv runtime{"MORVANE_RUNTIME_DIR", (program.path() / "run").string()};
    testsupport::DesktopEnv desktop;

    // The program folder holds a program, so that the desktop takes the entry that names it.
    DesktopAssoc() { testsupport::WriteArgvRecorder(program.path() / "morvane"); }

    void WriteList(const std::string& text) const {
        std::ofstream(desktop.mimeApps(), std::ios::binary) << text;
    }
    std::string List() const { return ReadFile(desktop.mimeApps()); }
    std::string QueryDefault(const std::string& type) const { return ProgramOutput({"xdg-mime", "query", "default", type}); }
    // GIO's default application of the type, as its own tool prints it.
    static std::string GioDefault(const std::string& type) {
        const std::string out = ProgramOutput({"gio", "mime", type});
        const std::string first = out.substr(0, out.find('\n'));
        return first.substr(first.rfind(": ") == std::string::npos ? 0 : first.rfind(": ") + 2);
    }
    // Opens the file with xdg-open, which starts the application in its generic mode and waits
    // for it; true when it says it did.
    static bool XdgOpen(const fs::path& file) {
        // It opens a file through the desktop's defaults only where a display is named; the
        // programs it starts here need none.
        testsupport::ScopedEnv display{"DISPLAY", ":0"};
        return testsupport::RunProgram({"xdg-open", file.string()}) == 0;
    }
    // A short clip, whose content xdg-utils' generic mode reads its type from.
    fs::path Clip(const std::string& name) const {
        testsupport::ClipOptions o;
        o.seconds = 0.2;
        o.width = o.height = 64;
        o.audioTracks = 0;
        fs::create_directories(program.path() / "clips");
        return testsupport::MakeClip(program.path() / "clips" / name, o);
    }
};

// The user's own lines, comments and groups, in their order.
const char kUsersList[] =
    "# kept by hand\n"
    "[Default Applications]\n"
    "video/mp4=other.desktop;\n"
    "text/plain=editor.desktop\n"
    "\n"
    "# pictures\n"
    "[Added Associations]\n"
    "video/mp4=other.desktop;\n"
    "image/png=viewer.desktop;\n"
    "\n"
    "[X-Own Group]\n"
    "key = value\n";

TEST_F(DesktopAssoc, SetAndRemoveKeepTheUsersFileAndGiveThePreviousDefaultBack) {
    desktop.AddApplication("other.desktop");
    WriteList(kUsersList);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first set" : "second set");
        SetFileAssociation("mp4", "MP4.ico");
        SetFileAssociation("mkv", "MKV.ico");
        EXPECT_EQ(List(),
                  "# kept by hand\n"
                  "[Default Applications]\n"
                  "video/mp4=morvane.desktop;\n"
                  "text/plain=editor.desktop\n"
                  "video/x-matroska=morvane.desktop;\n"
                  "\n"
                  "# pictures\n"
                  "[Added Associations]\n"
                  "video/mp4=morvane.desktop;other.desktop;\n"
                  "image/png=viewer.desktop;\n"
                  "video/x-matroska=morvane.desktop;\n"
                  "\n"
                  "[X-Own Group]\n"
                  "key = value\n");
        EXPECT_EQ(QueryDefault("video/mp4"), "morvane.desktop");
        EXPECT_EQ(QueryDefault("video/x-matroska"), "morvane.desktop");
    }
    RemoveFileAssociation("mkv");
    RemoveFileAssociation("mp4");
    EXPECT_EQ(List(), kUsersList);
    EXPECT_EQ(QueryDefault("video/mp4"), "other.desktop");
}

TEST_F(DesktopAssoc, ADefaultSetWithTheDesktopsToolIsGivenBack) {
    desktop.AddApplication("other.desktop");
    ASSERT_EQ(testsupport::RunProgram({"xdg-mime", "default", "other.desktop", "video/mp4"}), 0);
    ASSERT_EQ(QueryDefault("video/mp4"), "other.desktop");
    SetFileAssociation("mp4", "MP4.ico");
    EXPECT_EQ(QueryDefault("video/mp4"), "morvane.desktop");
    RemoveFileAssociation("mp4");
    EXPECT_EQ(QueryDefault("video/mp4"), "other.desktop");
}

TEST_F(DesktopAssoc, EveryReaderOpensWithThePlayerOverTheMachinesPlayerAndGivesItBack) {
    const fs::path clip = Clip("clip.mp4");
    const fs::path ours = program.path() / "morvane", other = desktop.otherPlayerProgram();
    const std::vector<std::string> theClip{clip.string()};
    auto opensWith = [&](const std::string& entry, const fs::path& program) {
        EXPECT_EQ(QueryDefault("video/mp4"), entry);
        EXPECT_EQ(GioDefault("video/mp4"), entry);
        EXPECT_EQ(testsupport::RunProgram({"gio", "open", clip.string()}), 0);
        EXPECT_EQ(testsupport::RecordedArguments(program), theClip) << "gio open";
        EXPECT_TRUE(XdgOpen(clip));
        EXPECT_EQ(testsupport::RecordedArguments(program), theClip) << "xdg-open";
    };
    {
        SCOPED_TRACE("before the set");
        opensWith(testsupport::DesktopEnv::kOtherPlayer, other);
    }
    {
        SCOPED_TRACE("set");
        SetFileAssociation("mp4", "MP4.ico");
        opensWith("morvane.desktop", ours);
    }
    {
        SCOPED_TRACE("removed");
        RemoveFileAssociation("mp4");
        opensWith(testsupport::DesktopEnv::kOtherPlayer, other);
    }
}

TEST_F(DesktopAssoc, WithoutAPreviousDefaultRemoveDropsTheLines) {
    SetFileAssociation("mp4", "MP4.ico");
    EXPECT_EQ(List(),
              "[Default Applications]\n"
              "video/mp4=morvane.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "video/mp4=morvane.desktop;\n");
    RemoveFileAssociation("mp4");
    EXPECT_EQ(List(), "[Default Applications]\n\n[Added Associations]\n");
}

TEST_F(DesktopAssoc, RemovingWhatWasNeverSetLeavesTheFileAsItIs) {
    // The settings window sends a remove for every unticked extension on each apply.
    const std::string text = "[Default Applications]\r\nvideo/mp4=other.desktop;\r\naudio/mpeg=other.desktop;";
    WriteList(text);
    struct stat before {};
    ASSERT_EQ(::stat(desktop.mimeApps().c_str(), &before), 0);
    for (const char* ext : {"mp4", "mp3", "mkv"}) RemoveFileAssociation(ext);
    struct stat after {};
    ASSERT_EQ(::stat(desktop.mimeApps().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(List(), text);
    // A set and a remove keep the user's line ends and the open last line.
    SetFileAssociation("mkv", "MKV.ico");
    RemoveFileAssociation("mkv");
    EXPECT_EQ(List(), text + "\n\n[Added Associations]");
}

TEST_F(DesktopAssoc, ADefaultTheUserChoseAfterTheSetIsNotTakenBack) {
    SetFileAssociation("mp4", "MP4.ico");
    WriteList("[Default Applications]\nvideo/mp4=mine.desktop;\n");
    RemoveFileAssociation("mp4");
    EXPECT_EQ(List(), "[Default Applications]\nvideo/mp4=mine.desktop;\n");
}

TEST_F(DesktopAssoc, ATypeSharedWithAnExtensionStillAssociatedStaysThePlayers) {
    // .mp4, .m4v and .f4v are all video/mp4; the settings window removes the unticked ones
    // after setting the ticked ones.
    desktop.AddApplication("other.desktop");
    WriteList("[Default Applications]\nvideo/mp4=other.desktop;\n");
    SetFileAssociation("mp4", "MP4.ico");
    SetFileAssociation("m4v", "M4V.ico");
    RemoveFileAssociation("f4v");
    RemoveFileAssociation("m4v");
    EXPECT_EQ(QueryDefault("video/mp4"), "morvane.desktop");
    RemoveFileAssociation("mp4");
    EXPECT_EQ(QueryDefault("video/mp4"), "other.desktop");
}

TEST_F(DesktopAssoc, TypesComeFromTheSharedMimeDatabase) {
    EXPECT_EQ(MediaTypesOfExtension("mp4"), std::vector<std::string>{"video/mp4"});
    EXPECT_EQ(MediaTypesOfExtension("MKV"), std::vector<std::string>{"video/x-matroska"});
    // .ts is also a translation file: only the video type counts.
    EXPECT_EQ(MediaTypesOfExtension("ts"), std::vector<std::string>{"video/mp2t"});
    auto ogg = MediaTypesOfExtension("ogg");
    EXPECT_NE(std::find(ogg.begin(), ogg.end(), "audio/ogg"), ogg.end());
    EXPECT_NE(std::find(ogg.begin(), ogg.end(), "video/ogg"), ogg.end());
    // RealMedia's type is no audio/ name, but the database files it as video.
    EXPECT_EQ(MediaTypesOfExtension("rmvb"), std::vector<std::string>{"application/vnd.rn-realmedia"});
    // A package or a program source of the same extension is no type of the player's.
    EXPECT_EQ(MediaTypesOfExtension("rpm"), std::vector<std::string>{});
    EXPECT_EQ(MediaTypesOfExtension("scm"), std::vector<std::string>{});
    EXPECT_EQ(MediaTypesOfExtension("xlmv"), std::vector<std::string>{});

    // The user's own database comes first.
    fs::create_directories(desktop.dataHome() / "mime");
    std::ofstream(desktop.dataHome() / "mime" / "globs2") << "# own\n50:video/x-own:*.xlmv\n";
    EXPECT_EQ(MediaTypesOfExtension("xlmv"), std::vector<std::string>{"video/x-own"});
}

TEST_F(DesktopAssoc, AnExtensionWithoutAKnownTypeIsLoggedAndSkippedOnTheDesktopOnly) {
    WriteList(kUsersList);
    const int warnings = g_ErrorLog.WarningCount();
    SetFileAssociation("xlmv", "XLMV.ico");
    EXPECT_EQ(g_ErrorLog.WarningCount(), warnings + 1);
    EXPECT_EQ(List(), kUsersList);
    auto v = testsupport::RegRead(HKEY_CLASSES_ROOT, L".xlmv", L"");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text(), L"WZfile_xlmv");
    RemoveFileAssociation("xlmv");
    EXPECT_EQ(List(), kUsersList);
}

TEST_F(DesktopAssoc, ADamagedOrUnreadableListIsReportedAndLeftUnchanged) {
    const std::string damaged[] = {
        std::string(kUsersList) + "this line is no key\n",
        std::string(kUsersList) + "video/webm=\xff\xfe.desktop;\n",
        std::string("[Default Applications]\nvideo/mp4=other.desktop;\n\0\0\0", 51),
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        WriteList(text);
        const int errors = g_ErrorLog.ErrorCount();
        SetFileAssociation("mp4", "MP4.ico");
        EXPECT_EQ(List(), text);
        // The registry's side is written all the same.
        EXPECT_TRUE(testsupport::RegKeyExists(HKEY_CLASSES_ROOT, L"WZfile_mp4"));
        RemoveFileAssociation("mp4");
        EXPECT_EQ(List(), text);
        EXPECT_EQ(g_ErrorLog.ErrorCount(), errors + 2);
    }
    // Something that cannot be read as a file at all.
    fs::remove(desktop.mimeApps());
    fs::create_directories(desktop.mimeApps() / "inside");
    const int errors = g_ErrorLog.ErrorCount();
    SetFileAssociation("mp4", "MP4.ico");
    EXPECT_EQ(g_ErrorLog.ErrorCount(), errors + 1);
    EXPECT_TRUE(fs::is_directory(desktop.mimeApps() / "inside"));
    // A damaged backup keeps the defaults it holds: nothing is changed either.
    fs::remove_all(desktop.mimeApps());
    WriteList(kUsersList);
    std::ofstream(DesktopDefaultsBackupPath()) << "no key here\n";
    SetFileAssociation("mp4", "MP4.ico");
    EXPECT_EQ(List(), kUsersList);
}

TEST_F(DesktopAssoc, TheEntryPassesTheValidatorAndOpensTheFileWhereverTheProgramLies) {
    const fs::path clip = Clip("片段 (1).mp4");
    // Which readers run the program from the folder. A path that needs no quoting in Exec
    // reaches them all. xdg-utils' generic mode takes Exec's first word as it stands, quotes
    // included, so a quoted path never reaches it, and no unquoted form of a path with a blank
    // or a reserved character is read alike by it and by the format. GIO looks for the program
    // before it reads the format's "%%" as "%": only the format's other readers (the validator
    // here) take a folder with a '%'.
    struct Folder {
        std::string name;
        bool gio, xdgUtils;
    } folders[] = {
        {"Morvane", true, true},
        {"播放器", true, true},
        {"Player-2.0_[x]+y,z@=", true, true},
        {"My Player", true, false},
        {"\"q\" $HOME `x` \\ 'a' (1) ~#&;|<>*?", true, false},
        {"100%", false, false},
    };
    // The entry follows the program from folder to folder.
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.name);
        const std::string folder = program.path().string() + "/" + f.name + "/";
        const fs::path player = folder + "morvane";
        testsupport::WriteArgvRecorder(player);
        ASSERT_TRUE(WriteAssociationLayout("mp4", folder + "res/MP4.ico", folder, true));

        int status = -1;
        const std::string complaints = ProgramOutput({"desktop-file-validate", desktop.entry().string()}, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(complaints, "");
        GKeyFile* entry = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(entry, desktop.entry().c_str(), G_KEY_FILE_NONE, nullptr));
        // The format's reading of Exec: a key-file string, split as the shell would, "%%" a '%'.
        gchar* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        ASSERT_TRUE(exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << (exec ? exec : "no Exec");
        std::string first = argv[0];
        for (size_t at = 0; (at = first.find("%%", at)) != std::string::npos; ++at) first.erase(at, 1);
        EXPECT_EQ(first, player.string());
        EXPECT_EQ(std::string(argv[1] ? argv[1] : ""), "%f");
        g_strfreev(argv);
        g_free(exec);
        gchar* icon = g_key_file_get_string(entry, "Desktop Entry", "Icon", nullptr);
        EXPECT_EQ(std::string(icon ? icon : ""), folder + "res/VIDEO.ico");
        g_free(icon);
        gchar* typeList = g_key_file_get_string(entry, "Desktop Entry", "MimeType", nullptr);
        const std::string types = typeList ? typeList : "";
        g_free(typeList);
        for (const char* t : {"video/mp4;", "video/x-matroska;", "audio/mpeg;", "audio/flac;"})
            EXPECT_NE(types.find(t), std::string::npos) << t;
        g_key_file_free(entry);

        if (f.gio) {
            EXPECT_EQ(testsupport::RunProgram({"gio", "open", clip.string()}), 0);
            EXPECT_EQ(testsupport::RecordedArguments(player), std::vector<std::string>{clip.string()}) << "gio open";
        }
        if (!f.xdgUtils) continue;
        EXPECT_EQ(QueryDefault("video/mp4"), "morvane.desktop");
        EXPECT_TRUE(XdgOpen(clip));
        EXPECT_EQ(testsupport::RecordedArguments(player), std::vector<std::string>{clip.string()}) << "xdg-open";
    }
}

}  // namespace
