// The per-frame choice of the volume around the camera and the fade between the old and
// the new values, section by section.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/environment/post_process_texture_cache.h"
#include "renderer/environment/post_process_volume.h"
#include "renderer/math_operations.h"

namespace mirra {

namespace {

// The effective sections of a volume (its own where flagged, else the stage base's) or
// of the stage base alone (volume null), with every flag bit set.
void Fill(PostProcessParameters& out, const PostProcessVolume* v, const EnvironmentParameters& base) {
  const uint32_t f = v != nullptr ? v->parameters.flags : 0;
  const PostProcessParameters* p = v != nullptr ? &v->parameters : nullptr;
  out.exposure = (f & kSectionExposure) ? p->exposure : base.exposure;
  CopyPostProcessTextures(out.grading, (f & kSectionGrading) ? p->grading : base.grading);
  out.fog_c = (f & kSectionFogC) ? p->fog_c : base.fog.c;
  out.fog_d = (f & kSectionFogD) ? p->fog_d : base.fog.d;
  out.fog_e = (f & kSectionFogE) ? p->fog_e : base.fog.e;
  out.light_direction = (f & kSectionLightDirection) ? p->light_direction : base.global_light.direction;
  out.depth_of_field = (f & kSectionDepthOfField) ? p->depth_of_field : base.depth_of_field;
  out.flags = kAllSections;
}

// Copies the flagged sections of a block into the environment block.
void CopyFlagged(EnvironmentParameters& c, const PostProcessParameters& p) {
  const uint32_t f = p.flags;
  if (f & kSectionExposure) c.exposure = p.exposure;
  if (f & kSectionGrading) CopyPostProcessTextures(c.grading, p.grading);
  if (f & kSectionFogC) c.fog.c = p.fog_c;
  if (f & kSectionFogD) c.fog.d = p.fog_d;
  if (f & kSectionFogE) c.fog.e = p.fog_e;
  if (f & kSectionLightDirection) c.global_light.direction = p.light_direction;
  if (f & kSectionDepthOfField) c.depth_of_field = p.depth_of_field;
}

float Lerp(float x, float y, float s) { return (y - x) * s + x; }

void BlendExposure(ExposureSection& c, const ExposureSection& f, const ExposureSection& b, float s) {
  if (!b.enabled) {
    c.enabled = 0;
    return;
  }
  if (!f.enabled) {
    c = b;
    return;
  }
  c.enabled = 1;
  c.tone_map_operator = b.tone_map_operator;
  c.exposure_mode = b.exposure_mode;
  if (b.exposure_mode == 1) {
    c.exposure_value = f.exposure_mode == 1 ? Lerp(f.exposure_value, b.exposure_value, s) : b.exposure_value;
  } else if (b.exposure_mode == 0) {
    for (int i = 0; i < 4; ++i) c.automatic[i] = f.exposure_mode == 0 ? Lerp(f.automatic[i], b.automatic[i], s) : b.automatic[i];
  } else {
    c.aperture_index = b.aperture_index;
    c.iso_index = b.iso_index;
    c.shutter_index = b.shutter_index;
    c.exposure_value = b.exposure_value;
  }
  c.bloom = b.bloom;
  if (b.bloom) {
    for (int i = 0; i < 2; ++i) c.bloom_values[i] = f.bloom ? Lerp(f.bloom_values[i], b.bloom_values[i], s) : b.bloom_values[i];
  }
  c.second_tone_map = b.second_tone_map;
  c.spare3 = b.spare3;
  c.spare4 = b.spare4;
}

void BlendGrading(GradingSection& c, const GradingSection& f, const GradingSection& b, float s) {
  GradingSection g;  // references borrowed from F and B; the copy below counts them
  const bool has_a = f.enabled && f.texture_a != nullptr;
  const bool has_b = b.enabled && b.texture_a != nullptr;
  if (has_b && !has_a) {
    g.texture_a = b.texture_a;
    g.reference_a = b.reference_a;
  } else if (has_a && has_b) {
    g.texture_a = f.texture_a;
    g.reference_a = f.reference_a;
    const bool same = f.reference_a != nullptr && b.reference_a != nullptr
                          ? f.reference_a->texture_id == b.reference_a->texture_id
                          : f.texture_a == b.texture_a;
    if (!same) {
      g.texture_b = b.texture_a;
      g.reference_b = b.reference_a;
    }
  }
  g.enabled = b.enabled;
  g.blend_weight = s;
  CopyPostProcessTextures(c, g);
}

void BlendFog(uint8_t& c_on, float* c, uint8_t f_on, const float* f, uint8_t b_on, const float* b, int n, float s) {
  c_on = b_on;
  if (!b_on) return;
  for (int i = 0; i < n; ++i) c[i] = f_on ? Lerp(f[i], b[i], s) : b[i];
}

void BlendAll(EnvironmentParameters& c, const PostProcessParameters& f, const PostProcessParameters& b, float s) {
  BlendExposure(c.exposure, f.exposure, b.exposure, s);
  BlendGrading(c.grading, f.grading, b.grading, s);
  BlendFog(c.fog.c.enabled, &c.fog.c.value, f.fog_c.enabled, &f.fog_c.value, b.fog_c.enabled, &b.fog_c.value, 1, s);
  BlendFog(c.fog.d.enabled, c.fog.d.values, f.fog_d.enabled, f.fog_d.values, b.fog_d.enabled, b.fog_d.values, 6, s);
  BlendFog(c.fog.e.enabled, c.fog.e.values, f.fog_e.enabled, f.fog_e.values, b.fog_e.enabled, b.fog_e.values, 8, s);
  BlendFog(c.depth_of_field.enabled, c.depth_of_field.values, f.depth_of_field.enabled, f.depth_of_field.values,
           b.depth_of_field.enabled, b.depth_of_field.values, 4, s);
  SlerpDirection(c.global_light.direction.direction, f.light_direction.direction, b.light_direction.direction, s);
}

void RebuildCull(PostProcessVolumeState& s) {
  s.cull.clear();
  for (PostProcessVolume* v = s.head; v != nullptr; v = v->next())
    s.cull.push_back({{v->placement[3], v->placement[7], v->placement[11]}, v->squared_radius, v});
  s.cull_dirty = false;
}

bool InsideBox(const PostProcessVolume& v, const float* p) {
  float q[3];
  TransformPoint34(q, v.inverse_placement, p);
  return std::abs(q[0]) <= v.half_extents[0] && std::abs(q[1]) <= v.half_extents[1] &&
         std::abs(q[2]) <= v.half_extents[2];
}

}  // namespace

uint32_t BlendPostProcessVolumes(const float* eye, float dt) {
  PostProcessVolumeState& s = PostProcessVolumes();
  uint32_t mask = 0;
  if (s.transition_time < 0.0f) {
    if (!s.current_chosen) {
      s.current = s.stage_base;
      s.current_volume = nullptr;
      s.current_chosen = true;
      mask = kBlendMask;
    }
    if (s.cull_dirty) RebuildCull(s);
    PostProcessVolume* best = nullptr;
    for (const VolumeCullEntry& e : s.cull) {
      const float dx = eye[0] - e.centre[0], dy = eye[1] - e.centre[1], dz = eye[2] - e.centre[2];
      if (dx * dx + dy * dy + dz * dz > e.squared_radius || !InsideBox(*e.volume, eye)) continue;
      if (best == nullptr || best->priority < e.volume->priority) best = e.volume;
    }
    if (best != nullptr && best == s.current_volume) {
      if (best->changed) {
        Fill(s.from, best, s.stage_base);
        Fill(s.to, best, s.stage_base);
        s.transition_duration = 0.0f;
        s.transition_time = 0.0f;
        best->changed = 0;
      }
    } else if (best != nullptr) {
      if (s.current_volume != nullptr) {
        Fill(s.from, s.current_volume, s.stage_base);
        s.transition_duration = std::max(s.current_volume->fade_time, best->fade_time);
      } else {
        Fill(s.from, nullptr, s.stage_base);
        s.transition_duration = std::max(best->fade_time, 1.0f);
      }
      Fill(s.to, best, s.stage_base);
      s.current_volume = best;
      s.transition_time = 0.0f;
      best->changed = 0;
    } else if (s.current_volume != nullptr) {
      Fill(s.from, s.current_volume, s.stage_base);
      Fill(s.to, nullptr, s.stage_base);
      s.transition_duration = std::max(s.current_volume->fade_time, 1.0f);
      s.transition_time = 0.0f;
      s.current_volume = nullptr;
    }
  }

  if (s.reset_request) {
    s.current = s.stage_base;
    if (s.current_volume == nullptr && s.transition_time >= 0.0f) {
      Fill(s.to, nullptr, s.stage_base);
    } else if (s.current_volume != nullptr && s.transition_time < 0.0f) {
      CopyFlagged(s.current, s.current_volume->parameters);
    }
    mask = kResetMask;
    s.reset_request = 0;
  }

  if (s.transition_time >= 0.0f) {
    s.transition_time += dt;
    const float w = s.transition_duration > 0.0f ? std::min(s.transition_time / s.transition_duration, 1.0f) : 1.0f;
    if (s.transition_duration > 0.0f && w < 1.0f) {
      BlendAll(s.current, s.from, s.to, w);
    } else {
      s.transition_time = -1.0f;
      CopyFlagged(s.current, s.to);
    }
    mask |= kBlendMask;
  }

  if (s.global_volume != nullptr) {
    CopyFlagged(s.current, s.global_volume->parameters);
    s.global_last_frame = true;
    return mask | kBlendMask;
  }
  if (s.global_last_frame) {
    s.global_last_frame = false;
    if (mask != 0) return mask;
    // Before any transition the end block is still empty; the global's sections would then
    // stay for good, so the block is filled from what the camera sees now.
    if (s.to.flags == 0) Fill(s.to, s.current_volume, s.stage_base);
    CopyFlagged(s.current, s.to);
    return kBlendMask;
  }
  return mask;
}

}  // namespace mirra
