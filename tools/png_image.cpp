/*
 * Builds a PNG in memory. encodePng samples colorAt for each pixel into unfiltered scanlines and
 * wraps them in a zlib stream of stored blocks. It then frames the header, the image data and the
 * end marker as chunks. Each chunk gets a big-endian length prefix and a CRC that crc32 computes
 * from the position where the chunk type starts, so the CRC covers the type and the data but not
 * the length.
 */
#include "tools/png_image.h"

#include <algorithm>
#include <array>

namespace korvalo::sim {

namespace {

std::uint32_t crc32(const std::string& data, std::size_t from) {
    // The table is built once, on the first call; 0xEDB88320 is the reflected CRC-32 polynomial
    // that PNG uses.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBigEndian(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void putChunk(std::string& png, const char* type, const std::string& data) {
    putBigEndian(png, std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    png += type;
    png += data;
    putBigEndian(png, crc32(png, typeAt));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string storedZlib(const std::string& raw) {
    // 0x78 0x01 is a zlib header for deflate with a 32K window and no preset dictionary; its check
    // bits make the two-byte value a multiple of 31.
    std::string z = "\x78\x01";
    std::size_t at = 0;
    do {
        // A stored block carries at most 65535 bytes. It starts with a byte whose lowest bit marks
        // the final block, followed by the length and its one's complement, low byte first.
        // Because this is a do-while, an empty raw still yields one empty final block.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool final = at + n == raw.size();
        z += char(final ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed data, written big-endian after the last block as the zlib
    // trailer.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(z, (b << 16) | a);
    return z;
}

}  // namespace

std::string encodePng(int width, int height,
                      const std::function<std::uint32_t(int, int)>& colorAt) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    putChunk(png, "IHDR", header);
    std::string raw;
    raw.reserve(std::size_t(height) * (1 + 3 * std::size_t(width)));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colorAt(x, y);
            raw += char(c >> 16);
            raw += char(c >> 8);
            raw += char(c);
        }
    }
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", "");
    return png;
}

}  // namespace korvalo::sim
