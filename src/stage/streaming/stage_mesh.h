#pragma once
// The engine meshes of the stage (zone and chunk distant meshes, terrain meshes): a mesh
// and its visible flag, held by its owner. A stage mesh resolves its textures in the
// stage texture folder, is asked for its full detail at once ("marked for preparation":
// the engine's mesh streaming brings it in after tick phase 0) and sits at the zone's
// origin. Its draw group is the mesh's scene mask.
#include <cstdint>

namespace zk {
class GraphicsItemList;
class Mesh;
}  // namespace zk

namespace app::game {

// Draw groups of the stage meshes.
inline constexpr uint8_t kDrawGroupTerrain = 8;
inline constexpr uint8_t kDrawGroupChunkDistant = 16;
inline constexpr uint8_t kDrawGroupActiveStageDistant = 128;

class StageMesh {
 public:
  StageMesh() = default;
  StageMesh(const StageMesh&) = delete;
  StageMesh& operator=(const StageMesh&) = delete;
  // Takes the mesh out of the scene list and deletes it.
  ~StageMesh() { Destroy(); }

  // Builds the mesh from model data (read during the call) at `origin`, hidden, with its
  // draw group, and adds it to `list` (when not null).
  void Create(uint32_t id, const void* data, uint64_t size, const float origin[3], uint8_t draw_group,
              zk::GraphicsItemList* list);
  void Destroy();
  // Hands the mesh over (for deferred deletion); the slot is empty afterwards.
  zk::Mesh* Take();

  // Shows or hides it when the flag differs.
  void SetVisible(bool visible);
  // Its streaming has finished (also true for a mesh that built nothing from its data).
  bool IsPrepared() const;
  // Asks for its preparation once more (new textures may have arrived).
  void PrepareAgain();
  void SetDrawGroup(uint8_t group);
  // The mesh's three draw settings (textures per streaming step, request priority, draw
  // group).
  void SetDrawSettings(uint16_t textures_per_step, uint32_t priority, uint8_t group);

  zk::Mesh* mesh() const { return mesh_; }
  bool exists() const { return mesh_ != nullptr; }
  bool visible() const { return visible_; }

 private:
  zk::Mesh* mesh_ = nullptr;
  zk::GraphicsItemList* list_ = nullptr;
  bool visible_ = false;
};

}  // namespace app::game
