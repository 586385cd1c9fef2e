/*
 * Builds zip archives for tests on minizip's writer, then edits the finished file where minizip
 * cannot produce what an item asks for. WriteZip opens each entry with the extended timestamp and
 * Unicode path fields built here, then writes its data and closes it. An entry with a password is
 * compressed and encrypted here and handed to minizip as raw bytes, along with its real CRC and
 * size. Once the archive is closed, PatchHeaders rereads it and overwrites names and sizes in
 * place, pairing central directory entries with items by their order.
 */
#include "support/zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "support/temp_dir.h"

namespace testsupport {

namespace {

// Little-endian, as every zip header field is; 0x5455 comes out as the bytes 0x55 0x54, the
// letters "UT".
void Put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Low half first, so 0x02014b50 is written as "PK\x01\x02".
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

// Local form: every announced time; central form: the modification time only.
std::string ExtendedTimestamp(const ZipItem& it, bool central) {
    // With no time given there is no field at all, so callers can append the result
    // unconditionally.
    if (!it.utModify && !it.utAccess && !it.utCreate) return {};
    // The flags name every time given, even in the central form, which carries only the modify
    // time; modify plus create gives 1|4 = 5.
    unsigned flags = (it.utModify ? 1 : 0) | (it.utAccess ? 2 : 0) | (it.utCreate ? 4 : 0);
    std::string data(1, static_cast<char>(flags));
    if (it.utModify) Put32(data, static_cast<std::uint32_t>(*it.utModify));
    if (!central) {
        if (it.utAccess) Put32(data, static_cast<std::uint32_t>(*it.utAccess));
        if (it.utCreate) Put32(data, static_cast<std::uint32_t>(*it.utCreate));
    }
    std::string field;
    Put16(field, 0x5455);
    // The data is one flag byte plus four per time written, e.g. 9 for modify and access in the
    // local form.
    Put16(field, static_cast<unsigned>(data.size()));
    return field + data;
}

// The Info-ZIP Unicode path field: version 1, the CRC-32 of the stored name, the UTF-8 name.
std::string UnicodePath(const ZipItem& it, const std::string& storedName) {
    if (!it.unicodePath) return {};
    std::string field;
    Put16(field, 0x7075);
    // The size counts the version byte and the 4-byte CRC ahead of the name.
    Put16(field, static_cast<unsigned>(5 + it.unicodePath->size()));
    field.push_back(1);
    // The CRC is taken over the name as stored in the header (the raw name when given), so a
    // reader can see whether the field still belongs to it.
    Put32(field, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size()))));
    return field + *it.unicodePath;
}

