// Build-time generator of the plot font.
//
// Reads an 8 x 16 PSF console font (PSF1 or PSF2, gzip-compressed as the
// console fonts of Debian are shipped), finds for every character of the PC
// character set (code page 437) the glyph that the font's Unicode table
// assigns to it, and writes a C++ source with the 256 glyphs in code-page
// order. The Unicode value of each code-page character comes from the
// system's iconv ("IBM437"). Characters that are control codes in iconv's
// table or have no glyph in the font are left blank; the build fails when
// the printable ASCII range or the full block 0xDB is not covered.
//
//   make_font <font.psf.gz> <output.cpp>
#include <iconv.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int glyphHeight = 16;

struct Font {
    std::vector<std::array<std::uint8_t, glyphHeight>> glyphs;
    std::map<char32_t, int> glyphOfCodePoint;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "make_font: %s\n", message.c_str());
    return false;
}

bool readCompressed(const char* path, std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) return fail(std::string("cannot open ") + path);
    std::uint8_t buffer[65536];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = got == 0;
    gzclose(file);
    return ok ? true : fail(std::string("cannot read ") + path);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Decode one UTF-8 sequence of the PSF2 table; false at a malformed byte.
bool decodeUtf8(const std::vector<std::uint8_t>& b, std::size_t& at, char32_t& cp) {
    const std::uint8_t lead = b[at++];
    int more = 0;
    if (lead < 0x80) {
        cp = lead;
        return true;
    }
    if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1F;
        more = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0F;
        more = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07;
        more = 3;
    } else
        return false;
    for (; more > 0; --more) {
        if (at >= b.size() || (b[at] & 0xC0) != 0x80) return false;
        cp = cp << 6 | (b[at++] & 0x3F);
    }
    return true;
}

bool parsePsf(const std::vector<std::uint8_t>& b, Font& font) {
    std::size_t glyphCount = 0, offset = 0, tableAt = 0;
    bool hasTable = false, utf8 = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        // PSF1: 4-byte header, width 8, height b[3], 256 or 512 glyphs.
        if (b[3] != glyphHeight) return fail("the font is not 16 pixels high");
        glyphCount = (b[2] & 0x01) ? 512 : 256;
        hasTable = (b[2] & 0x06) != 0;
        offset = 4;
    } else if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
        // PSF2: 32-byte header with the sizes; the table is UTF-8.
        offset = le32(b, 8);
        hasTable = (le32(b, 12) & 0x01) != 0;
        glyphCount = le32(b, 16);
        if (le32(b, 20) != glyphHeight || le32(b, 24) != glyphHeight || le32(b, 28) != 8)
            return fail("the font is not 8 x 16 pixels");
        utf8 = true;
    } else {
        return fail("not a PSF font");
    }
    tableAt = offset + glyphCount * glyphHeight;
    if (b.size() < tableAt) return fail("the font file is cut short");
    font.glyphs.resize(glyphCount);
    for (std::size_t g = 0; g < glyphCount; ++g)
        std::memcpy(font.glyphs[g].data(), &b[offset + g * glyphHeight], glyphHeight);
    if (!hasTable) return fail("the font has no Unicode table");

    // One entry per glyph: single code points, then sequences (ignored),
    // ended by the terminator.
    std::size_t at = tableAt;
    for (std::size_t g = 0; g < glyphCount; ++g) {
        bool inSequence = false;
        for (;;) {
            if (at >= b.size()) return fail("the Unicode table is cut short");
            char32_t cp = 0;
            if (utf8) {
                if (b[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (b[at] == 0xFE) {
                    ++at;
                    inSequence = true;
                    continue;
                }
                if (!decodeUtf8(b, at, cp)) return fail("malformed UTF-8 in the Unicode table");
            } else {
                if (at + 1 >= b.size()) return fail("the Unicode table is cut short");
                cp = char32_t(b[at]) | char32_t(b[at + 1]) << 8;
                at += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) {
                    inSequence = true;
                    continue;
                }
            }
            if (!inSequence) font.glyphOfCodePoint.emplace(cp, static_cast<int>(g));
        }
    }
    return true;
}

// Unicode value of each byte of code page 437, from iconv; 0 where iconv
// gives a control code.
bool codePageToUnicode(std::array<char32_t, 256>& unicode) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return fail("iconv has no IBM437 table");
    bool ok = true;
    for (int c = 0; c < 256; ++c) {
        char in[1] = {static_cast<char>(c)};
        unsigned char out[4] = {0, 0, 0, 0};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            ok = fail("iconv cannot convert code page character " + std::to_string(c));
            break;
        }
        const char32_t cp = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
        unicode[static_cast<std::size_t>(c)] = (cp < 0x20 || cp == 0x7F) ? 0 : cp;
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font <font.psf.gz> <output.cpp>\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    Font font;
    std::array<char32_t, 256> unicode{};
    if (!readCompressed(argv[1], bytes) || !parsePsf(bytes, font) || !codePageToUnicode(unicode)) return 1;

    std::array<std::array<std::uint8_t, glyphHeight>, 256> table{};
    std::string missing;
    for (int c = 0; c < 256; ++c) {
        const char32_t cp = unicode[static_cast<std::size_t>(c)];
        if (cp == 0) continue;
        auto found = font.glyphOfCodePoint.find(cp);
        if (found == font.glyphOfCodePoint.end()) {
            if ((c >= 0x20 && c < 0x7F) || c == 0xDB) missing += " " + std::to_string(c);
            continue;
        }
        table[static_cast<std::size_t>(c)] = font.glyphs[static_cast<std::size_t>(found->second)];
    }
    if (!missing.empty()) {
        fail(std::string(argv[1]) + " has no glyph for code page characters" + missing);
        return 1;
    }

    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated at build time by make_font from " << argv[1] << ".\n"
        << "// The 8 x 16 glyphs of code page 437, one byte per pixel row, leftmost pixel in bit 7.\n"
        << "#include \"graphics/font.hpp\"\n\nnamespace zorvek {\n\n"
        << "const std::uint8_t codePageGlyphs[256][glyphRows] = {\n";
    for (int c = 0; c < 256; ++c) {
        out << "    {";
        for (int r = 0; r < glyphHeight; ++r) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", table[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
            out << hex << (r + 1 < glyphHeight ? ", " : "");
        }
        out << "},  // " << c << "\n";
    }
    out << "};\n\n}  // namespace zorvek\n";
    out.close();
    if (!out) {
        fail(std::string("cannot write ") + argv[2]);
        return 1;
    }
    return 0;
}
