#pragma once
// The engine's drawable mesh instance: one placed model built from a shape archive held in
// memory. It owns a transform node for the game side and a rendering component inside a
// scene-graph node, streams its levels of detail and their textures from the coarsest to
// the finest its owner asks for, enters the scene graph once the first level is ready and
// from then on reaches the component only through render commands.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/items/graphics_item.h"
#include "runtime/async/critical_section.h"
#include "scene/nodes/control_node.h"
#include "scene/meshes/mesh_nodes.h"
#include "scene/nodes/scene_graph_node.h"

namespace qor::gfxt {
class SceneGraph;
}
namespace qor::memory {
class AllocatorBase;
}

namespace zk {

// What a mesh loaded for its shape; released with the scene-graph node that holds it.
struct ShapeDescriptor {
  enum Kind : uint8_t { kEmpty = 0, kStatic, kSkeletal, kInstanced };
  struct Level {
    void* image;  // the level's mesh image when the shape carries it, else null
    uint64_t size;
  };
  struct ReleaseCallback {
    void (*function)(void* argument);
    void* argument;
    ReleaseCallback* next;
  };

  void* mesh_object = nullptr;  // the component, or the skeletal holder
  uint8_t* header = nullptr;
  uint64_t header_size = 0;
  void* skeleton = nullptr;
  uint64_t skeleton_size = 0;
  Level* levels = nullptr;
  ReleaseCallback* callbacks = nullptr;
  qor::memory::AllocatorBase* allocator = nullptr;
  float distances[8] = {};
  uint16_t texture_cursor = 65535;  // 65535: no texture batch in flight
  uint16_t requested_textures = 0;  // of the loading level, from its last id downward
  uint8_t level_count = 0;
  uint8_t loaded_level = 0;     // level_count: nothing loaded yet
  uint8_t loading_level = 255;  // 255: none
  uint8_t instanced = 0;
  uint8_t shape_requested = 0;  // the loading level's geometry was requested
  uint8_t geometry_held = 0;    // bit per loaded level whose geometry asset is referenced
  uint8_t kind = kEmpty;
};

// Cache-line aligned so that the embedded model node's hot words and the mesh's own lie on
// two neighbouring lines (see the private section).
class alignas(64) Mesh : public GraphicsItem {
 public:
  static const TypeTag kTypeTag;
  // Fills `buffer` with the asset path of a level (kind 0, key = level index) or a texture
  // (kind 1, key = texture id).
  using PathBuilder = void (*)(char* buffer, uint32_t size, uint32_t kind, uint32_t key, Mesh* mesh);

  // Mesh flag bits.
  static constexpr uint8_t kAllLoaded = 0x01;
  static constexpr uint8_t kBuilt = 0x02;
  static constexpr uint8_t kLoading = 0x04;
  static constexpr uint8_t kInScene = 0x08;
  static constexpr uint8_t kParameterChanged = 0x10;
  static constexpr uint8_t kNoTarget = 255;

  static constexpr uint32_t kItemKind = 15;

  // A registered graphics item of kind 15. `shape` is read during the constructor only.
  // A malformed shape builds nothing: the mesh stays empty, never loads and is never
  // drawn.
  Mesh(uint32_t user_id, const void* shape, uint64_t size, uint8_t update_every_frame);
  // Leaves the scene graph when still in it, deletes the model node and drops the node
  // reference; the shape goes when the scene graph lets go of the node too.
  ~Mesh() override;
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || GraphicsItem::IsA(tag); }

  // Meshes come from the engine's global size-class allocator, so the meshes created
  // together lie together and a frame over them walks memory at an even stride.
  static void* operator new(size_t size);
  static void* operator new(size_t size, std::align_val_t alignment);
  static void operator delete(void* p);
  static void operator delete(void* p, std::align_val_t alignment);

  // The registry asks after tick phase 0: the streaming step, and the mesh stays.
  bool CanUnregister() override { return Update(0.0f); }
  // The list's parallel update.
  void Update(uint32_t argument) override {
    (void)argument;
    Sync();
  }
  void Prepare(qor::gfx::CommandContext** context) override { (void)context; }
  // The scene graph draws the mesh; the item draws nothing itself.
  void Draw(qor::gfx::CommandContext** context) override { (void)context; }
  void OnVisibilityChanged(uint64_t mask) override { SetNodeVisibility(mask != 0 ? 1 : 0); }
  void OnAddedToList() override { AttachToScene(); }
  void OnRemovedFromList() override { DetachFromScene(); }

  static void Build(Mesh* mesh, const void* shape, uint64_t size, uint8_t update_every_frame);
  // One streaming step; always false (the mesh stays in the update list).
  bool Update(float time_step) {
    (void)time_step;
    if ((mesh_flags & kAllLoaded) || shape_ == nullptr) return false;
    return Stream();
  }
  // Posts this frame's changes as render commands.
  void Sync() {
    if (!IdleStatic()) SyncChanges();
  }
  // Non-zero clears hide bit 1 of the model node, zero sets it.
  void SetNodeVisibility(uint8_t show);
  void AttachToScene();
  void DetachFromScene();
  // An ordinary mesh answers the shape header's box, an instanced one its clusters' box.
  void GetBounds(float min[3], float max[3]) const;
  // `function(argument)` runs once when the shape is released.
  static void AddReleaseCallback(Mesh* mesh, void* argument, void (*function)(void* argument));
  // The deleter of the node's holder: callbacks, the mesh object, every asset reference
  // the mesh took, then the descriptor.
  static void ReleaseShape(void* descriptor);

