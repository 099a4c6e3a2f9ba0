#pragma once
// The renderer of one user-interface manager: the draw list of its visible drawn controls
// sorted by draw priority, three quad meshes (textured, colour-only, two-texture), a pool
// of text objects, at most one movie player and the frame's command list. Per frame the
// game thread collects (BeginFrame: every listed control queues its quads, texts, models
// and movies; consecutive quads of equal state form one batch) and uploads (PrepareMeshes:
// the meshes, and a snapshot of every queued text's draw state); the rendering thread
// replays the commands (Render), reading only the renderer's own snapshot.
#include <atomic>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "scene/meshes/dynamic_mesh.h"
#include "scene/meshes/material.h"

namespace qor::gfxt {
class TextObject;
class ShaderSet;
}  // namespace qor::gfxt
namespace qor::node {
class ModelNode;
}
namespace qor::movie {
class MoviePlayer;
}

namespace ext::ui {

class DrawBaseControl;

using Texture = qor::gfx::PixelBuffer;

// The pre-built blend state of the same number; 7 and above keep the state set last.
enum BlendMode : uint32_t {
  kBlendOff = 0,
  kBlendAlpha = 1,
  kBlendAdd = 2,
  kBlendMultiply = 3,
  kBlendSubtract = 4,
  kBlendAlphaAdd = 5,
  kBlendPremultiplied = 6,
};

enum class DrawCommandKind : uint32_t { kGeometry = 0, kText = 1, kModel = 2, kMovie = 3 };

// x, y, width, height in screen pixels.
struct ScissorRect {
  float v[4] = {0, 0, 0, 0};
};

struct DrawCommand {
  DrawCommandKind kind = DrawCommandKind::kGeometry;
  const ScissorRect* scissor = nullptr;  // null: the whole screen
  // Geometry batch.
  uint32_t start_vertex = 0;
  uint32_t quad_count = 0;
  const Texture* texture = nullptr;         // null: the colour-only mesh
  const Texture* second_texture = nullptr;  // set: the two-texture mesh
  uint32_t blend_mode = kBlendAlpha;
  // Text.
  qor::gfxt::TextObject* text = nullptr;
  float offset_x = 0, offset_y = 0;
  // Model and movie.
  qor::node::ModelNode* model = nullptr;
  qor::movie::MoviePlayer* movie = nullptr;
};

// Four corner positions {x, y, z} in the quad vertex order and their four colours into the
// quad at vertex `first` of a position-and-colour buffer.
bool WriteColourQuad(DynamicGeometryBuffer& buffer, uint32_t first, const float corners[4][3],
                     const float colours[4][4]);

class ControlRenderer {
 public:
  static constexpr uint32_t kTexturedShader = 0x891542DAu;
  static constexpr uint32_t kColourShader = 0xA563D23Au;
  static constexpr uint32_t kDualTexturedShader = 0x467BB1CDu;
  static constexpr uint32_t kTexturedFormat = 13;      // position, colour, texture coordinates 0
  static constexpr uint32_t kColourFormat = 5;         // position, colour
  static constexpr uint32_t kDualTexturedFormat = 29;  // position, colour, texture coordinates 0 and 1
  static constexpr uint32_t kNoBatch = 0xFFFFFFFFu;
  // The name the three meshes' constant buffers are created under.
  static constexpr uint32_t kMeshConstantsId = qor::util::NameHashConst("UIMeshParam");

  // What a frame asked for beyond the capacities: dropped, and counted here.
  struct Overflow {
    uint32_t quads = 0;
    uint32_t commands = 0;
    uint32_t text_ranges = 0;
  };

  ControlRenderer(uint32_t textured_quads, uint32_t colour_quads, uint32_t dual_quads, uint32_t text_objects,
                  uint32_t commands, qor::memory::AllocatorBase* allocator);
  ~ControlRenderer();
  ControlRenderer(const ControlRenderer&) = delete;
  ControlRenderer& operator=(const ControlRenderer&) = delete;

  // Draw list, under the lock. Equal priorities keep their registration order. `hint`, a
  // listed control, only shortens the search.
  void Register(DrawBaseControl* control, DrawBaseControl* hint = nullptr);
  void Unregister(DrawBaseControl* control);
  // A listed control whose priority changed: to where Unregister and Register would put
  // it, searching from its old place.
  void Reposition(DrawBaseControl* control);

  // Game thread, once per frame: collect, then upload.
  void BeginFrame();
  void PrepareMeshes(qor::gfx::CommandContext** context);
  // Rendering thread: replays the commands of the last collection.
  void Render(qor::gfx::CommandContext** context);

  // Called by the drawn controls while the collection runs.
  void SetBatchState(const Texture* texture, const Texture* second_texture, uint32_t blend_mode,
                     const ScissorRect* scissor);
  void FlushBatch();
  void AddColourQuad(const float corners[4][3], const float colours[4][4]);
  void AddTexturedQuad(const float corners[4][3], const float colours[4][4], const float uv[4][2]);
  void AddDualTexturedQuad(const float corners[4][3], const float colours[4][4], const float uv[4][2],
                           const float uv2[4][2]);
  void AddTextCommand(qor::gfxt::TextObject* text, float offset_x, float offset_y, const ScissorRect* scissor);
  void AddModelCommand(qor::node::ModelNode* model, const ScissorRect* scissor);
  void AddMovieCommand(qor::movie::MoviePlayer* player);

