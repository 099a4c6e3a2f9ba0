// The draw side of the effect runtime: once per frame the manager walks its active
// instances, registers each quad emitter's scene node on its first live particle and
// rebuilds the emitter's geometry; visibility and render flags reach registered meshes
// only through render commands run at the next hand-over.
#include <algorithm>
#include <cmath>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "effects_sound/effects/effect_scene_nodes.h"
#include "engine/commands/render_command_queue.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"
#include "scene/meshes/skeletal_mesh.h"

namespace app::system {

namespace {

using DynamicMeshComponent = qor::gfxt::DynamicMeshComponent;
constexpr uint8_t kSecondaryPassBit = 0x04;
constexpr uint8_t kChangedBit = 0x20;

struct MeshVisibleCommand {
  qor::gfxt::DynamicMeshComponent* mesh;
  uint8_t visible;
};

// The mesh's one drawn part carries the bits the renderer and the screen-effect graphs
// draw by (visible, secondary pass, pass word); the mesh's own state byte mirrors them.
qor::gfxt::MeshRenderingInfo* DrawnPart(DynamicMeshComponent& mesh) { return mesh.item().primitive; }

struct RunMeshVisible {
  void operator()(MeshVisibleCommand& c) const {
    c.mesh->state = static_cast<uint8_t>((c.mesh->state & ~DynamicMeshComponent::kStateVisible) |
                                         (c.visible != 0 ? DynamicMeshComponent::kStateVisible : 0));
    c.mesh->changed |= DynamicMeshComponent::kChangedState;
    c.mesh->flags |= kChangedBit;
    if (qor::gfxt::MeshRenderingInfo* part = DrawnPart(*c.mesh)) {
      part->visibility = static_cast<uint8_t>((part->visibility & ~1u) | (c.visible != 0 ? 1u : 0u));
      part->moved |= 0x2;
    }
  }
};

struct MeshRenderFlagsCommand {
  qor::gfxt::DynamicMeshComponent* mesh;
  uint8_t a;
  uint8_t b;
};

struct RunMeshRenderFlags {
  void operator()(MeshRenderFlagsCommand& c) const {
    c.mesh->state = static_cast<uint8_t>((c.mesh->state & ~DynamicMeshComponent::kStateSecondaryPass) |
                                         ((c.a & 1) != 0 ? DynamicMeshComponent::kStateSecondaryPass : 0));
    c.mesh->pass = c.b;
    if (qor::gfxt::MeshRenderingInfo* part = DrawnPart(*c.mesh)) {
      part->render_flags =
          static_cast<uint8_t>((part->render_flags & ~kSecondaryPassBit) | ((c.a & 1) != 0 ? kSecondaryPassBit : 0));
      part->pass = c.b;
    }
  }
};

// A skeletal model's part: bit 0 of its visibility = visible, changed bit 1.
struct PartVisibleCommand {
  qor::gfxt::SkeletalMeshComponent* mesh;
  uint32_t part;
  uint8_t visible;
};

struct RunPartVisible {
  void operator()(PartVisibleCommand& c) const {
    auto& blocks = c.mesh->blocks();
    if (c.part >= blocks.size()) return;
    qor::gfxt::MeshRenderingInfo& b = blocks[c.part];
    b.visibility = static_cast<uint8_t>((b.visibility & ~1u) | (c.visible != 0 ? 1u : 0u));
    b.moved |= 0x2;
  }
};

// Every part of a skeletal model: the secondary-pass bit of its render flags = a & 1,
// its pass word = b.
struct ModelRenderFlagsCommand {
  qor::gfxt::SkeletalMeshComponent* mesh;
  uint8_t a;
  uint8_t b;
};

struct RunModelRenderFlags {
  void operator()(ModelRenderFlagsCommand& c) const {
    for (qor::gfxt::MeshRenderingInfo& part : c.mesh->blocks()) {
      part.render_flags =
          static_cast<uint8_t>((part.render_flags & ~kSecondaryPassBit) | ((c.a & 1) != 0 ? kSecondaryPassBit : 0));
      part.pass = c.b;
    }
  }
};

struct MeshBoundsCommand {
  qor::gfxt::DynamicMeshComponent* mesh;
  float box[2][3];
};

struct RunMeshBounds {
  void operator()(MeshBoundsCommand& c) const {
    qor::gfxt::DynamicMeshComponent& m = *c.mesh;
    for (int i = 0; i < 3; ++i) {
      m.local_bounds.min[i] = m.world_bounds.min[i] = c.box[0][i];
      m.local_bounds.max[i] = m.world_bounds.max[i] = c.box[1][i];
    }
    m.ComputeSphere();
    m.flags |= qor::gfxt::RenderingObjectGroup::kWorldBoundsStale;
  }
};

}  // namespace

EffectHeadingCache& GetEffectHeadingCache() {
  static EffectHeadingCache cache;
  return cache;
}

void EffectManager::Render(uint16_t group_mask) {
  for (EffectInstanceSlot* s = active_.head; s != nullptr; s = s->next) {
    if ((s->group_mask & group_mask) == 0) continue;
    EffectInstance& i = s->instance;
    if (i.visible != i.visible_request) {
      i.visible = i.visible_request;
      i.SetVisibleTree(i.visible_request);
    }
    i.Render();
  }
}

void EffectInstance::Render() {
  if (idle() || visible == 0) return;
  if (live_particles > 0) PrepareDraw();
  int32_t seen = 0;
  for (int32_t k = 0; k < child_capacity && seen < live_children; ++k) {
    EffectInstance* child = manager->ValidChild(children[k]);
    if (child == nullptr) continue;
    ++seen;
    child->Render();
  }
}

void EffectInstance::PrepareDraw() {
  if ((kind_bits & 16) != 0 && manager->current_view != nullptr) {
    EffectHeadingCache& cache = GetEffectHeadingCache();
    const float heading = manager->current_view->yaw;
    if (heading != cache.angle) {
      cache.angle = heading;
      cache.sine = std::sin(heading);
      cache.cosine = std::cos(heading);
    }
  }
  if (record->render_kind == 1) {
    BuildModels();
    return;
  }
  if (record->render_kind != 0 || mesh == nullptr || mesh->geometry().max_vertices == 0) return;
  DynamicGeometryBuffer& g = mesh->geometry();
  if (drawn_this_frame == 0) g.halves[g.write_half()].vertex_count = 0;
  if (scene_graph != nullptr && scene_node_count > 0 && scene_node_registered[0] == 0) {
    qor::gfxt::DynamicMeshSceneNode* node = qor::gfxt::CreateDynamicMeshNode(nullptr);
    if (node != nullptr) {
      node->Attach(mesh);
      qor::gfxt::PostAddNode(scene_graph, node);
      if (scene_nodes[0] != nullptr) scene_nodes[0]->ReleaseReference();
      scene_nodes[0] = node;
      scene_node_registered[0] = 1;
    }
  }
  if (drawn_this_frame != 0) return;
  if ((kind_bits & 2) == 0) {
    BuildQuads();
  } else {
    BuildTrail();
  }
  drawn_this_frame = 1;
}

void EffectInstance::SetVisibleTree(uint8_t value) {
  if (mesh != nullptr && ((mesh->state & DynamicMeshComponent::kStateVisible) != 0) != (value != 0)) {
    mirra::PostRenderCommand(MeshVisibleCommand{mesh, value}, RunMeshVisible{});
  }
  // Model emitters hide their models through the node masks, down the node trees; the
  // models' next updates post the changed visibilities.
  // Hiding also hides every shown part at once, since a hidden instance builds no
  // models; showing is left to the models' next build, which shows only the parts
  // whose nodes are visible (one piece per particle with the model-nodes shape).
  for (int32_t i = 0; i < model_node_count; ++i) {
    qor::node::ModelNode& model = model_nodes[i];
    qor::node::UpdateNodeMaskRecursive(&model, value != 0, 1);
    if (value != 0 || model.holder == nullptr) continue;
    auto& parts = model.holder->component.blocks();
    for (uint32_t part = 0; part < parts.size(); ++part) {
      if ((parts[part].visibility & 1u) != 0) {
        mirra::PostRenderCommand(PartVisibleCommand{&model.holder->component, part, 0}, RunPartVisible{});
      }
    }
  }
  int32_t seen = 0;
  for (int32_t k = 0; k < child_capacity && seen < live_children; ++k) {
    EffectInstance* child = manager->ValidChild(children[k]);
    if (child == nullptr) continue;
    ++seen;
    child->SetVisibleTree(value);
  }
}

void EffectInstance::PostBounds(const float box[2][3]) {
  if (mesh == nullptr) return;
  MeshBoundsCommand c{mesh, {}};
  for (int i = 0; i < 3; ++i) {
    c.box[0][i] = box[0][i];
    c.box[1][i] = box[1][i];
  }
  mirra::PostRenderCommand(c, RunMeshBounds{});
}

void EffectInstance::PostRenderFlags() {
  if (mesh != nullptr) {
    mirra::PostRenderCommand(MeshRenderFlagsCommand{mesh, render_flag_a, render_flag_b}, RunMeshRenderFlags{});
  }
  for (int32_t i = 0; i < model_node_count; ++i) {
    qor::gfxt::SkeletalMeshHolder* holder = model_nodes[i].holder;
    if (holder == nullptr) continue;
    mirra::PostRenderCommand(ModelRenderFlagsCommand{&holder->component, render_flag_a, render_flag_b},
                             RunModelRenderFlags{});
  }
}

}  // namespace app::system
