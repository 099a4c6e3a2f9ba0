// The flat geometry of a quad emitter: one triangle or quad (two when crossed) per live
// particle, or one ribbon through the particles for the trail kinds, written straight
// into the write half of the instance's dynamic geometry, with per-particle point
// lights and the mesh bounds sent as render commands.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_lights.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "effects_sound/effects/particle_math.h"
#include "effects_sound/effects/effect_vertex_writers.h"
#include "runtime/util/vertex_format.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/lights/light_sectors.h"
#include "scene/lights/local_light.h"
#include "scene/display/quad_writers.h"

namespace app::system {

namespace {

constexpr float kEpsilon = effect_math::kEpsilon;
constexpr float kBig = 3.4028235e38f;

constexpr float kTriangleTable[2][3][2] = {{{0.5f, -0.5f}, {1.3660254f, 1.0f}, {-0.3660254f, 1.0f}},
                                           {{1.0f, -0.5f}, {2.7320509f, 2.0f}, {-0.7320508f, 2.0f}}};
constexpr float kQuadTable[2][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}};

// What every corner of one build needs from the view.
struct ViewTerms {
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const qor::gfxt::CameraView* view = nullptr;
};

ViewTerms TermsOf(const qor::gfxt::CameraView* view) {
  ViewTerms t;
  t.view = view;
  if (view != nullptr) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) t.rotation[r * 3 + c] = view->world.m[r][c];
    }
  }
  return t;
}

void Screen(const ViewTerms& t, const float p[3], float out[2]) {
  if (t.view == nullptr) {
    out[0] = out[1] = 0.0f;
    return;
  }
  effect_math::ScreenPoint(*t.view, p, out);
}

void Spin(float v[3], float s, float c) {
  const float x = v[0], y = v[1];
  v[0] = x * c - y * s;
  v[1] = x * s + y * c;
}

[[gnu::always_inline]] inline void Extend(float box[2][3], const float p[3]) {
  for (int i = 0; i < 3; ++i) {
    box[0][i] = std::min(box[0][i], p[i]);
    box[1][i] = std::max(box[1][i], p[i]);
  }
}

// The orientation step of one corner by particle kind.
struct KindTurn {
  int32_t kind;
  const float* orientation;
  const float* camera;
  float heading_s, heading_c;
  float motion_s1, motion_c1, motion_s2, motion_c2;

  void Apply(float v[3]) const {
    switch (kind) {
      case 0:
      case 1:
      case 8:
        effect_math::RotateBy33(v, orientation);
        break;
      case 2:
      case 4:
      case 9:
        effect_math::RotateBy33(v, camera);
        break;
      case 3:
      case 5:
      case 10: {
        const float x = v[0], z = v[2];
        v[0] = x * heading_c + z * heading_s;
        v[2] = z * heading_c - x * heading_s;
        break;
      }
      case 6:
      case 7:
      case 11:
        effect_math::RotateZThenY(v, motion_s1, motion_c1, motion_s2, motion_c2);
        break;
      default:
        break;
    }
  }
};

// Untextured quads written straight into the write half: positions and one packed
// colour, in the topology's corner order, with the base pointers taken once per build.
struct DirectQuads {
  uint8_t* positions = nullptr;
  uint8_t* colours = nullptr;
  uint64_t stride = 0;
  const uint8_t* order = nullptr;
  uint32_t count = 0;

  explicit DirectQuads(DynamicGeometryBuffer& g) {
    const uint32_t half = g.write_half();
    positions = g.Element(0, half, 0);
    colours = g.Element(2, half, 0);
    uint8_t* second = g.max_vertices >= 2 ? g.Element(0, half, 1) : nullptr;
    order = qor::gfxt::QuadCornerOrder(g.topology);
    count = qor::gfxt::QuadVertexCount(g.topology);
    if (positions == nullptr || colours == nullptr || second == nullptr || order == nullptr ||
        qor::util::VertexStreamElementSize(0, g.vertex_format) != 12) {
      positions = nullptr;
      return;
    }
    stride = static_cast<uint64_t>(second - positions);
  }
  bool usable() const { return positions != nullptr; }
  void Write(uint32_t first, const float corners[4][3], uint32_t packed) const {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = (uint64_t{first} + i) * stride;
      std::memcpy(positions + at, corners[order[i]], 12);
      std::memcpy(colours + at, &packed, 4);
    }
  }
};

}  // namespace

