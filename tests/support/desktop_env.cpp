/*
 * Builds a throwaway XDG desktop for tests, and gives helpers that run programs and find what they
 * leave running. DesktopEnv's constructor hands the XDG, mailcap and browser variable names, with
 * values under its temporary folder, to ScopedEnv members. It then creates those folders, links
 * the machine's MIME database into the system data folder and installs a second player whose
 * program is an argument recorder. WriteArgvRecorder and RecordedArguments work as a pair: the
 * script writes its arguments to a side file, and the reader waits for that file, reads it and
 * deletes it. BecomeSubreaper must run before DescendantsRunning, so that orphaned children are
 * reparented to this process and their chains can still reach it.
 */
#include "support/desktop_env.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "support/clips.h"
#include "support/wait_for.h"

extern char** environ;

namespace testsupport {

namespace {

// The machine's shared MIME database, which GIO and xdg-mime read the types from (through an
// enclosing DesktopEnv's link, when there is one).
std::filesystem::path SharedMimeDatabase() {
    // An unset or empty XDG_DATA_DIRS falls back to the two folders the XDG base directory
    // specification names as its default.
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream ss(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::error_code ec;
    // The first listed folder holding mime/mime.cache wins, and its mime folder is resolved to a
    // real path; in "/opt/x::/usr/share" the empty entry is skipped.
    for (std::string d; std::getline(ss, d, ':');)
        if (!d.empty() && std::filesystem::exists(d + "/mime/mime.cache", ec)) return std::filesystem::canonical(d + "/mime", ec);
    // Used when no listed folder has a cache.
    return "/usr/share/mime";
}

// Missing parent folders are created first, and an existing file is replaced.
void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// dir_ is declared before the ScopedEnv members, so it already exists when their values are built
// from it.
DesktopEnv::DesktopEnv()
    : dataHome_("XDG_DATA_HOME", (dir_ / "data").string()),
      configHome_("XDG_CONFIG_HOME", (dir_ / "config").string()),
      dataDirs_("XDG_DATA_DIRS", (dir_ / "share").string()),
      configDirs_("XDG_CONFIG_DIRS", (dir_ / "xdg").string()),
      // xdg-utils' generic mode, whatever desktop the developer runs.
      desktop_("XDG_CURRENT_DESKTOP", "X-Generic"),
      menuPrefix_("XDG_MENU_PREFIX", ""),
      // Where xdg-open finds no application it tries the machine's mailcap, which names the
      // machine's players, and then the web browsers: neither may start here.
      mailcaps_("MAILCAPS", (dir_ / "mailcap").string()),
      browser_("BROWSER", "false") {
    std::filesystem::create_directories(dataHome() / "applications");
    std::filesystem::create_directories(configHome());
    std::filesystem::create_directories(dir_ / "xdg");
    std::filesystem::create_directories(systemData());
    // MAILCAPS names this empty file, so the mailcap lookup finds no entries.
    Write(dir_ / "mailcap", "");
    // The link sits where XDG_DATA_DIRS now points, so MIME types resolve from the machine's own
    // database without copying it.
    std::filesystem::create_directory_symlink(SharedMimeDatabase(), systemData() / "mime");

    // The entry's Exec names this recorder with %U, so each URL the player is opened with becomes
    // one recorded line.
    WriteArgvRecorder(otherPlayerProgram());
    Write(systemData() / "applications" / kOtherPlayer,
          "[Desktop Entry]\nType=Application\nName=Other Player\nExec=" + otherPlayerProgram().string() +
              " %U\nMimeType=video/mp4;video/x-matroska;video/webm;audio/mpeg;\n");
    // The applications cache that installing a player builds, as the desktop's own tool makes it.
    RunProgram({"update-desktop-database", (systemData() / "applications").string()});
}

// Exec runs true, so launching the entry succeeds and does nothing. The constructor already made
// the folder, and a file of the same name is overwritten.
void DesktopEnv::AddApplication(const std::string& name) const {
    std::ofstream(dataHome() / "applications" / name) << "[Desktop Entry]\nType=Application\nName=" << name
                                                      << "\nExec=true %f\n";
}

void WriteArgvRecorder(const std::filesystem::path& program) {
    // Writing to .argv.part and then renaming it means RecordedArguments, which waits for .argv to
    // exist, never reads a half-written record.
    Write(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv.part\" && mv \"$0.argv.part\" \"$0.argv\"\n");
    // Read, write and execute for the owner only, enough for the shebang script to run.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::vector<std::string> RecordedArguments(const std::filesystem::path& program) {
    std::filesystem::path record = program;
    record += ".argv";
    std::vector<std::string> out;
    // When WaitFor reports false the record never appeared, and the result stays empty.
    if (!WaitFor([&] { return std::filesystem::exists(record); })) return out;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    // Removing the record makes the next call wait for a fresh run instead of returning these
    // arguments again.
    std::filesystem::remove(record);
    return out;
}

// status starts at -1, so every early return reports that no exit was seen.
std::string ProgramOutput(const std::vector<std::string>& argv, int* status) {
    if (status) *status = -1;
    int fds[2];
    if (argv.empty() || ::pipe(fds) != 0) return "";
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin is /dev/null and its stdout the pipe. Both original pipe ends are closed
    // in the child, so only its stdout holds the write side.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        // The parent's own write end is already closed, so read returns 0 only once every holder
        // of the child's stdout has closed it.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    // A failed spawn returns only after the read end is closed.
    if (rc != 0) return "";
    int st = 0;
    // waitpid is retried after a signal interrupts it. Only a normal exit yields WEXITSTATUS, so a
    // program killed by a signal reports -1.
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Only one trailing newline is cut: "a\n\n" becomes "a\n".
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void BecomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::vector<pid_t> DescendantsRunning(const std::string& program) {
    std::error_code ec;
    // Compared against each process's resolved /proc/<pid>/exe.
    const auto wanted = std::filesystem::canonical(program, ec);
    std::map<long, long> parents;
    std::vector<pid_t> candidates;
    for (const auto& d : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = d.path().filename().string();
        // Only numeric /proc entries are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(d.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the comm may hold blanks, so read after its last ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        // Zombies are skipped: they have ended and only await reaping.
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || state == 'Z') continue;
        // Every living process's parent is kept, not only the candidates', because a chain passes
        // through intermediate processes.
        parents[std::stol(name)] = ppid;
        std::error_code e2;
        // A process whose exe link cannot be resolved leaves e2 set and is not a candidate.
        if (std::filesystem::canonical(d.path() / "exe", e2) == wanted && !e2) candidates.push_back(std::stoi(name));
    }
    std::vector<pid_t> out;
    for (pid_t pid : candidates) {
        // The chain is read at one moment only: a bound keeps a reused number from looping.
        long p = parents[pid];
        // The walk stops at this process, at 1 or 0, or at a parent missing from the snapshot
        // (taken as 0). For example, candidate 500 whose parent 400 has this process as parent
        // counts, while a chain reaching 1 does not.
        for (int step = 0; step < 64 && p > 1 && p != ::getpid(); ++step) p = parents.count(p) ? parents[p] : 0;
        if (p == ::getpid()) out.push_back(pid);
    }
    return out;
}

}  // namespace testsupport
