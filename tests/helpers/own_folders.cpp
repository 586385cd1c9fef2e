// Linked into every test program. Its home, desktop folders (data, configuration, cache, the
// trash), runtime folder and, unless a test names one, program folder are folders of its own
// below TMPDIR, made before any test or any library reads them and removed when the program
// ends: nothing a test does reaches the user's own files (their associations, their trash, a
// player they run) or the build folder, and a program run whole, in any order, leaves nothing
// behind. A process a test program starts shares its parent's.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kMark = "MORVANE_TEST_HOME";

struct OwnFolders {
    std::string root;
    pid_t owner = 0;

    OwnFolders() {
        if (getenv(kMark)) return;
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "morvane-home-XXXXXX").string();
        if (ec || !mkdtemp(tmpl.data())) return;
        root = tmpl;
        owner = getpid();
        // The X server of the user's session still lets them in.
        if (const char* home = getenv("HOME"); home && !getenv("XAUTHORITY"))
            setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 1);
        const std::string run = root + "/run";
        ::mkdir(run.c_str(), 0700);
        // What the player keeps beside itself (config.ini, PlayUrl.info, Tmp) stays out of the
        // build folder, where it would pass from one run to the next.
        if (!getenv("MORVANE_PROGRAM_DIR")) {
            const std::string program = root + "/program";
            ::mkdir(program.c_str(), 0700);
            setenv("MORVANE_PROGRAM_DIR", program.c_str(), 1);
        }
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/.local/state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv(kMark, root.c_str(), 1);
    }
    ~OwnFolders() {
        std::error_code ec;
        if (owner == getpid()) std::filesystem::remove_all(root, ec);
    }
};

const OwnFolders g_ownFolders __attribute__((init_priority(101)));

}  // namespace
