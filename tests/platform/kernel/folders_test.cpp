// Where the program keeps a settings file of its program folder: there while it can be written,
// else in the user's own folder, made once from the program folder's copy.
#include "platform/kernel/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "support/small_fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;

namespace {

class SettingsPlace : public ::testing::Test {
protected:
    platform::SettingsFilePlace Place(const std::string& name) {
        return platform::PlaceSettingsFile(platform::WideFromUtf8((program_ / name).string()));
    }
    static std::string PathOf(const platform::SettingsFilePlace& p) { return platform::Utf8FromWide(p.path); }

    testsupport::TempDir dir_;
    fs::path program_ = dir_.path() / "program", config_ = dir_.path() / "config";
    testsupport::ScopedEnv env_{"XDG_CONFIG_HOME", config_.string()};
    void SetUp() override { fs::create_directories(program_); }
};

TEST_F(SettingsPlace, AWritableProgramFolderKeepsItsFiles) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    for (const char* name : {"user.cfg", "PlayList.info"}) {
        const platform::SettingsFilePlace p = Place(name);
        EXPECT_EQ(PathOf(p), (program_ / name).string());
        EXPECT_FALSE(p.userCopy);
        EXPECT_TRUE(p.writable);
    }
    EXPECT_FALSE(fs::exists(config_ / "morvane"));
}

TEST_F(SettingsPlace, APlaceHoldingAFolderGoesToTheUsersFolder) {
    fs::create_directory(program_ / "user.cfg");
    const platform::SettingsFilePlace p = Place("user.cfg");
    EXPECT_EQ(PathOf(p), (config_ / "morvane" / "user.cfg").string());
    EXPECT_TRUE(p.userCopy);
    EXPECT_TRUE(p.writable);
    EXPECT_FALSE(fs::exists(config_ / "morvane" / "user.cfg"));  // nothing to copy
}

TEST_F(SettingsPlace, AReadOnlyProgramFolderIsCopiedOnceIntoTheUsersFolder) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    testsupport::ReadOnlyFolder readOnly(program_);
    ASSERT_TRUE(readOnly.made()) << readOnly.error();

    const platform::SettingsFilePlace p = Place("user.cfg");
    EXPECT_EQ(PathOf(p), (config_ / "morvane" / "user.cfg").string());
    EXPECT_TRUE(p.userCopy && p.writable);
    EXPECT_EQ(ReadFile(config_ / "morvane" / "user.cfg"), "[Global]\nbMute=1\n");
    // What the user changed there is what a later start reads: never copied over again.
    dir_.write("config/morvane/user.cfg", "[Global]\nbMute=0\n");
    EXPECT_EQ(PathOf(Place("user.cfg")), PathOf(p));
    EXPECT_EQ(ReadFile(config_ / "morvane" / "user.cfg"), "[Global]\nbMute=0\n");
    // A file the program folder lacks starts afresh there.
    EXPECT_EQ(PathOf(Place("PlayList.info")), (config_ / "morvane" / "PlayList.info").string());
    EXPECT_FALSE(fs::exists(config_ / "morvane" / "PlayList.info"));
    for (const auto& e : fs::directory_iterator(config_ / "morvane"))
        EXPECT_EQ(e.path().filename(), "user.cfg") << "a temporary copy was left";
}

// Once the user has a copy, it is the file whatever the program folder takes: what was kept
// there is never traded for the program folder's older file.
TEST_F(SettingsPlace, TheUsersCopyStaysTheFileWhenTheProgramFolderTakesWritesAgain) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    const std::string copy = (config_ / "morvane" / "user.cfg").string();
    for (int round = 0; round < 2; ++round) {
        {
            testsupport::ReadOnlyFolder readOnly(program_);
            ASSERT_TRUE(readOnly.made()) << readOnly.error();
            const platform::SettingsFilePlace p = Place("user.cfg");
            EXPECT_EQ(PathOf(p), copy);
            EXPECT_TRUE(p.userCopy && p.writable);
        }
        dir_.write("config/morvane/user.cfg", "[Global]\nbMute=" + std::to_string(round) + "\n");
        const platform::SettingsFilePlace p = Place("user.cfg");
        EXPECT_EQ(PathOf(p), copy);
        EXPECT_TRUE(p.userCopy && p.writable);
        EXPECT_EQ(ReadFile(copy), "[Global]\nbMute=" + std::to_string(round) + "\n");
    }
    EXPECT_EQ(ReadFile(program_ / "user.cfg"), "[Global]\nbMute=1\n");
    // A file of which the user has no copy stays in the program folder that takes it.
    EXPECT_EQ(PathOf(Place("PlayList.info")), (program_ / "PlayList.info").string());

    // The copy cannot be written where the program folder can: it is still what is read, and
    // nothing is written to the program folder that a later start would not read.
    testsupport::ReadOnlyFolder configReadOnly(config_);
    ASSERT_TRUE(configReadOnly.made()) << configReadOnly.error();
    const platform::SettingsFilePlace p = Place("user.cfg");
    EXPECT_EQ(PathOf(p), copy);
    EXPECT_TRUE(p.userCopy);
    EXPECT_FALSE(p.writable);
}

