#include "effects_sound/effects/screen_effect_services.h"

#include "runtime/memory/allocator.h"

namespace app::system {

ScreenEffectServices::~ScreenEffectServices() {
  for (qor::node::Effect2DSceneGraph*& g : graphs_) {
    if (g != nullptr) qor::memory::Delete(qor::memory::GlobalAllocator(), g);
    g = nullptr;
  }
}

qor::node::Effect2DSceneGraph* ScreenEffectServices::GraphForView(uint32_t view) {
  if (view >= kMaxViews) return nullptr;
  if (graphs_[view] == nullptr) {
    void* p = qor::memory::GlobalAllocator()->Allocate(sizeof(qor::node::Effect2DSceneGraph),
                                                       alignof(qor::node::Effect2DSceneGraph));
    if (p == nullptr) return nullptr;
    graphs_[view] = ::new (p) qor::node::Effect2DSceneGraph();
  }
  return graphs_[view];
}

void ScreenEffectServices::SetViewConstants(uint32_t view, const qor::gfx::ConstantBuffer* constants) {
  if (view < kMaxViews) constants_[view] = constants;
}

void ScreenEffectServices::DrawViewEffects(uint32_t view, void* context) {
  if (view >= kMaxViews || graphs_[view] == nullptr || constants_[view] == nullptr || context == nullptr) return;
  qor::node::DrawScreenEffects(static_cast<qor::gfx::CommandContext**>(context), *graphs_[view], *constants_[view]);
}

void ScreenEffectServices::UpdateViewEffectScene(uint32_t view) {
  if (view < kMaxViews && graphs_[view] != nullptr) graphs_[view]->Update();
}

}  // namespace app::system