bool EffectInstance::AdvanceScroll() {
  const float k = manager->frame_step * time_scale;
  for (int i = 0; i < 2; ++i) {
    uv_scroll[i] += k * record->scroll_speed[i];
    if (uv_scroll[i] > 2.0f) {
      uv_scroll[i] -= 2.0f;
    } else if (uv_scroll[i] < -2.0f) {
      uv_scroll[i] += 2.0f;
    }
  }
  return std::fabs(record->scroll_speed[0]) > kEpsilon || std::fabs(record->scroll_speed[1]) > kEpsilon;
}

namespace {

// The draw colour of a particle: its colour, times the instance colour when one was set,
// with red, green and blue times the brightness.
[[gnu::always_inline]] inline void DrawColour(const EffectInstance& e, const Particle& p, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = p.colour[i];
  if ((e.state_flags & instance_flags::kColourSet) != 0) {
    for (int i = 0; i < 4; ++i) out[i] *= e.colour[i];
  }
  for (int i = 0; i < 3; ++i) out[i] *= p.brightness;
}

// The ring index of the i-th particle of the draw walk (newest first, or oldest first).
int32_t WalkIndex(int32_t newest, int32_t capacity, int32_t i, bool oldest_first) {
  int32_t index = oldest_first ? newest + 1 + i : newest - i;
  index %= capacity;
  if (index < 0) index += capacity;
  return index;
}

}  // namespace

