// A desktop of the test's own, as a user of a plain window manager has it with another media
// player installed: every XDG folder in a temporary folder, the system's data folder holding
// the shared MIME database and the other player's entry, which its applications cache makes the
// default of its types until ours is set; xdg-utils in its generic mode (the one it takes under
// openbox or i3), named explicitly so that the test's own desktop decides nothing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class DesktopEnv {
public:
    DesktopEnv();
    std::filesystem::path dataHome() const { return dir_ / "data"; }
    std::filesystem::path configHome() const { return dir_ / "config"; }
    std::filesystem::path systemData() const { return dir_ / "share"; }
    std::filesystem::path mimeApps() const { return configHome() / "mimeapps.list"; }
    std::filesystem::path entry() const { return dataHome() / "applications" / "morvane.desktop"; }
    // An application's desktop entry in the user's applications folder.
    void AddApplication(const std::string& name) const;

    // The other player: installed for the machine, video/mp4, video/x-matroska, video/webm and
    // audio/mpeg among its types; its program is an argument recorder (below).
    static constexpr char kOtherPlayer[] = "other-player.desktop";
    std::filesystem::path otherPlayerProgram() const { return dir_ / "bin" / "other-player"; }

private:
    TempDir dir_;
    ScopedEnv dataHome_, configHome_, dataDirs_, configDirs_, desktop_, menuPrefix_, mailcaps_, browser_;
};

// A stand-in program at `program` that writes the arguments it gets, one a line, to
// `program` + ".argv" and ends.
void WriteArgvRecorder(const std::filesystem::path& program);
// What the recorder at `program` got, once it ran (waited for); empty when it never did. The
// record is taken away, so that the next run is seen afresh.
std::vector<std::string> RecordedArguments(const std::filesystem::path& program);

// Runs a program and returns what it wrote to its standard output, the last newline cut;
// status, when given, gets its exit status (-1 when it did not exit). Not for a launcher: what it
// starts keeps the output open.
std::string ProgramOutput(const std::vector<std::string>& argv, int* status = nullptr);

// Makes this process the reaper of its orphaned descendants (a program that a launcher
// started and left); lists the living descendants whose file is `program`, also those whose
// launcher still waits for them.
void BecomeSubreaper();
std::vector<pid_t> DescendantsRunning(const std::string& program);

}  // namespace testsupport
