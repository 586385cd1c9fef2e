#include "acp_convert.h"

#include <iconv.h>

#include <cerrno>

#include "platform/text/codepage.h"

namespace download::detail {

std::string AcpToUtf8(std::string_view ansi) { return platform::Utf8FromWide(platform::WideFromAnsi(ansi)); }

std::string Utf8ToAcp(std::string_view utf8) { return platform::AnsiFromWide(platform::WideFromUtf8(utf8)); }

namespace {

bool ToWideExact(UINT codePage, std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n) == n;
}

}  // namespace

bool AcpToUtf8Exact(std::string_view ansi, std::string& utf8) {
    std::wstring wide;
    if (!ToWideExact(CP_ACP, ansi, wide)) return false;
    utf8 = platform::Utf8FromWide(wide);
    return true;
}

bool Utf8ToAcpExact(std::string_view utf8, std::string& ansi) {
    std::wstring wide;
    if (!ToWideExact(CP_UTF8, utf8, wide)) return false;
    ansi.clear();
    if (wide.empty()) return true;
    const int n = WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return false;
    ansi.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), ansi.data(), n,
                               nullptr, nullptr) == n;
}

bool CharsetToUtf8(std::string_view bytes, const char* charset, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // No character of any of these sets takes more than four bytes of UTF-8 for each byte read.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
                    iconv(cd, nullptr, nullptr, &o, &oLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return false;
    out.resize(out.size() - oLeft);
    utf8 = std::move(out);
    return true;
}

bool IsUtf8(std::string_view text) {
    std::wstring wide;
    return ToWideExact(CP_UTF8, text, wide);
}

}  // namespace download::detail