  // The scene graph of the graphics-item list holding the mesh; null while in none.
  qor::gfxt::SceneGraph* list_scene_graph() const;

  // The three draw settings creators give a mesh together, under its lock: the textures
  // requested per streaming step, the asset request priority and the display group (the
  // scene mask it is drawn with while shown).
  void SetDrawSettings(uint16_t textures_per_step, uint32_t priority, uint8_t display_group);
  // Detail requests, under the lock. The default detail is the coarsest level; it is
  // asked for only while no level is; full detail asks for level 0. Each sets the
  // loading bit, which the streaming clears once the level is in; a mesh that has
  // nothing to load is served at once.
  void RequestDefaultDetail();
  void RequestFullDetail();
  // The last detail request has been served (also true for a mesh that built nothing).
  bool IsDetailServed();
  // Bit 1 of the draw flags marks the stencil of every part of the model where it is
  // drawn; the change reaches the parts' primitive blocks through a render command.
  static constexpr uint8_t kDrawFlagStencilMark = 0x02;
  void SetStencilMark(bool mark);
  // The draw category (0 none; 64 playable, 128 special, 160 enemy, 192 mob, 224
  // gimmick) and whether it is in effect, handed to every part by a render command: the
  // category becomes the part's stencil value in the separate depth and, in effect, the
  // part is drawn there.
  void SetDrawCategory(uint8_t category, bool enabled);
  uint8_t draw_flags() const { return draw_flags_; }
  uint8_t draw_category() const { return draw_category_; }
  bool draw_category_enabled() const { return draw_category_enabled_ != 0; }

  const ShapeDescriptor* shape() const { return shape_; }
  qor::node::ControlNode* model_node() const { return model_node_; }
  const qor::gfxt::ResourceRef& scene_node() const { return scene_node_; }
  uint8_t load_state() const { return load_state_; }

  // Set by the creator.
  PathBuilder path_builder = nullptr;
  uint32_t priority = 2;
  uint32_t user_id;
  float parameter = 1.0f;
  uint16_t textures_per_step = 1;
  uint8_t last_level = 0;
  uint8_t target_level = kNoTarget;

 private:
  // The streaming step once the mesh still has levels to load.
  bool Stream();
  // True when a static mesh has nothing to post this frame: its parameter, its node's
  // world and visibility and its mask all as last posted. Reads the node in place.
  bool IdleStatic() const {
    if (kind_ != ShapeDescriptor::kStatic || (mesh_flags & kParameterChanged)) return false;
    const qor::node::ControlNode* node = EmbeddedStaticNode();
    if (node->flags & qor::node::TransformNode::kWorldChangedSince) return false;
    const uint8_t visible = node->IsVisible() ? 1 : 0;
    return posted_visible_ == visible && posted_mask_ == (visible ? scene_mask : 0);
  }
  // The model node of a static mesh, which lives in node_storage_.
  const qor::node::ControlNode* EmbeddedStaticNode() const {
    return std::launder(reinterpret_cast<const qor::node::StaticMeshNode*>(node_storage_));
  }
  void SyncChanges();
  // Runs the loading level's state machine until a step answers not yet; true once the
  // level is complete.
  bool StepLevel();
  void RequestTextureBatch();
  bool TextureBatchDone();
  void RequestLevelGeometry();
  void BindLevelGeometry();
  void CompleteLevel();
  void SyncStatic();
  void SyncInstanced();

  uint16_t batch_ = 0;  // textures in the batch in flight
  uint8_t load_state_ = 0;
  uint8_t draw_flags_ = 0;
  uint8_t draw_category_ = 0;
  uint8_t draw_category_enabled_ = 0;

  // The model node of a static or instanced mesh is built in place here (a skeletal
  // mesh's node is allocated on its own). The node's transform flags and hide mask start
  // a cache line and the words an idle frame reads follow the storage on the next one, so
  // an idle sync touches two neighbouring lines whose addresses come from the mesh alone.
  static constexpr size_t kNodeStorageSize =
      std::max(sizeof(qor::node::StaticMeshNode), sizeof(qor::node::ClusterInstanceStaticMeshNode));
  alignas(64) unsigned char node_storage_[kNodeStorageSize];

 public:
  uint8_t scene_mask = 1;  // set by the creator
  uint8_t mesh_flags = 0;  // the bits above

 private:
  uint8_t kind_ = ShapeDescriptor::kEmpty;
  // What the posted commands last set, so an idle sync reads none of the rendering
  // side's words: the primitive block's visible bit (set at construction) and the node
  // mask (255 at construction). Only this mesh posts either.
  uint8_t posted_visible_ = 1;
  uint8_t posted_mask_ = 255;
  ShapeDescriptor* shape_ = nullptr;
  qor::node::ControlNode* model_node_ = nullptr;
  // After the hot words, so that the storage starts at the first line the base leaves.
  qor::async::CriticalSection lock_{4000};
  qor::gfxt::ResourceRef scene_node_;
};

}  // namespace zk
