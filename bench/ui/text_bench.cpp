// Text layout into the shared batch against a plain FreeType layout loop, and the batch's
// span allocator against a best-fit multimap with the same aging.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics_device/device_binding.h"
#include "host/gpu/testing.h"
#include "ui/text/font.h"
#include "ui/text/font_atlas_spans.h"
#include "ui/text/text_object.h"
#include "ui/text/text_renderer.h"

namespace {

const std::vector<uint8_t>& Face() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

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

// Lines of 40 Latin characters, each with a colour tag.
std::u16string Lines(int n, bool tags) {
  const std::u16string forty = u"The quick brown fox jumps over a lazy do";
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    if (tags) text += u"<color=0x80FF80FF>";
    text += forty.substr(0, 10);
    if (tags) text += u"</color>";
    text += forty.substr(10);
    if (i + 1 < n) text += u'\n';
  }
  return text;
}

size_t Glyphs(const std::u16string& plain) {
  size_t n = 0;
  for (char16_t c : plain) n += c != u' ' && c != u'\n';
  return n;
}

void BM_AppendText(benchmark::State& state) {
  BindDevice();
  qor::gfxt::Font font;
  font.Load(Face().data(), Face().size(), qor::gfxt::Font::kPageSize, qor::gfxt::Font::kPageSize, nullptr);
  qor::gfxt::TextRenderer* r = qor::gfxt::TextRenderer::Create(1024, 32768, nullptr);
  r->InitBatches(512, 6144, 0, 0);
  const int lines = int(state.range(0));
  const std::u16string text = Lines(lines, true);
  {
    qor::gfxt::TextObject t;
    t.Init(&font, nullptr);
    t.SetFontSize(16);
    font.SetPixelSize(16);
    font.CacheGlyphs(text.c_str());  // glyphs cached before the loop
    for (auto _ : state) {
      t.Clear();
      benchmark::DoNotOptimize(t.AppendText(text.c_str()));
    }
    font.ReleaseGlyphs(text.c_str());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Glyphs(Lines(lines, false))));
  qor::gfxt::TextRenderer::Destroy();
  font.Unload();
}
BENCHMARK(BM_AppendText)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
  return FT_New_Memory_Face(library, Face().data(), FT_Long(Face().size()), 0, face);
}

struct PlainQuad {
  float x, y, w, h, u, v, du, dv;
  uint32_t colour;
};

void BM_FreeTypeLayoutLoop(benchmark::State& state) {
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
  type.height = 16;
  type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
  const std::u16string text = Lines(int(state.range(0)), false);
  // Glyphs cached before the loop, as the text object's are: each node is held once, since
  // FreeType's cache otherwise drops unreferenced nodes as soon as another node comes in and
  // the loop would render every glyph again.
  std::vector<FTC_Node> held;
  for (char16_t c : text) {
    FTC_SBit sbit = nullptr;
    FTC_Node node = nullptr;
    FTC_SBitCache_Lookup(cache, &type, FTC_CMapCache_Lookup(cmap, type.face_id, -1, c), &sbit, &node);
    if (node != nullptr) held.push_back(node);
  }
  std::vector<PlainQuad> quads;
  for (auto _ : state) {
    quads.clear();
    float x = 0, y = 0;
    for (char16_t c : text) {
      if (c == u'\n') {
        x = 0;
        y += 16;
        continue;
      }
      const FT_UInt index = FTC_CMapCache_Lookup(cmap, type.face_id, -1, c);
      FTC_SBit sbit = nullptr;
      FTC_SBitCache_Lookup(cache, &type, index, &sbit, nullptr);
      if (sbit == nullptr) continue;
      if (c != u' ') {
        quads.push_back(PlainQuad{x + sbit->left, y + 16 - sbit->top, float(sbit->width), float(sbit->height), 0, 0,
                                  float(sbit->width) / 2048, float(sbit->height) / 2048, 0xFFFFFFFFu});
      }
      x += sbit->xadvance;
    }
    benchmark::DoNotOptimize(quads.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Glyphs(text)));
  for (FTC_Node node : held) FTC_Node_Unref(node, manager);
  FTC_Manager_Done(manager);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLayoutLoop)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Best fit over a multimap of free ranges by size, an offset map for merging, and the