TEST_F(SettingsPlace, NothingWritableReadsWhatThereIs) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    dir_.write("program/PlayList.info", "");
    dir_.write("config/morvane/user.cfg", "[Global]\nbMute=0\n");
    testsupport::ReadOnlyFolder programReadOnly(program_), configReadOnly(config_);
    ASSERT_TRUE(programReadOnly.made() && configReadOnly.made()) << programReadOnly.error() << configReadOnly.error();

    // The user's copy of before is still what is read; where there is none, the program folder's.
    const platform::SettingsFilePlace cfg = Place("user.cfg"), list = Place("PlayList.info");
    EXPECT_EQ(PathOf(cfg), (config_ / "morvane" / "user.cfg").string());
    EXPECT_FALSE(cfg.writable);
    EXPECT_EQ(PathOf(list), (program_ / "PlayList.info").string());
    EXPECT_FALSE(list.writable);
}

// The program folder stops taking writes while the program runs: each settings file moves to the
// user's copy at its first write, whichever writer makes it (a key, a queued whole list, a whole
// text file), and holds the program folder's content with the change. Every later read and write
// goes there, also once the program folder takes writes again, and a later start reads it.
TEST_F(SettingsPlace, AProgramFolderThatStopsTakingWritesMovesEachFileToTheUsersCopy) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    dir_.write("program/PlayList.info", "[file1]\nstrFilePath=/a.mp4\n");
    dir_.write("program/PlayUrl.info", "http://a/\n");
    std::vector<std::wstring> paths;
    for (const char* name : {"user.cfg", "PlayList.info", "PlayUrl.info", "config.ini"}) {
        paths.push_back(Place(name).path);
        ASSERT_EQ(PathOf(Place(name)), (program_ / name).string());
    }
    const std::wstring &cfg = paths[0], &list = paths[1], &url = paths[2], &ini = paths[3];
    ASSERT_TRUE(WritePrivateProfileStringW(L"Volume", L"nVolume", L"7", cfg.c_str()));
    const std::string programCfg = ReadFile(program_ / "user.cfg");
    const fs::path mine = config_ / "morvane";
    {
        testsupport::ReadOnlyFolder readOnly(program_);
        ASSERT_TRUE(readOnly.made()) << readOnly.error();
        EXPECT_TRUE(WritePrivateProfileStringW(L"Window", L"x0", L"5", cfg.c_str()));
        platform::ProfileText text;
        text.AddSection(L"file1");
        text.AddEntry(L"strFilePath", L"/a.mp4");
        text.AddSection(L"file2");
        text.AddEntry(L"strFilePath", L"/b.mp4");
        EXPECT_TRUE(platform::QueueProfileFile(list, std::move(text)));
        EXPECT_TRUE(platform::QueueProfileString(list, L"CurPlay", L"strFilePath", L"/b.mp4"));
        EXPECT_TRUE(platform::FlushProfileWrites(list));
        EXPECT_TRUE(platform::WriteFileAtomic(platform::FsPath(url), "http://a/\nhttp://b/\n"));
        EXPECT_TRUE(WritePrivateProfileStringW(L"UserInfo", L"index", L"57", ini.c_str()));

        EXPECT_EQ(ReadFile(mine / "user.cfg"), "[Global]\nbMute=1\n[Volume]\nnVolume=7\n[Window]\nx0=5\n");
        EXPECT_EQ(ReadFile(mine / "PlayList.info"),
                  "[file1]\nstrFilePath=/a.mp4\n[file2]\nstrFilePath=/b.mp4\n[CurPlay]\nstrFilePath=/b.mp4\n");
        EXPECT_EQ(ReadFile(mine / "PlayUrl.info"), "http://a/\nhttp://b/\n");
        EXPECT_EQ(ReadFile(mine / "config.ini"), "[UserInfo]\nindex=57\n");
        // Read through the paths the program was given.
        EXPECT_EQ(GetPrivateProfileIntW(L"Window", L"x0", 0, cfg.c_str()), 5u);
        EXPECT_EQ(platform::ProfileSnapshot(list).ReadString(L"CurPlay", L"strFilePath", L""), L"/b.mp4");
        std::string history;
        EXPECT_TRUE(platform::ReadWholeFile(platform::FsPath(url), history));
        EXPECT_EQ(history, "http://a/\nhttp://b/\n");
    }
    // Writable again: the copies stay the files.
    EXPECT_TRUE(WritePrivateProfileStringW(L"Window", L"x0", L"6", cfg.c_str()));
    EXPECT_TRUE(platform::WriteFileAtomic(platform::FsPath(url), "http://c/\n"));
    EXPECT_EQ(GetPrivateProfileIntW(L"Window", L"x0", 0, cfg.c_str()), 6u);
    EXPECT_EQ(ReadFile(mine / "PlayUrl.info"), "http://c/\n");
    EXPECT_EQ(ReadFile(program_ / "user.cfg"), programCfg);
    EXPECT_EQ(ReadFile(program_ / "PlayList.info"), "[file1]\nstrFilePath=/a.mp4\n");
    EXPECT_EQ(ReadFile(program_ / "PlayUrl.info"), "http://a/\n");
    EXPECT_FALSE(fs::exists(program_ / "config.ini"));
    for (const char* name : {"user.cfg", "PlayList.info", "PlayUrl.info", "config.ini"})
        EXPECT_EQ(PathOf(Place(name)), (mine / name).string()) << "a later start does not read " << name;
}

