#include "host/gpu/screenshot.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace host::gpu {
namespace {

struct Kept {
  std::mutex mutex;
  bool registered = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

Kept& KeptImage() {
  static Kept* kept = new Kept;  // never destroyed: the exit writer runs after statics go
  return *kept;
}

const char* ScreenshotPath() {
  const char* path = std::getenv("HOST_SCREENSHOT");
  return path != nullptr && path[0] != '\0' ? path : nullptr;
}

void WriteAtExit() { WriteScreenshotNow(); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void RecordScreenshotImage(uint32_t width, uint32_t height, const void* rgba, uint32_t row_pitch) {
  if (ScreenshotPath() == nullptr || rgba == nullptr) return;
  Kept& kept = KeptImage();
  std::lock_guard<std::mutex> lock(kept.mutex);
  kept.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(kept.rgba.data() + static_cast<size_t>(y) * width * 4,
                static_cast<const uint8_t*>(rgba) + static_cast<size_t>(y) * row_pitch,
                static_cast<size_t>(width) * 4);
  }
  kept.width = width;
  kept.height = height;
  if (!kept.registered) {
    kept.registered = true;
    std::atexit(WriteAtExit);
  }
}

bool WriteScreenshotNow() {
  const char* path = ScreenshotPath();
  if (path == nullptr) return false;
  Kept& kept = KeptImage();
  std::lock_guard<std::mutex> lock(kept.mutex);
  if (kept.rgba.empty()) return false;
  if (!WritePng(path, kept.width, kept.height, kept.rgba)) {
    std::fprintf(stderr, "HOST_SCREENSHOT: cannot write %s\n", path);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<uint64_t>(width) * height * 4) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  *rgba = std::move(pixels);
  return true;
}

}  // namespace host::gpu
