// The drawable body of an effect instance: a dynamic quad mesh with its texture
// (quad emitters) or one model node per particle (model emitters), the particle array and
// the child handles; and the release of all of it.
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "effects_sound/effects/effect_file.h"
#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "graphics_device/pixel_buffer.h"
#include "graphics_device/render_state.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/lights/light_sectors.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"
#include "scene/display/shader_set.h"

namespace app::system {

namespace {

constexpr uint32_t kPositionColour = 5;

// Record address modes 0-3 as sampler codes: wrap, clamp, mirror, and 3 as wrap.
uint32_t AddressCode(int32_t mode) { return mode == 1 || mode == 2 ? static_cast<uint32_t>(mode) : 0; }

template <class T>
T* AllocateZeroed(qor::memory::AllocatorBase* allocator, int64_t count) {
  if (count <= 0) return nullptr;
  void* p = allocator->Allocate(sizeof(T) * static_cast<uint64_t>(count), alignof(T));
  if (p == nullptr) return nullptr;
  T* out = static_cast<T*>(p);
  if constexpr (std::is_trivially_copyable_v<T>) {
    // Thousands of particle slots: one is built, then copied in doubling blocks.
    ::new (&out[0]) T();
    for (int64_t done = 1; done < count;) {
      const int64_t n = std::min(done, count - done);
      std::memcpy(static_cast<void*>(out + done), out, sizeof(T) * static_cast<uint64_t>(n));
      done += n;
    }
  } else {
    for (int64_t i = 0; i < count; ++i) ::new (&out[i]) T();
  }
  return out;
}

// The vertex streams of a shader set: the inputs of its first rigid vertex stage.
uint32_t StreamMaskOf(uint32_t shader_id) {
  const qor::gfxt::ShaderSet* set = qor::gfxt::FindShaderSet(shader_id);
  if (set == nullptr || set->rigid.empty() || set->rigid[0].vertex == nullptr) return kPositionColour;
  return set->rigid[0].vertex->input_mask;
}

}  // namespace

void EffectInstance::CreateBody() {
  capacity = ComputeCapacity(*record);
  if (record->render_kind == 0) {
    CreateQuadBody();
  } else if (record->render_kind == 1) {
    CreateModelBody();
  }
  uv_scroll[0] = uv_scroll[1] = 0.0f;
  particles = AllocateZeroed<Particle>(allocator, capacity);
  if (particles == nullptr) capacity = 0;
  parent = nullptr;
  parent_particle = nullptr;
  child_trigger = 0;
  inherit_velocity = 0;
  std::fill(colour, colour + 4, 1.0f);

  bool per_particle = false, per_instance = false;
  for (const EffectChildEntry& e : record->children) {
    per_particle |= e.trigger == kChildOnParticleBirth || e.trigger == kChildOnParticleDeath;
    per_instance |= e.trigger == kChildOnStart || e.trigger == kChildOnEmissionEnd || e.trigger == kChildOnLoopStart ||
                    e.trigger == kChildOnLoopEnd;
  }
  child_capacity = per_particle ? capacity + 8 : per_instance ? 8 : 0;
  children = AllocateZeroed<EffectInstanceHandle>(allocator, child_capacity);
  if (children == nullptr) child_capacity = 0;
}

void EffectInstance::CreateQuadBody() {
  const EffectRecord& r = *record;
  uint32_t topology;
  if ((kind_bits & 2) != 0 || r.primitive_mode == 3) {
    topology = DynamicGeometryBuffer::kTriangles;
  } else if (r.primitive_mode == 4 || r.primitive_mode == 8) {
    topology = DynamicGeometryBuffer::kQuads;
  } else {
    return;  // no topology for this primitive mode: no body
  }
  texture = file->GetTexture(r.texture_index);
  const uint32_t u = AddressCode(r.address_u), v = AddressCode(r.address_v);
  if (texture != nullptr) {
    if (qor::gfx::SamplerHandle* s = qor::gfx::LookupRenderState(1, u, v, 1)) texture->sampler = s;
  }
  vertex_stream_mask = StreamMaskOf(r.shader_id);
  vertex_format_bit = static_cast<uint8_t>((vertex_stream_mask >> 3) & 1);

  void* p = allocator->Allocate(sizeof(qor::gfxt::DynamicMeshComponent), alignof(qor::gfxt::DynamicMeshComponent));
  if (p == nullptr) return;
  mesh = ::new (p) qor::gfxt::DynamicMeshComponent();
  // Quads per particle slot (two for the double-quad kinds); a triangle list holds two
  // triangles per quad.
  const uint64_t quads = uint64_t(capacity) * ((kind_bits & 1) != 0 ? 2 : 1);
  const uint64_t primitives = topology == DynamicGeometryBuffer::kTriangles ? quads * 2 : quads;
  mesh->Setup(r.shader_id, topology, static_cast<uint32_t>(primitives), vertex_stream_mask,
              DynamicGeometryBuffer::kDynamic | DynamicGeometryBuffer::kDoubleBuffered, allocator, 1, nullptr, 0,
              false);
  mesh->draw_layer = 250;
  qor::gfxt::Material& m = mesh->material();
  if (texture != nullptr) {
    m.pixel.textures[0] = texture;
    m.pixel.texture_mask |= 1;
    const qor::gfx::SamplerHandle* s = qor::gfx::LookupRenderState(4, u, v, u);
    m.pixel.samplers[0] = s;
    if (s != nullptr) {
      m.pixel.sampler_mask |= 1;
    } else {
      m.pixel.sampler_mask &= ~1u;
    }
  }
  m.constants.data.values[0] = r.material_parameter;
  m.constants.dirty = 1;
  if (scene_graph != nullptr) {
    scene_nodes = AllocateZeroed<qor::gfxt::BaseSceneGraphNode*>(allocator, 1);
    scene_node_registered = AllocateZeroed<uint8_t>(allocator, 1);
    scene_node_count = scene_nodes != nullptr && scene_node_registered != nullptr ? 1 : 0;
  }
}

void EffectInstance::CreateModelBody() {
  const EffectRecord& r = *record;
  const EffectImageRef model = file->GetModel(r.model_index);
  if (model.data == nullptr) {
    // No model to place: the instance keeps no particle storage and never emits.
    capacity = 0;
    return;
  }
  const EffectImageRef motion = file->GetMotion(r.motion_index);
  model_nodes = AllocateZeroed<qor::node::ModelNode>(allocator, capacity);
  if (model_nodes == nullptr) {
    capacity = 0;
    return;
  }
  model_node_count = capacity;
  if (scene_graph != nullptr) {
    scene_nodes = AllocateZeroed<qor::gfxt::BaseSceneGraphNode*>(allocator, capacity);
    scene_node_registered = AllocateZeroed<uint8_t>(allocator, capacity);
    scene_node_count = scene_nodes != nullptr && scene_node_registered != nullptr ? capacity : 0;
  }
  for (int32_t i = 0; i < capacity; ++i) {
    qor::node::ModelNode& node = model_nodes[i];
    node.LoadModel(model.data, model.size, allocator);
    if (node.holder != nullptr) node.holder->component.SetPartDrawLayer(250);
    node.flags |= qor::node::TransformNode::kSkipSelf;
    if (motion.data != nullptr) node.SetMotion(const_cast<void*>(motion.data), motion.size);
  }
}

void EffectInstance::Detach() {
  RetireChildren();
  if (scene_nodes != nullptr && scene_graph != nullptr) {
    for (int32_t i = 0; i < scene_node_count; ++i) {
      if (scene_node_registered[i] != 0 && scene_nodes[i] != nullptr) {
        qor::gfxt::PostRemoveNode(scene_graph, scene_nodes[i]);
      }
    }
  }
  if (scene_nodes != nullptr) {
    for (int32_t i = 0; i < scene_node_count; ++i) {
      if (scene_nodes[i] != nullptr) scene_nodes[i]->ReleaseReference();
    }
    allocator->Free(scene_nodes);
  }
  if (scene_node_registered != nullptr) allocator->Free(scene_node_registered);
  scene_nodes = nullptr;
  scene_node_registered = nullptr;
  scene_node_count = 0;
  scene_graph = nullptr;
}

void EffectInstance::ReleaseLights() {
  if (particles == nullptr || capacity <= 0) return;
  int32_t index = newest_particle;
  for (int32_t n = 0; n < capacity; ++n) {
    if (index < 0) index += capacity;
    if (index >= capacity) index %= capacity;
    Particle& p = particles[index];
    if (p.light != nullptr) {
      qor::gfxt::RemoveDynamicLight(p.light);
      p.light = nullptr;
    }
    --index;
  }
}

void EffectInstance::ReleaseModelNodes() {
  if (model_nodes == nullptr) return;
  for (int32_t i = 0; i < model_node_count; ++i) {
    model_nodes[i].ReleaseModel();
    model_nodes[i].~ModelNode();
  }
  allocator->Free(model_nodes);
  model_nodes = nullptr;
  model_node_count = 0;
}

void EffectInstance::ReleaseBody() {
  if (allocator == nullptr) return;
  if (children != nullptr) {
    if (manager != nullptr) RetireChildren();
    allocator->Free(children);
  }
  children = nullptr;
  child_capacity = 0;
  live_children = 0;
  if (particles != nullptr) allocator->Free(particles);
  particles = nullptr;
  if (mesh != nullptr) {
    mesh->~DynamicMeshComponent();
    allocator->Free(mesh);
  }
  mesh = nullptr;
  ReleaseModelNodes();
  capacity = 0;
}

}  // namespace app::system
