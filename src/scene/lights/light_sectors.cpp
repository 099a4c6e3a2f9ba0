#include "scene/lights/light_sectors.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/commands/render_command_queue.h"
#include "runtime/async/object_pool.h"
#include "runtime/math/vector_ops.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/draw_packet.h"

namespace qor::gfxt {

namespace {

struct LightState {
  memory::AllocatorBase* allocator = nullptr;
  bool pool_open = false;
  StationaryLightSector* head = nullptr;
  StationaryLightSector* tail = nullptr;
  uint32_t total = 0;
  DynamicLightNode* dynamic_head = nullptr;
  DynamicLightNode* dynamic_tail = nullptr;
  uint32_t dynamic_count = 0;
  float max_distance = kMaxLightDistance;
  DirectionalLight directional = {};
  LocalLight** gathered = nullptr;
  uint32_t gathered_capacity = 0;
  uint32_t visible = 0;
};

LightState g_lights;

// The landed pools recycle their blocks and never free them, so one pool serves the
// process and a release returns every node to it.
async::ObjectPool& NodePool() {
  static async::ObjectPool pool(sizeof(DynamicLightNode));
  return pool;
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

float ReadF32(const uint8_t* p) {
  const uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void ReadF32s(const uint8_t* p, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = ReadF32(p + 4 * i);
}

void TransformPoint(const math::Matrix34& m, const float in[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2] + m.m[r][3];
}

void TransformDirection(const math::Matrix34& m, const float in[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m.m[r][0] * in[0] + m.m[r][1] * in[1] + m.m[r][2] * in[2];
}

bool SpherePassesPlanes(const CameraView& view, const float centre[3], float radius) {
  for (const math::Plane& p : view.planes) {
    if (!(p.nx * centre[0] + p.ny * centre[1] + p.nz * centre[2] + p.d < radius)) return false;
  }
  return true;
}

bool InReach(const LocalLight& light, const float eye[3]) {
  const float dx = light.position[0] - eye[0], dy = light.position[1] - eye[1], dz = light.position[2] - eye[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) - light.sphere_radius <= g_lights.max_distance;
}

void DestroySector(StationaryLightSector* sector) {
  if (sector == nullptr) return;
  memory::AllocatorBase* allocator = g_lights.allocator != nullptr ? g_lights.allocator : memory::GlobalAllocator();
  memory::Delete(allocator, sector);
}

struct SectorCommand {
  StationaryLightSector* sector;
};

struct RunLinkSector {
  void operator()(SectorCommand& c) const {
    StationaryLightSector* s = c.sector;
    s->set_previous(g_lights.tail);
    s->set_next(nullptr);
    if (g_lights.tail != nullptr) {
      g_lights.tail->set_next(s);
    } else {
      g_lights.head = s;
    }
    g_lights.tail = s;
    g_lights.total += s->lights.size();
  }
};

struct RunUnlinkSector {
  void operator()(SectorCommand& c) const {
    StationaryLightSector* s = c.sector;
    g_lights.total -= s->lights.size();
    if (s->previous() != nullptr) {
      s->previous()->set_next(s->next());
    } else {
      g_lights.head = s->next();
    }
    if (s->next() != nullptr) {
      s->next()->set_previous(s->previous());
    } else {
      g_lights.tail = s->previous();
    }
    DestroySector(s);
  }
};

struct DynamicCommand {
  DynamicLightNode* node;
};

struct RunLinkDynamic {
  void operator()(DynamicCommand& c) const {
    DynamicLightNode* n = c.node;
    n->previous = g_lights.dynamic_tail;
    n->next = nullptr;
    if (g_lights.dynamic_tail != nullptr) {
      g_lights.dynamic_tail->next = n;
    } else {
      g_lights.dynamic_head = n;
    }
    g_lights.dynamic_tail = n;
    ++g_lights.dynamic_count;
  }
};

struct RunUnlinkDynamic {
  void operator()(DynamicCommand& c) const {
    DynamicLightNode* n = c.node;
    if (n->previous != nullptr) {
      n->previous->next = n->next;
    } else {
      g_lights.dynamic_head = n->next;
    }
    if (n->next != nullptr) {
      n->next->previous = n->previous;
    } else {
      g_lights.dynamic_tail = n->previous;
    }
    --g_lights.dynamic_count;
    n->~DynamicLightNode();
    NodePool().Free(n);
  }
};

}  // namespace

bool StationaryLightSector::Build(const void* image, uint64_t size, const math::Matrix34& m) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (bytes == nullptr || size < kLightSetHeaderSize) return false;
  const uint64_t points = ReadU32(bytes + 0x08);
  const uint64_t spots = ReadU32(bytes + 0x0C);
  // The records must lie inside the image; the array holds exactly the records read,
  // whatever the image's total field says.
  if (kLightSetHeaderSize + points * kPointLightRecordSize + spots * kSpotLightRecordSize > size) return false;
  if (points + spots > UINT32_MAX) return false;
  const uint32_t count = static_cast<uint32_t>(points + spots);
  if (!lights.Reset(count, memory::GlobalAllocator())) return false;

  const uint8_t* rec = bytes + kLightSetHeaderSize;
  for (uint32_t i = 0; i < points; ++i, rec += kPointLightRecordSize) {
    float local[3], colour[3], world[3];
    ReadF32s(rec, local, 3);
    ReadF32s(rec + 12, colour, 3);
    TransformPoint(m, local, world);
    LocalLight& l = lights[i];
    l.InitPoint(world, colour, ReadF32(rec + 24), ReadF32(rec + 28));
    l.stationary = 1;
  }
  for (uint32_t j = 0; j < spots; ++j, rec += kSpotLightRecordSize) {
    float local[3], colour[3], world[3], dir_local[3], dir[3];
    ReadF32s(rec, local, 3);
    ReadF32s(rec + 12, colour, 3);
    ReadF32s(rec + 32, dir_local, 3);
    TransformPoint(m, local, world);
    TransformDirection(m, dir_local, dir);  // not normalised
    LocalLight& l = lights[static_cast<uint32_t>(points) + j];
    l.InitSpot(world, colour, ReadF32(rec + 24), ReadF32(rec + 28), dir, ReadF32(rec + 44), ReadF32(rec + 48),
               ReadF32(rec + 52) != 0.0f);
    l.stationary = 1;
  }

  for (int a = 0; a < 3; ++a) {
    local_box[0][a] = count == 0 ? 0.0f : INFINITY;
    local_box[1][a] = count == 0 ? 0.0f : -INFINITY;
  }
  for (const LocalLight& l : lights) {
    for (int a = 0; a < 3; ++a) {
      local_box[0][a] = std::fmin(local_box[0][a], l.sphere_centre[a] - l.sphere_radius);
      local_box[1][a] = std::fmax(local_box[1][a], l.sphere_centre[a] + l.sphere_radius);
    }
  }
  std::memcpy(world_box, local_box, sizeof world_box);
  float r2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    sphere_centre[a] = (world_box[0][a] + world_box[1][a]) * 0.5f;
    const float e = world_box[1][a] - sphere_centre[a];
    r2 += e * e;
  }
  sphere_radius = std::sqrt(r2);
  ready = 1;
  return true;
}

void InitializeLightSectors(memory::AllocatorBase* allocator) {
  g_lights.allocator = allocator;
  g_lights.total = 0;
  g_lights.pool_open = true;
  g_lights.max_distance = kMaxLightDistance;
  math::Vector3 dir{-0.4f, -1.0f, 0.22f};
  math::NormalizeVector3(dir);
  math::NormalizeVector3(dir);
  g_lights.directional = {{dir.x, dir.y, dir.z}, {1.0f, 1.0f, 1.0f}, 100000.0f};
}

StationaryLightSector* AddStationaryLightSector(const void* image, uint64_t size, const math::Matrix34& transform) {
  memory::AllocatorBase* allocator = g_lights.allocator != nullptr ? g_lights.allocator : memory::GlobalAllocator();
  auto* sector = memory::New<StationaryLightSector>(allocator);
  if (sector == nullptr) return nullptr;
  if (!sector->Build(image, size, transform)) {
    memory::Delete(allocator, sector);
    return nullptr;
  }
  mirra::PostRenderCommand(SectorCommand{sector}, RunLinkSector{});
  return sector;
}

void RemoveStationaryLightSector(StationaryLightSector* sector) {
  if (sector != nullptr) mirra::PostRenderCommand(SectorCommand{sector}, RunUnlinkSector{});
}

DynamicLightNode* AddDynamicLight(const LocalLight& light) {
  if (!g_lights.pool_open) return nullptr;
  auto* node = ::new (NodePool().Allocate()) DynamicLightNode();
  node->light = light;
  mirra::PostRenderCommand(DynamicCommand{node}, RunLinkDynamic{});
  return node;
}

void RemoveDynamicLight(DynamicLightNode* node) {
  if (node != nullptr) mirra::PostRenderCommand(DynamicCommand{node}, RunUnlinkDynamic{});
}

GatheredLights GatherVisibleLights(const CameraView& view) {
  g_lights.visible = 0;
  const uint64_t n = uint64_t{g_lights.dynamic_count} + g_lights.total;
  if (n == 0) return {g_lights.gathered, 0};
  memory::AllocatorBase* allocator = g_lights.allocator != nullptr ? g_lights.allocator : memory::GlobalAllocator();
  if (g_lights.gathered_capacity < n) {
    if (g_lights.gathered != nullptr) allocator->Free(g_lights.gathered);
    const uint64_t capacity = n + n / 2;
    g_lights.gathered = static_cast<LocalLight**>(allocator->Allocate(capacity * sizeof(LocalLight*), 0));
    g_lights.gathered_capacity = g_lights.gathered != nullptr ? static_cast<uint32_t>(capacity) : 0;
    if (g_lights.gathered == nullptr) return {nullptr, 0};
  }
  float eye[3];
  CameraEye(view, eye);
  for (StationaryLightSector* s = g_lights.head; s != nullptr; s = s->next()) {
    if (s->ready == 0 || !SpherePassesPlanes(view, s->sphere_centre, s->sphere_radius)) continue;
    for (LocalLight& l : s->lights) {
      if (InReach(l, eye) && SpherePassesPlanes(view, l.sphere_centre, l.sphere_radius)) {
        g_lights.gathered[g_lights.visible++] = &l;
      }
    }
  }
  for (DynamicLightNode* d = g_lights.dynamic_head; d != nullptr; d = d->next) {
    const LocalLight& l = d->light;
    if (l.enabled == 0 || !(l.type == LocalLight::kPoint || l.outer_angle > 0.0f)) continue;
    if (InReach(l, eye) && SpherePassesPlanes(view, l.sphere_centre, l.sphere_radius)) {
      g_lights.gathered[g_lights.visible++] = &d->light;
    }
  }
  return {g_lights.gathered, g_lights.visible};
}

void ReleaseLightSectors() {
  memory::AllocatorBase* allocator = g_lights.allocator != nullptr ? g_lights.allocator : memory::GlobalAllocator();
  if (g_lights.gathered != nullptr) allocator->Free(g_lights.gathered);
  g_lights.gathered = nullptr;
  g_lights.gathered_capacity = 0;
  g_lights.visible = 0;
  while (g_lights.head != nullptr) {
    StationaryLightSector* next = g_lights.head->next();
    DestroySector(g_lights.head);
    g_lights.head = next;
  }
  g_lights.tail = nullptr;
  g_lights.total = 0;
  while (g_lights.dynamic_head != nullptr) {
    DynamicLightNode* next = g_lights.dynamic_head->next;
    g_lights.dynamic_head->~DynamicLightNode();
    NodePool().Free(g_lights.dynamic_head);
    g_lights.dynamic_head = next;
  }
  g_lights.dynamic_tail = nullptr;
  g_lights.dynamic_count = 0;
  g_lights.pool_open = false;
  g_lights.allocator = nullptr;
}

uint32_t RegisteredLightTotal() { return g_lights.total; }
uint32_t DynamicLightCount() { return g_lights.dynamic_count; }
DirectionalLight& DefaultDirectionalLight() { return g_lights.directional; }

}  // namespace qor::gfxt
