// Screenshots of what a test read back: a PNG file (8-bit RGB, zlib
// deflate by the zlib library, CRC and chunk layout by the PNG format).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes rows of RGBA pixels from the top (alpha dropped). False when the
// file cannot be written.
bool WritePngRgb(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);
// A screenshot for the README: written as `name` into the folder
// DM_SCREENSHOT_DIR names (made when missing), nothing when it names none.
// False when it was asked for and could not be written.
bool WriteScreenshot(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba);
