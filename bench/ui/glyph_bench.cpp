// Glyph cache against FreeType: caching the printable ASCII set cold against FreeType's
// own render loop, the glow pass per glyph, and glyph rectangle look-ups against
// FreeType's small-bitmap cache.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics_device/device_binding.h"
#include "host/gpu/testing.h"
#include "ui/text/font.h"
#include "ui/text/glyph_glow.h"

namespace {

using qor::gfxt::Font;

const std::vector<uint8_t>& Face() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

const std::u16string& Ascii() {
  static const std::u16string text = [] {
    std::u16string t;
    for (char16_t c = 0x21; c <= 0x7E; ++c) t += c;  // 94 printable characters
    return t;
  }();
  return text;
}

// The reference device bound as the engine's device, made once.
void BindDevice() {
  static bool bound = [] {
    host::gpu::Device* device = nullptr;
    host::gpu::Context* immediate = nullptr;
    host::gpu::CreateDevice(nullptr, host::gpu::kDriverHardware, 0, nullptr, 0, &device, nullptr, &immediate);
    qor::gfx::BindDevice({device, immediate, nullptr});
    return true;
  }();
  (void)bound;
}

void BM_CacheGlyphsCold(benchmark::State& state) {
  BindDevice();
  const int size = int(state.range(0)), border = int(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    auto font = std::make_unique<Font>();
    font->Load(Face().data(), Face().size(), Font::kPageSize, Font::kPageSize, nullptr);
    font->SetPixelSize(size);
    font->SetBorder(border);
    // The face's one-time work at a new size (its size program, the glyph loader) is done
    // by a glyph outside the set, so the timed part is the caching of cold glyphs.
    font->CacheGlyphs(u"\x00E9");
    state.ResumeTiming();
    font->CacheGlyphs(Ascii().c_str());
    state.PauseTiming();
    font.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Ascii().size()));
}
BENCHMARK(BM_CacheGlyphsCold)->Args({16, 0})->Args({32, 0})->Args({32, 4})->Args({32, 15})->Unit(benchmark::kMicrosecond);

// The plain FreeType loop: index, outline load, render, copy into a buffer.
void BM_FreeTypeRenderLoop(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  FT_New_Memory_Face(library, Face().data(), FT_Long(Face().size()), 0, &face);
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = FT_Long(state.range(0)) * 64;
  FT_Request_Size(face, &request);
  std::vector<uint8_t> buffer(160 * 160 * 2);
  for (auto _ : state) {
    for (char16_t c : Ascii()) {
      const FT_UInt index = FT_Get_Char_Index(face, c);
      FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      const FT_Bitmap& b = face->glyph->bitmap;
      for (unsigned y = 0; y < b.rows && y < 160; ++y) std::memcpy(&buffer[y * 160], b.buffer + y * b.pitch, b.width);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Ascii().size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderLoop)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The glow pass alone over the ASCII set rendered at 32 pixels.
void BM_GlowPass(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  FT_Init_FreeType(&library);
  FT_New_Memory_Face(library, Face().data(), FT_Long(Face().size()), 0, &face);
  FT_Set_Pixel_Sizes(face, 0, 32);
  struct Glyph {
    std::vector<uint8_t> pixels;
    int w, h;
  };
  std::vector<Glyph> glyphs;
  for (char16_t c : Ascii()) {
    FT_Load_Char(face, c, FT_LOAD_RENDER);
    const FT_Bitmap& b = face->glyph->bitmap;
    Glyph g{std::vector<uint8_t>(b.buffer, b.buffer + b.rows * b.pitch), int(b.pitch), int(b.rows)};
    g.w = std::min<int>(g.w, int(b.width));
    if (b.pitch != int(b.width)) {
      std::vector<uint8_t> packed;
      for (unsigned y = 0; y < b.rows; ++y) packed.insert(packed.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + b.width);
      g.pixels = packed;
    }
    glyphs.push_back(g);
  }
  const int border = int(state.range(0));
  std::vector<uint8_t> target(160 * 160 * 2), scratch(135 * 135 * qor::gfxt::GlowScratchBytes());
  for (auto _ : state) {
    for (const Glyph& g : glyphs) {
      std::memset(target.data(), 0, target.size());
      qor::gfxt::RenderGlyphTexels({g.pixels.data(), g.w, g.w, g.h}, {target.data(), 96, 1 + border, border}, border,
                                   false, scratch.data(), false);
    }
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_GlowPass)->Arg(0)->Arg(4)->Arg(15)->Unit(benchmark::kMicrosecond);

// A 1,000-character text of the ASCII set.
std::u16string LookupText() {
  std::mt19937 random(3);
  std::u16string text;
  for (int i = 0; i < 1000; ++i) text += Ascii()[random() % Ascii().size()];
  return text;
}

void BM_GlyphLookup(benchmark::State& state) {
  BindDevice();
  Font font;
  font.Load(Face().data(), Face().size(), Font::kPageSize, Font::kPageSize, nullptr);
  font.SetPixelSize(16);
  font.SetBorder(0);
  font.CacheGlyphs(Ascii().c_str(), true);
  // Half the page's rows of this size class hold other glyphs (measured only).
  std::u16string filler;
  for (char16_t c = 0x4E00; c < 0x4E00 + 66 * 33; ++c) filler += c;
  font.CacheGlyphs(filler.c_str(), true);
  const std::u16string text = LookupText();
  for (auto _ : state) {
    float sum = 0;
    for (char16_t c : text) sum += font.GetGlyphRect(c, true).u;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  font.Unload();
}
BENCHMARK(BM_GlyphLookup)->Unit(benchmark::kMicrosecond);

FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
  return FT_New_Memory_Face(library, Face().data(), FT_Long(Face().size()), 0, face);
}

void BM_FreeTypeCacheLookup(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FTC_Manager manager;
  FTC_Manager_New(library, 0, 0, 0, Requester, nullptr, &manager);
  FTC_SBitCache cache;
  FTC_SBitCache_New(manager, &cache);
  FTC_CMapCache cmap;
  FTC_CMapCache_New(manager, &cmap);
  FTC_ImageTypeRec type{};
  type.face_id = FTC_FaceID(1);
  type.width = 0;
  type.height = 16;
  type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
  const std::u16string text = LookupText();
  for (auto _ : state) {
    long sum = 0;
    for (char16_t c : text) {
      const FT_UInt index = FTC_CMapCache_Lookup(cmap, type.face_id, -1, c);
      FTC_SBit sbit = nullptr;
      FTC_SBitCache_Lookup(cache, &type, index, &sbit, nullptr);
      sum += sbit != nullptr ? sbit->left : 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  FTC_Manager_Done(manager);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeCacheLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
