#include "app_shell/screen_item_drawing.h"

#include <cmath>

#include "app_shell/screen_items.h"
#include "engine/items/graphics_item_list.h"
#include "game_data/database.h"
#include "graphics_device/texture_image.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "scene/display/quad_writers.h"

namespace app {

namespace {

constexpr uint64_t kGroupMask = 1;
constexpr uint32_t kMeshTopology = DynamicGeometryBuffer::kQuads;
constexpr uint32_t kMeshQuads = 1;
constexpr uint32_t kMeshFlags = DynamicGeometryBuffer::kDynamic;
constexpr uint32_t kColourOffset = 24;
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

qor::memory::AllocatorBase* OrGlobal(qor::memory::AllocatorBase* allocator) {
  return allocator != nullptr ? allocator : qor::memory::GlobalAllocator();
}

// The mesh's block: the identity placement (the quads carry their screen positions) and a
// white colour multiplier, so the vertex colours are what shows.
void SetNeutralMaterial(qor::gfxt::DynamicMesh& mesh) {
  float* v = mesh.material_data().values;
  for (uint32_t i = 0; i < 12; ++i) v[i] = 0.0f;
  v[0] = v[5] = v[10] = 1.0f;
  for (uint32_t i = 0; i < 4; ++i) v[kColourOffset + i] = 1.0f;
}

// A shape item of kind 2 with its own lock, a one-quad mesh of `shader_set`, drawn in
// view 3 and not yet enabled.
void SetUpShape(zk::GraphicsItemTypeShape& shape, uint32_t shader_set, uint32_t format, uint32_t view,
                qor::memory::AllocatorBase* allocator) {
  shape.CreateItemLock();
  shape.view_mask = 1u << view;
  // Without the shader set the quads are still kept (the item draws nothing).
  if (!shape.mesh().Create(shader_set, kMeshTopology, kMeshQuads, format, kMeshFlags, OrGlobal(allocator)))
    shape.mesh().geometry().Create(kMeshTopology, kMeshQuads, format, 0, OrGlobal(allocator));
  SetNeutralMaterial(shape.mesh());
}

}  // namespace

bool WriteImageQuad(zk::GraphicsItemTypeShape& item, const ScreenRect& rect, const float colour[4],
                    const QuadPlacement& placement) {
  DynamicGeometryBuffer& g = item.mesh().geometry();
  const uint32_t per_quad = qor::gfxt::QuadVertexCount(g.topology);
  const uint32_t first = g.halves[g.write_half()].vertex_count;
  if (per_quad == 0 || g.AppendVertices(per_quad) == nullptr) return false;
  const float local[4][2] = {{rect.x, rect.y},
                             {rect.x + rect.width, rect.y},
                             {rect.x + rect.width, rect.y + rect.height},
                             {rect.x, rect.y + rect.height}};
  const float c = std::cos(placement.rotation) * placement.scale;
  const float s = std::sin(placement.rotation) * placement.scale;
  float corners[4][3];
  for (uint32_t i = 0; i < 4; ++i) {
    corners[i][0] = local[i][0] * c - local[i][1] * s + placement.x;
    corners[i][1] = local[i][0] * s + local[i][1] * c + placement.y;
    corners[i][2] = 0.0f;
  }
  if (!qor::gfxt::WriteQuadPositions(g, first, corners, colour)) return false;
  const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  // A colour-only format has no texture coordinates to write.
  qor::gfxt::WriteQuadAttribute(g, first, uv, 0);
  return true;
}

bool ReplaceImageQuad(zk::GraphicsItemTypeShape& item, const ScreenRect& rect, const float colour[4],
                      const QuadPlacement& placement) {
  zk::ItemLockScope hold(item.item_lock());
  DynamicGeometryBuffer& g = item.mesh().geometry();
  // The published count stays until the next swap, so a draw in between still shows the
  // previous quad whole.
  g.halves[g.write_half()].vertex_count = 0;
  return WriteImageQuad(item, rect, colour, placement);
}

zk::GraphicsItemTypeShape* CreateImageItem(zk::GraphicsItemList* list, uint32_t view,
                                           const qor::gfx::PixelBuffer* texture, const ScreenRect& rect,
                                           const float colour[4], qor::memory::AllocatorBase* allocator) {
  auto* item = new zk::GraphicsItemTypeShape(2, kGroupMask, false);
  SetUpShape(*item, kImageItemShaderSet, kImageItemFormat, view, allocator);
  item->mesh().textures[0] = texture;
  {
    zk::ItemLockScope hold(item->item_lock());
    WriteImageQuad(*item, rect, colour);
  }
  item->SetEnabled(true);
  if (list != nullptr) zk::AddToSceneList(list, item);
  return item;
}

void DestroyImageItem(zk::GraphicsItemTypeShape* item) {
  if (item == nullptr) return;
  // Out of the list first, so the rendering thread never draws a half-destroyed item.
  if (zk::GraphicsItemList* list = item->list()) zk::RemoveFromSceneList(list, item);
  delete item;
}

bool ScreenImage::CreateTexture(const void* image, uint64_t size) {
  Destroy();
  qor::gfx::QtexHeader header{};
  if (image == nullptr || qor::gfx::ReadQtexHeader(image, size, &header) != 0) return false;
  try {
    qor::gfx::CreateTextureFromImage(texture_, image, size, 0);
  } catch (int32_t) {
    // A texture the device refuses shows nothing.
    texture_.Release();
    return false;
  }
  has_texture_ = true;
  return true;
}

bool ScreenImage::CreateItem(zk::GraphicsItemList* list, uint32_t view, const ScreenRect& rect,
                             const float colour[4], qor::memory::AllocatorBase* allocator) {
  item_ = CreateImageItem(list, view, &texture_, rect, colour, allocator);
  return true;
}

void ScreenImage::Destroy() {
  DestroyImageItem(item_);
  item_ = nullptr;
  if (has_texture_) texture_.Release();
  has_texture_ = false;
}

// The background is a shape of kind 2, the text's own stage, not of kind 3: stage 3 is
// drawn after stage 2, so a kind-3 rectangle would lay its half-transparent black over the
// text and dim it. In one stage the rectangle, added first, is drawn under the text.
NoticeItem::NoticeItem(zk::GraphicsItemList* list, qor::gfxt::Font* font, float ui_scale)
    : background_(2, kGroupMask, false), text_(font, kGroupMask, false, nullptr) {
  SetUpShape(background_, kBackgroundShaderSet, kBackgroundFormat, kScreenItemView, nullptr);
  text_.CreateItemLock();
  text_.view_mask = 1u << kScreenItemView;
  qor::gfxt::TextObject& t = text_.text();
  t.ApplyTextStyleById(kNoticeStyleId);
  t.SetFontSize(kNoticeTextSize);
  t.SetScale(ui_scale, ui_scale);
  // Equal keys keep insertion order: the rectangle goes first and is drawn under the text.
  if (list != nullptr) {
    zk::AddToSceneList(list, &background_);
    zk::AddToSceneList(list, &text_);
  }
}

NoticeItem::~NoticeItem() {
  if (zk::GraphicsItemList* list = text_.list()) zk::RemoveFromSceneList(list, &text_);
  if (zk::GraphicsItemList* list = background_.list()) zk::RemoveFromSceneList(list, &background_);
}

void NoticeItem::SetText(const std::u16string& text) {
  if (text == laid_out_ && text_.text().glyph_count() != 0) return;
  zk::ItemLockScope hold(text_.item_lock());
  qor::gfxt::TextObject& t = text_.text();
  t.Clear();
  t.AppendText(text.c_str());
  laid_out_ = text;
}

void NoticeItem::Show(const Notice& notice) {
  if (!notice.visible()) {
    text_.SetEnabled(false);
    background_.SetEnabled(false);
    return;
  }
  {
    zk::ItemLockScope hold(text_.item_lock());
    qor::gfxt::TextObject& t = text_.text();
    t.transform[0][3] = notice.text_x();
    t.transform[1][3] = notice.text_y();
    t.SetAlpha(notice.alpha());
  }
  const Notice::Rect& r = notice.background();
  const float colour[4] = {0.0f, 0.0f, 0.0f, kBackgroundAlpha * notice.alpha()};
  ReplaceImageQuad(background_, {r.left, r.top, r.right - r.left, r.bottom - r.top}, colour);
  background_.SetEnabled(true);
  text_.SetEnabled(true);
}

bool ScreenItemSet::CreateSpinner(zk::GraphicsItemList* list, const void* image, uint64_t size,
                                  qor::memory::AllocatorBase* allocator) {
  const bool made = spinner_.Create(
      list, kScreenItemView, image, size, [](float w, float h) { return ScreenRect{-w * 0.5f, -h * 0.5f, w, h}; },
      kWhite, allocator);
  if (spinner_.item() != nullptr) spinner_.item()->SetEnabled(false);
  return made;
}

void ScreenItemSet::ShowSpinner(const LoadingSpinner& spinner) {
  zk::GraphicsItemTypeShape* item = spinner_.item();
  if (item == nullptr) return;
  if (!spinner.visible()) {
    item->SetEnabled(false);
    return;
  }
  const float w = spinner_.width(), h = spinner_.height();
  const float colour[4] = {1.0f, 1.0f, 1.0f, spinner.alpha()};
  ReplaceImageQuad(*item, {-w * 0.5f, -h * 0.5f, w, h}, colour,
                   {spinner.rotation(), spinner.scale(), spinner.centre_x(), spinner.centre_y()});
  item->SetEnabled(true);
}

void ScreenItemSet::ShowNotice(uint32_t i, const Notice& notice, zk::GraphicsItemList* list, qor::gfxt::Font* font,
                               float ui_scale) {
  if (i >= 2) return;
  NoticeItem*& item = notices_[i];
  if (!notice.exists()) {
    delete item;
    item = nullptr;
    return;
  }
  if (item == nullptr) {
    if (font == nullptr) return;
    item = new NoticeItem(list, font, ui_scale);
  }
  item->SetText(notice.text());
  item->Show(notice);
}

void ScreenItemSet::RefreshPrompt(zk::GraphicsItemList* list) {
  if (prompt_ == nullptr) {
    // The database's text-item builder makes it for the main font (null until the text
    // system has installed the builder and the font is loaded). The builder reads the
    // process-wide font manager, so it is handed no engine.
    zk::GraphicsItem* made = system::Database::MakeDebugTextItem(nullptr);
    if (made == nullptr) return;
    if (!made->IsA(&zk::GraphicsItemTypeText::kTypeTag)) {
      delete made;
      return;
    }
    prompt_ = static_cast<zk::GraphicsItemTypeText*>(made);
    prompt_->CreateItemLock();
    prompt_->view_mask = 1u << kScreenItemView;
    if (list != nullptr) zk::AddToSceneList(list, prompt_);
    prompt_->SetEnabled(true);
  }
  // This program's prompt text is empty: nothing is laid out, so nothing is drawn.
  zk::ItemLockScope hold(prompt_->item_lock());
  prompt_->text().Clear();
  prompt_->text().AppendText(u"");
}

void ScreenItemSet::RemovePrompt() {
  if (prompt_ == nullptr) return;
  if (zk::GraphicsItemList* list = prompt_->list()) zk::RemoveFromSceneList(list, prompt_);
  delete prompt_;
  prompt_ = nullptr;
}

void ScreenItemSet::TearDown() {
  spinner_.Destroy();
  for (NoticeItem*& item : notices_) {
    delete item;
    item = nullptr;
  }
  RemovePrompt();
}

}  // namespace app
