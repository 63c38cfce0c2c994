/*
 * Builds a whole PNG in memory and writes it in one go: RGBA rows become filtered RGB rows, zlib
 * packs them, and Chunk wraps header, data and end mark. WriteScreenshot adds the folder taken
 * from the environment.
 */
#include "tests/support/png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    // PNG numbers are stored with the high byte first, whatever the machine's own order.
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A chunk: its length, its type and data, and the CRC of type and data.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Be32(out, uint32_t(data.size()));
    // The CRC starts here, as it leaves out the length just written.
    const size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, uint32_t(crc32(0, out.data() + from, uInt(out.size() - from))));
}

}  // namespace

bool WritePngRgb(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    if (w <= 0 || h <= 0 || rgba.size() < size_t(w) * size_t(h) * 4) return false;
    // Each row: filter type 0 (none), then its RGB bytes.
    std::vector<uint8_t> raw;
    // One filter byte goes before each row: a 2 x 2 picture takes 2 * (1 + 6) = 14 bytes.
    raw.reserve(size_t(h) * (1 + 3 * size_t(w)));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            raw.insert(raw.end(), rgba.begin() + long(i), rgba.begin() + long(i + 3));
        }
    }
    // The bound is the worst case compress2 needs room for; the call then sets packedSize to the
    // true length, to which the buffer is cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Be32(header, uint32_t(w));
    Be32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts too, and
    // the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool WriteScreenshot(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
    const char* dir = std::getenv("DM_SCREENSHOT_DIR");
    if (!dir || !*dir) return true;
    std::error_code ignored;
    // An error here is left to show itself when the file cannot be opened.
    std::filesystem::create_directories(dir, ignored);
    return WritePngRgb(std::string(dir) + "/" + name, w, h, rgba);
}