void EffectInstance::BuildQuads() {
  if (mesh == nullptr || particles == nullptr || capacity <= 0) return;
  const EffectRecord& r = *record;
  DynamicGeometryBuffer& g = mesh->geometry();
  const bool scrolling = AdvanceScroll();
  const bool oldest_first = (r.behaviour_flags & effect_flags::kReversedOrder) != 0;
  const bool light_track = (r.behaviour_flags & effect_flags::kLightTrack) != 0;
  const bool triangles = r.primitive_mode == 3;
  const bool textured = vertex_format_bit != 0;
  const int table = r.texcoord_table == 1 ? 1 : 0;
  const int64_t columns = std::max<int64_t>(1, r.grid_columns), rows = std::max<int64_t>(1, r.grid_rows);
  const int64_t cells = columns * rows;
  const bool random_frame = (r.behaviour_flags & effect_flags::kRandomFrame) != 0;
  const ViewTerms view = TermsOf(manager->current_view);
  const EffectHeadingCache& heading = GetEffectHeadingCache();
  const bool own_rotation = (kind_bits & (8 | 16)) == 0;
  const int passes = (kind_bits & 1) != 0 ? 2 : 1;
  const uint32_t per_primitive = triangles ? 3 : qor::gfxt::QuadVertexCount(g.topology);
  float box[2][3] = {{kBig, kBig, kBig}, {-kBig, -kBig, -kBig}};
  bool drawn = false;
  const DirectQuads direct(g);
  const bool fast = !triangles && !textured && direct.usable();

  int32_t seen = 0;
  for (int32_t i = 0; i < capacity && seen < live_particles; ++i) {
    Particle& p = particles[WalkIndex(newest_particle, capacity, i, oldest_first)];
    if (p.alive == 0) continue;
    ++seen;
    float colour[4];
    DrawColour(*this, p, colour);
    if (colour[3] <= kEpsilon) continue;

    float roll = 0.0f;
    if ((kind_bits & 32) != 0) {
      float a[2], b[2];
      Screen(view, p.previous_position, a);
      Screen(view, p.position, b);
      const float dx = b[0] - a[0], dy = b[1] - a[1];
      if (std::fabs(dx) > kEpsilon || std::fabs(dy) > kEpsilon) roll = std::atan2(-dx, -dy);
    }
    KindTurn turn{r.particle_kind, p.orientation, view.rotation, heading.sine, heading.cosine, 0, 1, 0, 1};
    if ((kind_bits & 64) != 0) {
      const float d[3] = {p.position[0] - p.previous_position[0], p.position[1] - p.previous_position[1],
                          p.position[2] - p.previous_position[2]};
      float a1, a2;
      effect_math::MotionAngles(d, &a1, &a2);
      turn.motion_s1 = std::sin(a1), turn.motion_c1 = std::cos(a1);
      turn.motion_s2 = std::sin(a2), turn.motion_c2 = std::cos(a2);
    }
    float sx = 0, cx = 1, sy = 0, cy = 1;
    if (own_rotation) {
      sx = std::sin(p.rotation[0]), cx = std::cos(p.rotation[0]);
      sy = std::sin(p.rotation[1]), cy = std::cos(p.rotation[1]);
    }
    const float spin = roll + p.rotation[2];
    const bool spins = std::fabs(spin) > kEpsilon;
    const float ss = spins ? std::sin(spin) : 0.0f, cs = spins ? std::cos(spin) : 1.0f;

    // Texture coordinates per corner (three for a triangle, four for a quad).
    float uv[4][2];
    const int corners = triangles ? 3 : 4;
    for (int c = 0; c < (textured ? corners : 0); ++c) {
      const float* entry = triangles ? kTriangleTable[table][c] : kQuadTable[table][c];
      if (cells > 1) {
        int64_t frame = random_frame ? p.texture_frame
                                     : std::min<int64_t>(cells - 1, int64_t{std::max(p.age, 0)} * cells /
                                                                        std::max<int64_t>(1, p.lifetime));
        frame = std::clamp<int64_t>(frame, 0, cells - 1);
        uv[c][0] = (static_cast<float>(frame % columns) + entry[0]) / static_cast<float>(columns);
        uv[c][1] = (static_cast<float>(frame / columns) + entry[1]) / static_cast<float>(rows);
      } else if (scrolling) {
        uv[c][0] = entry[0] + p.uv_offset[0] - uv_scroll[0];
        uv[c][1] = entry[1] + p.uv_offset[1] - uv_scroll[1];
      } else {
        uv[c][0] = entry[0];
        uv[c][1] = entry[1];
      }
    }

    if (light_track) {
      if (p.light == nullptr) {
        qor::gfxt::LocalLight light;
        light.InitPoint(p.position, p.light_colour, p.light_intensity, p.light_range);
        // An empty pool leaves the particle without a light this frame.
        p.light = qor::gfxt::AddDynamicLight(light);
      } else {
        PostPointLight(p.light, p.position, p.light_colour, p.light_intensity, p.light_range);
      }
    }

    const float w = p.size[0], h = p.size[1];
    for (int pass = 0; pass < passes; ++pass) {
      float v[4][3];
      if (triangles) {
        const float t0[3][3] = {{0, h, 0}, {0.8660254f * w, -0.5f * h, 0}, {-0.8660254f * w, -0.5f * h, 0}};
        const float t1[3][3] = {{0, h, 0}, {0, -0.5f * h, 0.8660254f * w}, {0, -0.5f * h, -0.8660254f * w}};
        std::copy(&(pass == 0 ? t0 : t1)[0][0], &(pass == 0 ? t0 : t1)[0][0] + 9, &v[0][0]);
      } else {
        const float q0[2][3] = {{-0.5f * w, 0.5f * h, 0}, {0.5f * w, 0.5f * h, 0}};
        const float q1[2][3] = {{0, 0.5f * h, -0.5f * w}, {0, 0.5f * h, 0.5f * w}};
        std::copy(&(pass == 0 ? q0 : q1)[0][0], &(pass == 0 ? q0 : q1)[0][0] + 6, &v[0][0]);
      }
      const int computed = triangles ? 3 : 2;
      for (int c = 0; c < computed; ++c) {
        particle_math::Scale3(v[c], p.scale);  // skipped at 1, kept off 0
        if (own_rotation) effect_math::RotateXThenY(v[c], sx, cx, sy, cy);
        if (spins) Spin(v[c], ss, cs);
        turn.Apply(v[c]);
      }
      if (!triangles) {
        for (int a = 0; a < 3; ++a) {
          v[2][a] = -v[0][a];
          v[3][a] = -v[1][a];
        }
      }
      for (int c = 0; c < corners; ++c) {
        for (int a = 0; a < 3; ++a) v[c][a] += p.position[a];
      }
      const uint32_t first = g.halves[g.write_half()].vertex_count;
      if (per_primitive == 0 || g.AppendVertices(per_primitive) == nullptr) break;
      if (fast) {
        direct.Write(first, v, qor::gfxt::PackQuadColour(colour));
        g.flags |= DynamicGeometryBuffer::kSwapPending;
      } else if (triangles) {
        if (textured) {
          WriteTriangleTextured(g, first, v, colour, uv);
        } else {
          WriteTriangle(g, first, v, colour);
        }
      } else if (textured) {
        WriteEffectQuad(g, first, v, colour, uv, 0);
      } else {
        qor::gfxt::WriteQuadPositions(g, first, v, colour);
      }
      for (int c = 0; c < corners; ++c) Extend(box, v[c]);
      drawn = true;
    }
  }
  // With nothing drawn the mesh keeps its last bounds rather than taking the empty box.
  if (drawn) PostBounds(box);
}

