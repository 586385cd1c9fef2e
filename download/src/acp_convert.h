// The one place where the download stack meets the code-page layer.
#pragma once

#include <string>
#include <string_view>

namespace download::detail {

// ANSI bytes to UTF-8; bytes the code page cannot read become U+FFFD.
std::string AcpToUtf8(std::string_view ansi);
// UTF-8 to ANSI; characters the code page lacks become its default character.
std::string Utf8ToAcp(std::string_view utf8);

// The same without replacing anything: false when the text cannot be converted whole.
bool AcpToUtf8Exact(std::string_view ansi, std::string& utf8);
bool Utf8ToAcpExact(std::string_view utf8, std::string& ansi);
// Text of the named character set (an iconv name) to UTF-8; false when the bytes are no text of it.
bool CharsetToUtf8(std::string_view bytes, const char* charset, std::string& utf8);
// The same for bytes that may not be text of it: a byte that begins no character of the set
// becomes "%XX" (its value in hex), and the text's own '%' "%25", so texts that differ in such
// bytes stay apart and no unreadable byte turns into a separator or a dot.
std::string CharsetToUtf8Escaped(std::string_view bytes, const std::string& charset);
// The character set of the ANSI code page at this moment.
std::string AcpCharset();
bool IsUtf8(std::string_view text);

// The stack's paths are ANSI text; the file system's names are UTF-8, as everywhere in the layers.
inline std::string FsPath(std::string_view ansiPath) { return AcpToUtf8(ansiPath); }
inline std::string AnsiPath(std::string_view fsPath) { return Utf8ToAcp(fsPath); }

}  // namespace download::detail
