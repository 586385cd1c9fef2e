/*
 * Backs TempDir, ScopedEnv and the file and code page helpers: mkdtemp makes a uniquely named
 * folder under the system temporary folder, and ScopedEnv remembers whether and how a variable was
 * set so it can restore or unset it.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/text/codepage.h"

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable string.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string TempDir::read(const std::string& name) const { return ReadFile(path_ / name); }

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string InCodePage(const std::string& utf8, const char* charset) {
    ScopedEnv acp("MORVANE_ACP", charset);
    const std::wstring wide = platform::WideFromUtf8(utf8);
    const int size = static_cast<int>(wide.size());
    // The call without a buffer only measures; WC_ERR_INVALID_CHARS makes a character the code
    // page lacks fail it, so the result is empty rather than holding a default character.
    const int n = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (size == 0 || n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace testsupport
