// The views step: the view records from the scheme's descriptors, their default masks,
// cameras and view constants, the engine's graphics item list, resizing and the
// user-interface scale.
#include "engine/commands/render_command_queue.h"
#include "engine/core/engine_proxy.h"
#include "engine/items/graphics_item_list.h"
#include "runtime/memory/allocator.h"

namespace zk {

namespace {

constexpr float kVirtualWidth = 1920.0f;
constexpr float kVirtualHeight = 1080.0f;

void SizeView(EngineView& v, float screen_w, float screen_h) {
  v.width = v.width_fraction > 0.0f ? v.width_fraction * screen_w : screen_w;
  v.height = v.height_fraction > 0.0f ? v.height_fraction * screen_h : screen_h;
}

}  // namespace

void EngineProxy::ComputeUserInterfaceScale(float width, float height) {
  if (!(width > 0.0f) || !(height > 0.0f)) return;  // no screen: keep the last scale
  if (height / width >= 0.5625f) {
    ui_scale_[0] = width / kVirtualWidth;
    ui_scale_[1] = 1.0f;
    ui_scale_[2] = (height / ui_scale_[0]) / kVirtualHeight;
  } else {
    ui_scale_[0] = height / kVirtualHeight;
    ui_scale_[2] = 1.0f;
    ui_scale_[1] = (width / ui_scale_[0]) / kVirtualWidth;
  }
}

void EngineProxy::InitViews() {
  // The scene graph and the item list come from the engine heap (the global allocator
  // before the memory step made it).
  if (graphics_items_ == nullptr && !owns_scene_graph_) {
    views_heap_ = engine_heap_ != nullptr ? static_cast<qor::memory::AllocatorBase*>(engine_heap_)
                                          : qor::memory::GlobalAllocator();
  }
  // A scene graph handed in beforehand stays its owner's.
  if (scene_graph_ == nullptr) {
    scene_graph_ = display_services_->CreateSceneGraph(views_heap_);
    owns_scene_graph_ = scene_graph_ != nullptr;
  }
  try {
    CreateViewsAndRenderer();
  } catch (...) {
    renderer().SetSceneGraph(nullptr);
    ReleaseSceneGraph();
    throw;
  }
  // Last, so a throwing renderer step leaves nothing behind.
  if (graphics_items_ == nullptr) graphics_items_ = qor::memory::New<GraphicsItemList>(views_heap_);
  // Items that enter a scene graph (engine meshes) enter the one the renderer draws.
  if (graphics_items_ != nullptr) graphics_items_->scene_graph = scene_graph_;
}

void EngineProxy::ReleaseSceneGraph() {
  if (!owns_scene_graph_) return;
  display_services_->DestroySceneGraph(scene_graph_, views_heap_);
  scene_graph_ = nullptr;
  owns_scene_graph_ = false;
}

void EngineProxy::CreateViewsAndRenderer() {
  uint32_t screen_w = 0, screen_h = 0;
  scheme_->GetClientSize(&screen_w, &screen_h);
  const auto sw = static_cast<float>(screen_w), sh = static_cast<float>(screen_h);
  views_.clear();
  view_mask_3d_ = view_mask_2d_ = 0;
  const uint32_t count = scheme_->GetViewCount();
  const ViewDescriptor* table = scheme_->GetViewTable();
  static constexpr ViewDescriptor kDefaultPair[2] = {{0, 0.0f, 0.0f}, {2, 0.0f, 0.0f}};
  const bool own = count != 0 && table != nullptr;
  const ViewDescriptor* descriptors = own ? table : kDefaultPair;
  const uint32_t n = own ? count : 2;
  views_.resize(n);
  RendererHooks& r = renderer();
  for (uint32_t i = 0; i < n; ++i) {
    EngineView& v = views_[i];
    v.mode = descriptors[i].flags & EngineView::kModeMask;
    v.in_default_masks = (descriptors[i].flags & EngineView::kOutsideDefaultMasks) == 0;
    v.width_fraction = descriptors[i].width_fraction;
    v.height_fraction = descriptors[i].height_fraction;
    SizeView(v, sw, sh);
    // Masks hold 32 views; views past them still work but take no default mask.
    if (v.in_default_masks && i < 32) (v.mode == 2 ? view_mask_2d_ : view_mask_3d_) |= 1u << i;
    display_services_->CreateViewResources(i, v);
    v.current_camera = v.own_camera;
    v.has_constant_buffer = v.mode == 1 || v.mode == 2;
    if (v.has_constant_buffer) r.SetupViewParameters(i, v.own_camera, v.width, v.height);
  }

  uint32_t w = 0, h = 0;
  scheme_->GetRenderSize(&w, &h);
  const EngineView* last_3d = nullptr;
  for (const EngineView& v : views_)
    if (v.mode == 0) last_3d = &v;
  if (last_3d != nullptr) {
    if (w == 0) w = static_cast<uint32_t>(last_3d->width);
    if (h == 0) h = static_cast<uint32_t>(last_3d->height);
  }
  r.InitPostProcessVolumes();
  r.CreateRenderer(w, h);
  if (scene_graph_ != nullptr) r.SetSceneGraph(scene_graph_);
  const void* archive = scheme_->GetRendererResourceArchive();
  r.SetResourceArchive(archive, archive != nullptr ? scheme_->GetRendererResourceArchiveSize() : 0);
  r.SetDrawHook(&EngineProxy::DrawHook, &EngineProxy::InvokeDrawHook);
  platform_->AddResizeCallback(&EngineProxy::OnRenderSizeChanged);
}

void EngineProxy::OnRenderSizeChanged(uint32_t width, uint32_t height) {
  if (EngineProxy* engine = Get()) engine->ResizeViews(static_cast<float>(width), static_cast<float>(height));
}

void EngineProxy::ShutdownViews() {
  RendererHooks& r = renderer();
  // Every post-process animation slot goes before the renderer: its volume leaves the
  // renderer's list and its motion is freed by render commands, run here while the
  // renderer and the device are still there. Empty slots ignore the call.
  if (post_process_motions_ != nullptr && post_process_slot_count_ != 0) {
    for (uint32_t slot = 0; slot < post_process_slot_count_; ++slot) DestroyPostProcessMotion(slot);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  if (scene_graph_ != nullptr) r.SetSceneGraph(nullptr);
  r.ReleaseRenderer();
  r.ShutdownPostProcessVolumes();
  for (uint32_t i = 0; i < views_.size(); ++i) display_services_->DestroyViewResources(i, views_[i]);
  views_.clear();
  view_mask_3d_ = view_mask_2d_ = 0;
  qor::memory::Delete(views_heap_, graphics_items_);
  graphics_items_ = nullptr;
  ReleaseSceneGraph();
}

void EngineProxy::ResizeViews(float width, float height) {
  ComputeUserInterfaceScale(width, height);
  if (width > 0.0f && height > 0.0f)
    platform_->SetMouseArea(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  RendererHooks& r = renderer();
  for (uint32_t i = 0; i < views_.size(); ++i) {
    EngineView& v = views_[i];
    SizeView(v, width, height);
    display_services_->ResizeViewResources(i, v);
    if (v.has_constant_buffer) r.SetupViewParameters(i, v.own_camera, v.width, v.height);
  }
  OnViewsResized(width, height);
}

void EngineProxy::DrawGraphicsItems(uint32_t stage, uint32_t view_mask, void* context) {
  DrawGraphicsItemStage(graphics_items_, static_cast<qor::gfx::CommandContext**>(context), stage, view_mask);
}

}  // namespace zk
