#include "behaviours/action_world_link.h"

#include <algorithm>
#include <atomic>

#include "characters/character_links.h"

namespace app::actor {

namespace {
std::atomic<ActionWorldLink*> g_link{nullptr};
}

uint32_t FindNearestRoutePoint(const MoveRouteView& route, const float position[3]) {
  if (route.points == nullptr || route.count == 0 || route.stride < 3) return 0;
  uint32_t best = 0;
  float best_d = 0.0f;
  for (uint32_t i = 0; i < route.count; ++i) {
    const float* p = route.points + static_cast<uint64_t>(i) * route.stride;
    const float dx = p[0] - position[0], dy = p[1] - position[1], dz = p[2] - position[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

void SetActionWorldLink(ActionWorldLink* link) { g_link.store(link, std::memory_order_release); }
ActionWorldLink* GetActionWorldLink() { return g_link.load(std::memory_order_acquire); }

Character* GetActionWorldPlayer() {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr ? l->GetPlayer() : nullptr;
}
void SetTimeScaleRequest(uint32_t slot, float world_scale, float player_scale, float environment_scale) {
  if (ActionWorldLink* l = GetActionWorldLink())
    l->SetTimeScaleRequest(slot, std::max(world_scale, 0.001f), std::max(player_scale, 0.001f),
                           std::max(environment_scale, 0.001f));
}
void ClearTimeScaleRequest(uint32_t slot) {
  if (ActionWorldLink* l = GetActionWorldLink()) l->ClearTimeScaleRequest(slot);
}
void SetActorLock(Actor* actor) {
  if (ActionWorldLink* l = GetActionWorldLink()) l->SetActorLock(actor);
}
void ClearActorLock(Actor* actor) {
  if (ActionWorldLink* l = GetActionWorldLink()) l->ClearActorLock(actor);
}
void ResetWorldStateSlot() {
  if (ActionWorldLink* l = GetActionWorldLink()) l->ResetWorldStateSlot();
}
uint32_t GetExtraModeIndicator() {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr ? l->GetExtraModeIndicator() : 0;
}
void SetExtraModeIndicator(uint32_t value) {
  if (ActionWorldLink* l = GetActionWorldLink()) l->SetExtraModeIndicator(value);
}
float GameFrameTime() { return GetGameFrameTime(); }
bool FindMoveRoute(uint32_t id, MoveRouteView* out) {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr && out != nullptr && l->FindMoveRoute(id, out);
}
GimmickFinder* GetGimmickFinder() {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr ? l->GetGimmickFinder() : nullptr;
}
float GetViewCameraFarDistance() {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr ? l->GetViewCameraFarDistance() : 0.0f;
}

uint32_t GetViewCameraState() {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr ? l->GetViewCameraState() : 10;
}

bool GetViewCameraForward(float out[3]) {
  ActionWorldLink* l = GetActionWorldLink();
  return l != nullptr && l->GetViewCameraForward(out);
}

}  // namespace app::actor
