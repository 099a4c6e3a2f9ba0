#pragma once
// HOST_SCREENSHOT=file.png: the last image any swap chain presented is written to that
// file as an RGBA PNG when the process exits (or when WriteScreenshotNow is called).
#include <cstdint>
#include <string>
#include <vector>

namespace host::gpu {

// Keeps a copy of a presented RGBA8 image (rows row_pitch bytes apart) when
// HOST_SCREENSHOT is set; does nothing otherwise. The first call registers the writer
// that runs at exit.
void RecordScreenshotImage(uint32_t width, uint32_t height, const void* rgba, uint32_t row_pitch);
// Writes the kept image to HOST_SCREENSHOT now. False when the switch is unset, nothing
// was presented or the file cannot be written (a message goes to stderr).
bool WriteScreenshotNow();

// Writes tight RGBA8 rows as an 8-bit RGBA PNG; false on any failure.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
// Reads a PNG of any colour type as tight RGBA8 rows; false for a missing or malformed file.
bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba);

}  // namespace host::gpu