  // Text-object pool: null when every object is in use; a released object not of the pool
  // is ignored.
  qor::gfxt::TextObject* AcquireTextObject();
  void ReleaseTextObject(qor::gfxt::TextObject* text);
  void DetachTextFonts();

  // The one movie player, shared by the movie controls that ask for it (a screen's
  // template and its clones); the release, once its last user asked for it, waits for
  // the player's stop to finish, in a later BeginFrame.
  qor::movie::MoviePlayer* CreateMoviePlayer();
  void RequestMovieRelease();
  // The player's stop waits for the replay to answer that it no longer holds a frame; a
  // user that is not drawn asks for this frame's collection to queue that answer (the
  // player draws nothing while its frame-ready word is clear, which a stop ensures).
  void RequestMovieAnswer() { movie_answer_requested_ = 1; }

  static bool SameScissorRect(const ScissorRect* a, const ScissorRect* b);

  DrawBaseControl* head() const { return head_; }
  uint32_t command_count() const { return uint32_t(command_count_); }
  const DrawCommand& command(uint32_t i) const { return commands_[i]; }
  const Overflow& overflow() const { return overflow_; }
  qor::movie::MoviePlayer* movie_player() const { return movie_; }
  bool movie_release_requested() const { return movie_release_requested_ != 0; }
  uint32_t text_pool_size() const { return text_count_; }
  qor::gfxt::DynamicMesh& textured_mesh() { return meshes_[kTextured]; }
  qor::gfxt::DynamicMesh& colour_mesh() { return meshes_[kColour]; }
  qor::gfxt::DynamicMesh& dual_mesh() { return meshes_[kDual]; }

 private:
  enum MeshIndex : uint32_t { kTextured = 0, kColour = 1, kDual = 2 };
  struct PooledText;
  // A text object's draw as PrepareMeshes saw it: the rendering thread draws this, never
  // the object.
  struct TextDraw {
    const qor::gfxt::ShaderSet* shader = nullptr;
    const DynamicGeometryBuffer* geometry = nullptr;
    const Texture* page = nullptr;
    uint32_t blend_mode = kBlendAlpha;
    qor::gfxt::MaterialParameters constants;
    uint32_t first_range = 0, range_count = 0;
  };
  struct TextRange {
    uint32_t first, count;
  };
  struct TextSnapshot {
    TextDraw draws[2];  // the text, then its ruby readings
    uint32_t draw_count = 0;
  };

  void CloseBatch();
  // The mesh's next quad, opening a batch there when none is open; null (counted) when full.
  uint32_t ReserveQuad(MeshIndex mesh);
  DrawCommand* AppendCommand();
  void SnapshotText(const qor::gfxt::TextObject& text, TextDraw* out);
  void SnapshotTexts(qor::gfx::CommandContext** context);
  void ReplayText(qor::gfx::CommandContext& context, const TextSnapshot& snapshot, float dx, float dy);
  void DrawMesh(qor::gfx::CommandContext& context, const qor::gfxt::ShaderSet* shader,
                const DynamicGeometryBuffer& geometry, uint32_t first, uint32_t count, const Texture* t0,
                const Texture* t1, const Texture* t2);

  qor::memory::AllocatorBase* allocator_;
  DrawBaseControl* head_ = nullptr;
  qor::gfxt::DynamicMesh meshes_[3];
  bool mesh_drawable_[3] = {false, false, false};
  PooledText* texts_ = nullptr;
  uint32_t text_count_ = 0;
  qor::movie::MoviePlayer* movie_ = nullptr;
  uint8_t movie_release_requested_ = 0;
  uint32_t movie_users_ = 0;
  uint8_t movie_answer_requested_ = 0;

  // The open batch and the state of the next one.
  uint32_t batch_start_ = kNoBatch;
  uint32_t batch_quads_ = 0;
  MeshIndex batch_mesh_ = kColour;
  const Texture* batch_texture_ = nullptr;
  const Texture* batch_second_ = nullptr;
  uint32_t batch_blend_ = kBlendAlpha;
  const ScissorRect* batch_scissor_ = nullptr;

  DrawCommand* commands_ = nullptr;
  uint32_t command_capacity_ = 0;
  int32_t command_count_ = 0;
  Overflow overflow_;

  // One snapshot per command slot (used by text commands), their ranges, and the constant
  // buffer every text draw's block is written into before the draw.
  TextSnapshot* snapshots_ = nullptr;
  TextRange* ranges_ = nullptr;
  uint32_t range_capacity_ = 0;
  uint32_t range_count_ = 0;
  qor::gfx::ConstantBuffer text_constants_;
  bool text_constants_created_ = false;

  qor::async::CriticalSection lock_{4000};
};

}  // namespace ext::ui
