// Where the program keeps a settings file of its program folder: there while it can be written,
// else in the user's own folder, made once from the program folder's copy.
#include "platform/kernel/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
