#include "acp_convert.h"

#include <iconv.h>

#include <strings.h>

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

namespace {

bool IsUtf8Charset(const std::string& charset) {
    return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "UTF8") == 0;
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

// Decoded text as it goes into an escaped name: its own '%' escaped too, so that no text is
// taken for an escaped byte.
void AppendEscapedText(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        if (c == '%') AppendEscapedByte(out, '%');
        else out += c;
    }
}

// Through iconv; false for a set it does not know. A byte that begins no character of the set
// fails the whole, or with escape is written as "%XX" and the conversion goes on behind it.
bool IconvToUtf8(std::string_view bytes, const char* charset, bool escape, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // No character of any of these sets takes more than four bytes of UTF-8 for each byte read.
    std::string buf(bytes.size() * 4 + 4, '\0');
    std::string out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool ok = true;
    for (;;) {
        char* o = buf.data();
        std::size_t oLeft = buf.size();
        const bool stopped = iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1);
        if (!stopped && iconv(cd, nullptr, nullptr, &o, &oLeft) == static_cast<std::size_t>(-1)) ok = escape;
        const std::string_view piece(buf.data(), buf.size() - oLeft);
        if (escape) AppendEscapedText(out, piece);
        else out += piece;
        if (!stopped) break;
        if (!escape) {
            ok = false;
            break;
        }
        AppendEscapedByte(out, static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        if (inLeft == 0) break;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (ok) utf8 = std::move(out);
    return ok;
}

}  // namespace

bool CharsetToUtf8(std::string_view bytes, const char* charset, std::string& utf8) {
    return IconvToUtf8(bytes, charset, false, utf8);
}

std::string CharsetToUtf8Escaped(std::string_view bytes, const std::string& charset) {
    std::string out;
    const bool utf8 = IsUtf8Charset(charset);
    if (!utf8 && IconvToUtf8(bytes, charset.c_str(), true, out)) return out;
    // UTF-8 by the layer's own reading, the one the exact conversions use; of a set iconv does
    // not know, ASCII alone is read.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t len = lead < 0x80 ? 1 : 0;
        if (utf8 && !len) len = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (len && i + len <= bytes.size() && IsUtf8(bytes.substr(i, len))) {
            AppendEscapedText(out, bytes.substr(i, len));
            i += len;
        } else {
            AppendEscapedByte(out, lead);
            ++i;
        }
    }
    return out;
}

std::string AcpCharset() { return platform::AnsiCharset(); }

bool IsUtf8(std::string_view text) {
    std::wstring wide;
    return ToWideExact(CP_UTF8, text, wide);
}

}  // namespace download::detail