// Raw deflate of the data.
std::string Deflate(const std::string& data) {
    z_stream zs{};
    // Negative window bits give raw deflate with no zlib header or trailer, which is the form zip
    // entries hold.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound plus a margin, so that one Z_FINISH call emits the whole stream.
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Traditional PKWARE encryption with its 12-byte header (the check byte is the CRC's top byte).
std::string Encrypt(const std::string& payload, const std::string& password, std::uint32_t crc) {
    const z_crc_t* table = get_crc_table();
    // The three keys start at the format's fixed values and are mixed with each password byte.
    std::uint32_t k[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    auto c32 = [&](std::uint32_t c, unsigned char b) { return table[(c ^ b) & 0xff] ^ (c >> 8); };
    auto update = [&](unsigned char p) {
        k[0] = c32(k[0], p);
        k[1] = (k[1] + (k[0] & 0xff)) * 134775813u + 1;
        k[2] = c32(k[2], static_cast<unsigned char>(k[1] >> 24));
    };
    for (unsigned char c : password) update(c);
    // The first ten header bytes are fixed, so the same item always yields the same archive bytes.
    std::string plain = "0123456789";
    plain.push_back(static_cast<char>((crc >> 16) & 0xff));
    plain.push_back(static_cast<char>(crc >> 24));
    plain += payload;
    std::string out(plain.size(), '\0');
    // Each byte is XORed with a keystream byte taken from k[2], and then the keys absorb the plain
    // byte, so decryption must run in the same order.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        unsigned t = (k[2] & 0xffff) | 2;
        out[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^ ((t * (t ^ 1)) >> 8));
        update(static_cast<unsigned char>(plain[i]));
    }
    return out;
}

// Neither reader checks bounds, so callers test the range first.
std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

unsigned Get16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

void Set32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// What minizip cannot write: raw names (written as placeholders of the same length) and lying
// sizes, patched into the local and the central header of each entry.
bool PatchHeaders(const std::filesystem::path& file, const std::vector<ZipItem>& items) {
    std::string bytes = ReadFile(file);
    auto eocd = bytes.rfind(std::string("PK\x05\x06", 4));
    // The last end record signature is taken, and its 22 fixed bytes must fit in the file.
    if (eocd == std::string::npos || eocd + 22 > bytes.size()) return false;
    // Offset 16 of the end record holds where the central directory starts.
    std::size_t central = Get32(bytes, eocd + 16);
    for (const auto& it : items) {
        // A central header is 46 bytes followed by its name, extra and comment, whose lengths sit
        // at 28, 30 and 32; offset 42 holds the local header's offset.
        if (central + 46 > bytes.size() || Get32(bytes, central) != 0x02014b50u) return false;
        const std::size_t local = Get32(bytes, central + 42);
        const unsigned nameLength = Get16(bytes, central + 28);
        const std::size_t next = central + 46 + nameLength + Get16(bytes, central + 30) + Get16(bytes, central + 32);
        if (local + 30 + nameLength > bytes.size()) return false;
        if (it.rawName) {
            // The raw name must have the length of the placeholder minizip wrote, or every later
            // offset would shift.
            if (it.rawName->size() != nameLength) return false;
            bytes.replace(central + 46, nameLength, *it.rawName);
            bytes.replace(local + 30, nameLength, *it.rawName);
        }
        if (it.declaredSize) {
            // Uncompressed size sits at offset 24 in the central header and offset 22 in the local
            // one; CRC and compressed size stay true.
            Set32(bytes, central + 24, static_cast<std::uint32_t>(*it.declaredSize));
            Set32(bytes, local + 22, static_cast<std::uint32_t>(*it.declaredSize));
        }
        central = next;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool WriteZip(const std::filesystem::path& file, const std::vector<ZipItem>& items) {
    zipFile zf = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const auto& it : items) {
        zip_fileinfo zi{};
        // minizip's dosDate takes the date in the high 16 bits and the time in the low ones.
        zi.dosDate = (static_cast<uLong>(it.dosDate) << 16) | it.dosTime;
        zi.external_fa = it.externalAttr;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size()));
        // Encrypted entries are written raw: the system's minizip cannot encrypt them properly.
        const bool raw = !it.password.empty();
        std::string name = it.rawName ? *it.rawName : it.name;
        // minizip takes a C string, where a NUL would cut the name; '_' keeps its length, so
        // PatchHeaders can restore the raw bytes.
        std::replace(name.begin(), name.end(), '\0', '_');
        const std::string unicode = UnicodePath(it, it.rawName ? *it.rawName : it.name);
        std::string local = ExtendedTimestamp(it, false) + unicode, central = ExtendedTimestamp(it, true) + unicode;
        // Version made by is host << 8 | 20, e.g. 0x0314 for Unix. Flag bit 0 marks encryption and
        // 0x800 a UTF-8 name. With raw set, minizip writes the given bytes as they are.
        int rc = zipOpenNewFileInZip4_64(
            zf, name.c_str(), &zi, local.empty() ? nullptr : local.data(), static_cast<uInt>(local.size()),
            central.empty() ? nullptr : central.data(), static_cast<uInt>(central.size()), nullptr,
            it.stored ? 0 : Z_DEFLATED, it.stored ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
            Z_DEFAULT_STRATEGY, nullptr, 0, static_cast<uLong>((it.host << 8) | 20), (raw ? 1 : 0) | (it.utf8Name ? 0x800 : 0), 0);
        if (rc != ZIP_OK) {
            ok = false;
            break;
        }
        // Encrypted entries are deflated here unless stored, and the CRC supplies the password
        // check bytes.
        std::string bytes = raw ? Encrypt(it.stored ? it.data : Deflate(it.data), it.password, static_cast<std::uint32_t>(crc))
                                : it.data;
        if (!bytes.empty() && zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
            ok = false;
        // A raw entry needs its real size and CRC passed in, as minizip saw only encrypted bytes.
        if ((raw ? zipCloseFileInZipRaw64(zf, it.data.size(), crc) : zipCloseFileInZip(zf)) != ZIP_OK) ok = false;
    }
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    // The file is reread only when some item needs patching, and not at all after a write failure.
    const bool patched = std::any_of(items.begin(), items.end(), [](const ZipItem& it) { return it.rawName || it.declaredSize; });
    return ok && (!patched || PatchHeaders(file, items));
}

}  // namespace testsupport
