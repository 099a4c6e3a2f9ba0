#include "stage/gimmicks/gimmick_queries.h"

#include <cfloat>
#include <cmath>

namespace app::game {

using app::actor::Gimmick;

bool IsGimmickEnabled(Gimmick* g) {
  return g != nullptr && g->ReadDisableWord() == 0 && g->ReadSuspendWord() == 0 && g->ReadHideWord() == 0 &&
         g->interaction_enable != 0;
}

uint32_t FindInteractableGimmicks(Gimmick* const* candidates, uint32_t candidate_count,
                                  InteractableGimmickRecord* out, uint32_t capacity, uint32_t* out_count,
                                  const float position[3], float radius, float cos_threshold,
                                  const float facing[3]) {
  *out_count = 0;
  float best_d2 = FLT_MAX;
  uint32_t best = 0;
  for (uint32_t i = 0; i < candidate_count; ++i) {
    Gimmick* g = candidates[i];
    if (!IsGimmickEnabled(g)) continue;
    const float* p = g->position();
    const float d[3] = {p[0] - position[0], p[1] - position[1], p[2] - position[2]};
    const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (d2 > radius * radius) continue;
    uint32_t kind = g->interaction_kind;
    if (kind == 1 && g->variant != 0) kind = 2;
    if (kind != 0 && g->reward_taken == 0 && *out_count < capacity) {
      out[(*out_count)++] = {{p[0], p[1], p[2]}, d2, kind};
    }
    if (d2 >= best_d2) continue;
    if (d2 > 1.1920929e-7f) {
      if (g->access_range > 0.0f && d2 > g->access_range * g->access_range) continue;
      const float len = std::sqrt(d2);
      const float dir[3] = {d[0] / len, d[1] / len, d[2] / len};
      if (g->ignore_facing == 0 && cos_threshold < 1.0f &&
          dir[0] * facing[0] + dir[1] * facing[1] + dir[2] * facing[2] < cos_threshold) {
        continue;
      }
      if (g->access_cos_angle < 1.0f) {
        float forward[3];
        app::actor::GetActorForwardAxis(g, forward);
        if (-(forward[0] * dir[0] + forward[1] * dir[1] + forward[2] * dir[2]) < g->access_cos_angle) continue;
      }
    }
    best_d2 = d2;
    best = g->GetOwnerId();
  }
  return best;
}

uint32_t FindGimmicksByActionId(Gimmick* const* candidates, uint32_t candidate_count, Gimmick** out,
                                uint32_t capacity, const float centre[3], float radius, uint32_t action_id) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < candidate_count && n < capacity; ++i) {
    Gimmick* g = candidates[i];
    if (g == nullptr || g->action_id != action_id) continue;
    const float* p = g->position();
    const float d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > radius * radius) continue;
    out[n++] = g;
  }
  return n;
}

app::actor::Actor* StageGimmickFinder::FindGimmick(uint32_t gimmick_id) {
  app::actor::Actor* found = nullptr;
  if (map_ != nullptr) map_->WithSpawned(gimmick_id, [&found](Gimmick* g) { found = g; });
  return found;
}

}  // namespace app::game
