#include "ui/text/font_texture_manager.h"

#include <algorithm>
#include <cstring>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_format.h"
#include "graphics_device/render_state.h"
#include "runtime/name_hash.h"
#include "scene/display/quad_writers.h"
#include "scene/display/scene_display_services.h"

namespace qor::gfxt {

namespace {

constexpr uint32_t kQuadFormat = 0x9;  // position, texture coordinates 0
constexpr uint32_t kViewBlockSize = 256;

}  // namespace

using FontTexture = Font::FontTextureManager::FontTexture;

void Font::FontTextureManager::List::PushBack(FontTexture* t) {
  t->set_previous(tail);
  t->set_next(nullptr);
  if (tail != nullptr) {
    tail->set_next(t);
  } else {
    head = t;
  }
  tail = t;
  ++count;
}

void Font::FontTextureManager::List::Remove(FontTexture* t) {
  if (t->previous() != nullptr) {
    t->previous()->set_next(t->next());
  } else {
    head = t->next();
  }
  if (t->next() != nullptr) {
    t->next()->set_previous(t->previous());
  } else {
    tail = t->previous();
  }
  t->set_previous(nullptr);
  t->set_next(nullptr);
  --count;
}

Font::FontTextureManager::~FontTextureManager() { ReleaseAll(); }

bool Font::FontTextureManager::Create(Font* font, memory::AllocatorBase* allocator, uint32_t records) {
  font_ = font;
  allocator_ = allocator;
  page_width_ = font->page_width_;
  page_height_ = font->page_height_;
  records_.reset(new (std::nothrow) FontTexture[records]);
  if (records_ == nullptr) return false;
  record_count_ = records;
  for (uint32_t i = 0; i < records; ++i) free_.PushBack(&records_[i]);
  return true;
}

FontTexture* Font::FontTextureManager::Take(uint16_t x, uint16_t y, uint16_t cell_size, int32_t size_class) {
  FontTexture* t = free_.head;
  if (t == nullptr) return nullptr;
  const uint32_t wanted = std::min<uint32_t>(cell_size + 1u, uint32_t(size_class));
  const uint32_t a = (wanted + 31) / 32 * 32;
  if (!t->pixels.Reset(uint64_t(a) * a * 2, allocator_)) return nullptr;
  t->x = x;
  t->y = y;
  t->cell_size = cell_size;
  t->allocation_size = uint16_t(a);
  t->retire_countdown = 0;
  return t;
}

bool Font::FontTextureManager::Queue(FontTexture* t) {
  try {
    t->texture.Create(t->pixels.data(), gfx::DxgiToEngineFormat(host::gpu::Format::kR8G8Unorm), t->allocation_size,
                      t->allocation_size, 1, 1, 0);
  } catch (int32_t) {
    t->texture.Release();
    t->pixels.Release();
    return false;
  }
  free_.Remove(t);
  pending_.PushBack(t);
  return true;
}

void Font::FontTextureManager::Retire() {
  for (FontTexture* t = in_flight_.head; t != nullptr;) {
    FontTexture* next = t->next();
    if (t->retire_countdown < 1) {
      t->texture.Release();
      t->pixels.Release();
      in_flight_.Remove(t);
      free_.PushBack(t);
    } else {
      --t->retire_countdown;
    }
    t = next;
  }
}

bool Font::FontTextureManager::EnsureDrawing(gfx::CommandContext** context) {
  if (!quad_ready_) {
    quad_ready_ = quad_.Create(kGlyphCopyShaderSet, DynamicGeometryBuffer::kQuads, 1, kQuadFormat,
                               DynamicGeometryBuffer::kDynamic, allocator_);
    if (!quad_ready_) return false;
  }
  if (!camera_ready_) {
    zk::SetupViewCamera(camera_, 2, float(page_width_), float(page_height_));
    if (constants_.buffer == nullptr) constants_.Create(util::NameHash("ViewParameters"), kViewBlockSize, 0);
    uint8_t block[kViewBlockSize] = {};
    std::memcpy(block, &camera_.view_projection, sizeof camera_.view_projection);
    gfx::UpdateResource(constants_, context, block, kViewBlockSize);
    camera_ready_ = true;
  }
  return true;
}

bool Font::FontTextureManager::Flush(gfx::CommandContext** context, gfx::ColorBuffer& page) {
  Retire();
  if (pending_.head == nullptr || context == nullptr || *context == nullptr) return false;
  try {
    if (!EnsureDrawing(context)) return false;
  } catch (int32_t) {
    return false;
  }
  gfx::CommandContext& c = **context;
  gfx::ColorBuffer* target = &page;
  c.SetRenderTargets(&target, 1, nullptr);
  c.SetViewport(gfx::RectU32{0, 0, page_width_, page_height_}, 0.0f, 1.0f);
  c.SetScissorRect(gfx::RectU32{0, 0, page_width_, page_height_});
  DynamicGeometryBuffer& g = quad_.geometry();
  while (FontTexture* t = pending_.head) {
    c.SetScissorRect(gfx::RectU32{t->x, t->y, t->cell_size + 1u, t->cell_size + 1u});
    const float x0 = t->x, y0 = t->y, x1 = x0 + t->allocation_size, y1 = y0 + t->allocation_size;
    const float corners[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float white[4] = {1, 1, 1, 1};
    DynamicGeometryBuffer::Half& h = g.halves[g.write_half()];
    h.vertex_count = 0;
    h.draw_count = 0;
    if (g.AppendVertices(4) != nullptr) {
      WriteQuadPositions(g, 0, corners, white);
      WriteQuadAttribute(g, 0, uv, 0);
    }
    g.Swap();
    quad_.PrepareFrame(context);
    quad_.textures[0] = &t->texture;
    quad_.DrawWithStates(context, 0, 0, &constants_, gfx::BlendOpaque(), gfx::DepthOff(), gfx::RasterCullNone());
    quad_.textures[0] = nullptr;
    t->retire_countdown = 1;
    pending_.Remove(t);
    in_flight_.PushBack(t);
  }
  return true;
}

void Font::FontTextureManager::ReleaseAll() {
  for (uint32_t i = 0; i < record_count_; ++i) {
    records_[i].texture.Release();
    records_[i].pixels.Release();
  }
  if (quad_ready_) quad_.Release();
  quad_ready_ = false;
  constants_.Release();
  camera_ready_ = false;
  free_ = pending_ = in_flight_ = List{};
  records_.reset();
  record_count_ = 0;
}

}  // namespace qor::gfxt