void EffectInstance::BuildTrail() {
  if (mesh == nullptr || particles == nullptr || capacity <= 0) return;
  const EffectRecord& r = *record;
  DynamicGeometryBuffer& g = mesh->geometry();
  AdvanceScroll();
  if (live_particles < 2) {
    const uint32_t first = g.halves[g.write_half()].vertex_count;
    if (g.AppendVertices(3) != nullptr) {
      const float zero[3][3] = {};
      WriteTrianglePositions(g, first, zero);
    }
    return;
  }
  const int32_t repeat = r.texcoord_table >= 2 && r.texcoord_table <= 4 ? r.texcoord_table : 1;
  const float n = static_cast<float>(repeat);
  const bool oldest_first = (r.behaviour_flags & effect_flags::kReversedOrder) != 0;
  const bool textured = vertex_format_bit != 0;
  const ViewTerms view = TermsOf(manager->current_view);
  const EffectHeadingCache& heading = GetEffectHeadingCache();
  const uint32_t per_quad = qor::gfxt::QuadVertexCount(g.topology);

  // The head of the trail sits on the emitter: the first live particle of the walk in
  // newest-first order (the last one oldest first), which need not be the newest slot.
  int32_t head_index = newest_particle;
  for (int32_t i = 0; i < capacity; ++i) {
    const int32_t index = WalkIndex(newest_particle, capacity, i, false);
    if (particles[index].alive != 0) {
      head_index = index;
      break;
    }
  }
  Particle head = particles[head_index];
  for (int a = 0; a < 3; ++a) {
    head.position[a] = origin[a] + r.offset[a] + (parent_transform != nullptr ? parent_transform->m[a][3] : 0.0f);
  }
  std::copy(head.position, head.position + 3, head.previous_position);
  head.age = 0;
  auto at = [&](int32_t index) -> const Particle& { return index == head_index ? head : particles[index]; };

  float box[2][3] = {{kBig, kBig, kBig}, {-kBig, -kBig, -kBig}};
  bool drawn = false, have_previous = false;
  float prev_edge[2][3] = {}, prev_colour[4] = {}, prev_v = 0.0f;
  const float u_left = -(n * uv_scroll[0]), u_right = u_left + 1.0f;

  int32_t seen = 0;
  for (int32_t i = 0; i < capacity && seen < live_particles; ++i) {
    const int32_t index = WalkIndex(newest_particle, capacity, i, oldest_first);
    if (particles[index].alive == 0) continue;
    ++seen;
    const Particle& p = at(index);
    // A is one step further along the walk, B one step back.
    const int32_t step = oldest_first ? 1 : -1;
    const int32_t ia = ((index + step) % capacity + capacity) % capacity;
    const int32_t ib = ((index - step) % capacity + capacity) % capacity;
    const Particle* A = &at(ia);
    const Particle* B = &at(ib);
    if (oldest_first) {
      if (A->alive == 0 || A->age > p.age) A = &p;
      if (B->alive == 0 || B->age < p.age) B = &p;
    } else {
      if (A->alive == 0 || A->age < p.age) A = &p;
      if (B->alive == 0 || B->age > p.age) B = &p;
    }
    float colour[4];
    DrawColour(*this, p, colour);

    float roll = 0.0f;
    KindTurn turn{r.particle_kind, p.orientation, view.rotation, heading.sine, heading.cosine, 0, 1, 0, 1};
    if ((kind_bits & 32) != 0) {
      float a[2], b[2];
      Screen(view, B->position, b);
      Screen(view, A->position, a);
      const float dx = b[0] - a[0], dy = b[1] - a[1];
      if (std::fabs(dx) <= 0.001f && std::fabs(dy) <= 0.001f) continue;
      roll = std::atan2(-dx, -dy);
    } else if ((kind_bits & 64) != 0) {
      const float d[3] = {B->position[0] - A->position[0], B->position[1] - A->position[1],
                          B->position[2] - A->position[2]};
      if (std::fabs(d[0]) <= 0.001f && std::fabs(d[1]) <= 0.001f && std::fabs(d[2]) <= 0.001f) continue;
      float a1, a2;
      effect_math::MotionAngles(d, &a1, &a2);
      turn.motion_s1 = std::sin(a1), turn.motion_c1 = std::cos(a1);
      turn.motion_s2 = std::sin(a2), turn.motion_c2 = std::cos(a2);
    }
    const bool own_rotation = (kind_bits & (8 | 16)) == 0;
    const float sy = std::sin(p.rotation[1]), cy = std::cos(p.rotation[1]);
    const bool rolls = std::fabs(roll) > kEpsilon;
    const float sr = rolls ? std::sin(roll) : 0.0f, cr = rolls ? std::cos(roll) : 1.0f;
    float edge[2][3] = {{-0.5f * p.size[0], 0, 0}, {0.5f * p.size[0], 0, 0}};
    for (auto& e : edge) {
      particle_math::Scale3(e, p.scale);
      if (own_rotation) {
        const float x = e[0], z = e[2];
        e[0] = x * cy + z * sy;
        e[2] = z * cy - x * sy;
      }
      if (rolls) Spin(e, sr, cr);
      turn.Apply(e);
      for (int a = 0; a < 3; ++a) e[a] += p.position[a];
    }
    const float v = (static_cast<float>(p.age) / static_cast<float>(std::max(p.lifetime, 1)) - uv_scroll[1]) * n;
    if (have_previous) {
      const uint32_t first = g.halves[g.write_half()].vertex_count;
      if (per_quad == 0 || g.AppendVertices(per_quad) == nullptr) break;
      const float corners[4][3] = {{prev_edge[1][0], prev_edge[1][1], prev_edge[1][2]},
                                   {prev_edge[0][0], prev_edge[0][1], prev_edge[0][2]},
                                   {edge[0][0], edge[0][1], edge[0][2]},
                                   {edge[1][0], edge[1][1], edge[1][2]}};
      const float colours[4][4] = {{prev_colour[0], prev_colour[1], prev_colour[2], prev_colour[3]},
                                   {prev_colour[0], prev_colour[1], prev_colour[2], prev_colour[3]},
                                   {colour[0], colour[1], colour[2], colour[3]},
                                   {colour[0], colour[1], colour[2], colour[3]}};
      WriteEffectQuadCornerColors(g, first, corners, colours);
      if (textured) {
        const float uv[4][2] = {{u_right, prev_v}, {u_left, prev_v}, {u_left, v}, {u_right, v}};
        qor::gfxt::WriteQuadAttribute(g, first, uv, 0);
      }
      Extend(box, edge[0]);
      Extend(box, edge[1]);
      drawn = true;
    }
    std::copy(&edge[0][0], &edge[0][0] + 6, &prev_edge[0][0]);
    std::copy(colour, colour + 4, prev_colour);
    prev_v = v;
    have_previous = true;
  }
  if (drawn) PostBounds(box);
}

}  // namespace app::system