// same two-step aging of released ranges.
class MultimapSpans {
 public:
  explicit MultimapSpans(uint32_t total) { Insert(0, total); }
  int64_t Alloc(uint32_t size) {
    auto it = by_size_.lower_bound(size);
    if (it == by_size_.end()) return -1;
    const uint32_t offset = it->second, have = it->first;
    by_size_.erase(it);
    by_offset_.erase(offset);
    if (have > size + 8) {
      Insert(offset + size, have - size);
      used_[offset] = size;
    } else {
      used_[offset] = have;
    }
    return offset;
  }
  void Free(uint32_t offset, bool immediate) {
    if (!immediate) {
      released_.push_back(offset);
      return;
    }
    Release(offset);
  }
  void Age() {
    for (uint32_t o : aged_) Release(o);
    aged_.swap(released_);
    released_.clear();
  }

 private:
  void Insert(uint32_t offset, uint32_t size) {
    by_offset_[offset] = by_size_.emplace(size, offset);
  }
  void Release(uint32_t offset) {
    auto u = used_.find(offset);
    if (u == used_.end()) return;
    uint32_t size = u->second;
    used_.erase(u);
    auto next = by_offset_.find(offset + size);
    if (next != by_offset_.end()) {
      size += next->second->first;
      by_size_.erase(next->second);
      by_offset_.erase(next);
    }
    auto prev = by_offset_.lower_bound(offset);
    if (prev != by_offset_.begin()) {
      --prev;
      if (prev->first + prev->second->first == offset) {
        offset = prev->first;
        size += prev->second->first;
        by_size_.erase(prev->second);
        by_offset_.erase(prev);
      }
    }
    Insert(offset, size);
  }
  std::multimap<uint32_t, uint32_t> by_size_;
  std::map<uint32_t, std::multimap<uint32_t, uint32_t>::iterator> by_offset_;
  std::map<uint32_t, uint32_t> used_;
  std::vector<uint32_t> released_, aged_;
};

// One frame of churn: reserve, finish (keep), clear (drawn ones deferred), age.
template <typename Spans, typename AgeFn>
void Churn(benchmark::State& state, Spans& spans, AgeFn age) {
  std::mt19937 rng(7);
  std::vector<uint32_t> live;
  const size_t cap = size_t(state.range(0)) / 2;
  for (auto _ : state) {
    for (int op = 0; op < 64; ++op) {
      if (live.size() < cap && (rng() & 1) != 0) {
        const int64_t o = spans.Alloc(4 * (1 + rng() % 40));
        if (o >= 0) live.push_back(uint32_t(o));
      } else if (!live.empty()) {
        const size_t k = rng() % live.size();
        spans.Free(live[k], (rng() & 3) == 0);
        live[k] = live.back();
        live.pop_back();
      }
    }
    age(spans);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

void BM_SpanChurn(benchmark::State& state) {
  qor::gfxt::FontAtlasSpanAllocator spans;
  spans.Init(uint32_t(state.range(0)), 24576);
  Churn(state, spans, [](qor::gfxt::FontAtlasSpanAllocator& s) {
    s.Age(false);
    benchmark::DoNotOptimize(s.GetHighWater());
  });
}
BENCHMARK(BM_SpanChurn)->Arg(512);

void BM_SpanChurnMultimap(benchmark::State& state) {
  MultimapSpans spans(24576);
  Churn(state, spans, [](MultimapSpans& s) { s.Age(); });
}
BENCHMARK(BM_SpanChurnMultimap)->Arg(512);

}  // namespace