// Another start made the user's copy meanwhile (its program folder took no writes): from then on
// this one reads and writes it too, as a start reads it first.
TEST_F(SettingsPlace, AUsersCopyMadeMeanwhileIsReadFirst) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    const std::wstring cfg = Place("user.cfg").path;
    EXPECT_EQ(GetPrivateProfileIntW(L"Global", L"bMute", 0, cfg.c_str()), 1u);
    dir_.write("config/morvane/user.cfg", "[Global]\nbMute=2\n");
    EXPECT_EQ(GetPrivateProfileIntW(L"Global", L"bMute", 0, cfg.c_str()), 2u);
    EXPECT_TRUE(WritePrivateProfileStringW(L"Global", L"nPlayOrder", L"3", cfg.c_str()));
    EXPECT_EQ(ReadFile(config_ / "morvane" / "user.cfg"), "[Global]\nbMute=2\nnPlayOrder=3\n");
    EXPECT_EQ(ReadFile(program_ / "user.cfg"), "[Global]\nbMute=1\n");
}

// A write that finds no place at all fails, leaves every file as it was, and is told to the
// handler: the program folder's file that cannot move, and the user's copy that stopped taking
// writes.
TEST_F(SettingsPlace, AWriteThatFindsNoPlaceIsTold) {
    dir_.write("program/user.cfg", "[Global]\nbMute=1\n");
    dir_.write("config/morvane/PlayUrl.info", "http://a/\n");
    const std::wstring cfg = Place("user.cfg").path, url = Place("PlayUrl.info").path;
    std::vector<bool> told;
    platform::OnSettingsNotKept([&](bool noPlace) { told.push_back(noPlace); });
    {
        testsupport::ReadOnlyFolder program(program_), config(config_);
        ASSERT_TRUE(program.made() && config.made()) << program.error() << config.error();
        EXPECT_FALSE(WritePrivateProfileStringW(L"Window", L"x0", L"5", cfg.c_str()));
        EXPECT_FALSE(platform::WriteFileAtomic(platform::FsPath(url), "http://b/\n"));
    }
    platform::OnSettingsNotKept(nullptr);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(ReadFile(program_ / "user.cfg"), "[Global]\nbMute=1\n");
    EXPECT_FALSE(fs::exists(config_ / "morvane" / "user.cfg"));
    EXPECT_EQ(ReadFile(config_ / "morvane" / "PlayUrl.info"), "http://a/\n");
    // Once the folders take writes again, so does the file's place.
    EXPECT_TRUE(WritePrivateProfileStringW(L"Window", L"x0", L"5", cfg.c_str()));
    EXPECT_EQ(ReadFile(program_ / "user.cfg"), "[Global]\nbMute=1\n[Window]\nx0=5\n");
}

}  // namespace
