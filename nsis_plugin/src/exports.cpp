// The plug-in's exports in the installer's calling form. Only these symbols leave the library.
#include <string>
#include <string_view>

#include "platform/kernel/module.h"
#include "platform/windows/msgbox.h"
#include "platform/installer/nsis.h"
#include "common/file_assoc.h"
#include "download/nd_downloader.h"
#include "download/process_finder.h"
#include "download/system_info.h"
#include "platform/text/codepage.h"
#include "platform/kernel/files.h"
#include "platform/shell/shell.h"
#include "plugin_stack.h"
#include "shortcut_editor.h"

// extern "C" keeps each export's name unmangled, so the installer can find it by its plain name.
#define WZNSIS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An exception must not reach the installer, whose process it would end: what the export had
// not done by then stays undone, and the stack gets what the export promises.
template <typename Body>
void Guarded(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// Module handle null means the running executable. Its folder is cut off at the last '/' or '\',
// so "C:\dl\setup_abc.exe" gives "setup_abc.exe". If GetModuleFileNameA fails it returns 0 and the
// name is empty.
std::string InstallerFileName() {
    char path[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string full(path, n);
    auto slash = full.find_last_of("/\\");
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

}  // namespace

namespace wznsis {

// Gives the text between the end of the first occurrence of marker and the last dot. Marker "_ch"
// in "setup_ch_abc.exe" is found at 5, so from is 8 and the dot is at 12, giving "_abc". An empty
// marker matches at 0 and gives the whole name before its last dot.
std::string InstallChannelFromFileName(const std::string& fileName, const std::string& marker) {
    auto at = fileName.find(marker);
    if (at == std::string::npos) return "_360";
    auto from = at + marker.size();
    auto dot = fileName.rfind('.');
    // A name with no dot after the marker, such as "setup_ch", gives an empty channel rather than
    // "_360".
    if (dot == std::string::npos || dot < from) return "";
    return fileName.substr(from, dot - from);
}

// The video extensions the installer associates, in the order they are written.
const char* const kInstallExtensions[] = {
    "asf",  "avi",  "wm",    "wmp",  "wmv",  "ram",  "rm",   "rmvb",  "rpm",  "rt",    "smil", "scm",
    "m1v",  "m2v",  "m2p",   "m2ts", "mp2v", "mpe",  "mpeg", "mpeg1", "mpeg2", "mpg",  "mpv",  "pss",
    "pva",  "tp",   "tpr",   "ts",   "m4b",  "m4p",  "m4v",  "mp4",   "mpeg4", "3g2",  "3gp",  "3gp2",
    "3gpp", "mov",  "qt",    "f4v",  "flv",  "hlv",  "swf",  "ifo",   "vob",  "amv",   "bik",  "csf",
    "divx", "evo",  "ivm",   "mkv",  "mod",  "mts",  "ogm",  "pmp",   "tod",  "vp6",   "webm", "xlmv",
};

// The install folder with exactly one trailing separator.
std::string FolderWithSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // The separator added is always '/', so "C:\App\\" becomes "C:\App/". A lone "/" is left as it
    // is.
    if (folder != "/") folder += '/';
    return folder;
}

void WriteInstallAssociations(const std::string& installFolder) {
    const std::string folder = FolderWithSeparator(installFolder);
    const std::string icons = folder + "res/";
    for (const char* ext : kInstallExtensions) {
        std::string icon = icons + ext + ".ico";
        // An extension without its own icon in res/ gets the shared VIDEO.ico.
        if (!PathFileExistsA(icon.c_str())) icon = icons + "VIDEO.ico";
        WriteAssociationLayout(ext, icon, folder, true);
    }
    // The shell is told once, after all writes, that associations changed, so icons shown for
    // these files are refreshed.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace wznsis

// Pops folder, titles and arguments in that order. All three are popped before any check, so a
// call with missing values still consumes its arguments. Nothing is pushed.
WZNSIS_EXPORT void ModifyShortcutParam(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                                       extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    std::string folder, titles, arguments;
    wznsis::PopString(folder);
    wznsis::PopString(titles);
    wznsis::PopString(arguments);
    // Empty arguments are allowed and written as they are.
    if (folder.empty() || titles.empty()) return;
    Guarded([&] {
        // COM stays initialised for the whole walk, because each shortcut is opened through
        // CoCreateInstance; it is released when the lambda ends.
        wznsis::ComScope com;
        wznsis::ModifyShortcutsInFolder(folder, titles, arguments);
    });
}

// The installer's window to the front, over whichever window has the foreground now.
WZNSIS_EXPORT void BringToTop(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                              extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    if (!parent) return;
    Guarded([&] {
        const DWORD self = GetCurrentThreadId();
        const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        // Joining this thread's input with the foreground thread's lets SetForegroundWindow take
        // effect. It is skipped when there is no foreground window (thread 0) or the foreground
        // window is already ours.
        const bool attached = front && front != self && AttachThreadInput(self, front, TRUE);
        ShowWindow(parent, SW_SHOW);
        SetForegroundWindow(parent);
        BringWindowToTop(parent);
        // Detaches only what was attached, so the two threads' input does not stay joined after
        // the call.
        if (attached) AttachThreadInput(self, front, FALSE);
    });
}

namespace {

// Pops the link-list address and the target and runs one download. Installer scripts written
// for this plug-in pop nothing after these calls, so the result stays here: a script learns
// it from the target on disk.
template <typename Download>
void RunNdDownload(Download download) {
    std::string address, target;
    wznsis::PopString(address);
    wznsis::PopString(target);
    // Both strings are popped before the check, so a call with one empty value still consumes
    // both.
    if (address.empty() || target.empty()) return;
    Guarded([&] {
        // Each call builds its own downloader, so no state carries over between downloads.
        download::CNDDownloader nd(download::Flavor::Installer);
        download(nd, address, target);
    });
}

}  // namespace

// The second value popped is the folder the zip's content goes to.
WZNSIS_EXPORT void DownloadNdZipContent(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                                        extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    RunNdDownload([](download::CNDDownloader& nd, const std::string& address, const std::string& folder) {
        return nd.DownloadZipFromLinkList(address, folder);
    });
}

// The second value popped is the path of the downloaded file.
WZNSIS_EXPORT void DownloadNdFile(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                                  extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    RunNdDownload([](download::CNDDownloader& nd, const std::string& address, const std::string& file) {
        return nd.DownloadFromLinkList(address, file);
    });
}

// Shows user variable 0 as "$0=<value>" in a message box owned by the installer window, and blocks
// until it is closed. It pops and pushes nothing.
WZNSIS_EXPORT void myFunction(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                              extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    Guarded([&] {
        const char* zero = wznsis::GetUserVariable(0);
        std::string text = "$0=" + std::string(zero ? zero : "") + "\n";
        MessageBoxA(parent, text.c_str(), nullptr, MB_OK);
    });
}

WZNSIS_EXPORT void GetInstallChannel(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                                     extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    std::string marker;
    // With an empty stack the marker is empty, which matches at 0.
    wznsis::PopString(marker);
    std::string channel;
    bool found = false;
    Guarded([&] {
        channel = wznsis::InstallChannelFromFileName(InstallerFileName(), marker);
        found = true;
    });
    // A channel that could not be read is the one of an installer without the marker.
    wznsis::PushString(found ? std::string_view(channel) : std::string_view("_360"));
}

WZNSIS_EXPORT void KillProcess(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                               extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    std::string exeName;
    wznsis::PopString(exeName);
    // An empty name does nothing and pushes nothing.
    if (exeName.empty()) return;
    Guarded([&] {
        CProcessFinder finder(FinderVariant::Installer);
        // Load, the kill and Free run in this order on one finder. An exception from the kill
        // skips Free.
        finder.Load();
        finder.KillProcessByName(platform::WideFromAnsi(exeName).c_str(), 5000);
        finder.Free();
    });
}

WZNSIS_EXPORT void IsWin10(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                           extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    bool ten = false;
    Guarded([&] { ten = download::IsWindows10(); });
    // Pushes "1" or "0"; a check that throws gives "0".
    wznsis::PushInt(ten ? 1 : 0);
}

WZNSIS_EXPORT void MorvaneWriteFileAssoc(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop,
                                         extra_parameters*) {
    wznsis::BeginCall(parent, stringSize, variables, stacktop);
    std::string folder;
    wznsis::PopString(folder);
    // An empty folder writes no associations; nothing is pushed in either case.
    if (folder.empty()) return;
    Guarded([&] { wznsis::WriteInstallAssociations(folder); });
}
