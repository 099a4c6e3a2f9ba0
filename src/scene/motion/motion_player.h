#pragma once
// Motion players: one clip of a MotionData played against one target. BasePlayer holds
// the clip selection and the clock; NodePlayer drives the translation, scale, rotation
// and visibility of a model node's nodes, either writing the nodes (mode 1, only
// changed values, raising only the matching dirty bits) or an output pose per node
// (mode 0) for a blender. The owner advances the clock and calls Update once a frame.
#include <cstdint>

#include "runtime/memory/allocated_array.h"
#include "scene/motion/motion_data.h"

namespace qor::node {
class ModelNode;
}
namespace qor::gfxt {
class CameraView;
class Material;
class SkeletalMeshHolder;
}

namespace qor::motion {

enum PlayerMode : uint32_t { kPlayerToOutput = 0, kPlayerToTarget = 1, kPlayerIdle = 2 };

// Node track bits, cursor positions and names.
inline constexpr int kNodeTrackCount = 8;
inline constexpr uint32_t kNodeTrackNames[kNodeTrackCount] = {
    util::NameHashConst("tx"), util::NameHashConst("ty"), util::NameHashConst("tz"),     util::NameHashConst("sx"),
    util::NameHashConst("sy"), util::NameHashConst("sz"), util::NameHashConst("rotate"), util::NameHashConst("visibility")};
static_assert(kNodeTrackNames[0] == 0x54545703u && kNodeTrackNames[7] == 0x518E4300u);
inline constexpr uint8_t kTrackRotate = 0x40;
inline constexpr uint8_t kTrackVisibility = 0x80;

struct NodePose {
  float translation[3];
  float scale[3];
  float rotation[4];
  int32_t visible;
};
static_assert(sizeof(NodePose) == 44);

class BasePlayer {
 public:
  BasePlayer() = default;
  virtual ~BasePlayer() = default;
  BasePlayer(const BasePlayer&) = delete;
  BasePlayer& operator=(const BasePlayer&) = delete;

  virtual void Update(float time) = 0;
  // Returns the target or the output to rest and marks every element animated.
  virtual void Reset() {}

  // False, nothing changed, for an id absent from the motion. The current id restarts
  // the clock without rebinding.
  bool SetClipById(uint32_t id, bool loop);
  // False, clip id cleared, when the index names no clip.
  bool SetClipByIndex(int32_t index, bool loop);

  uint32_t clip_id = 0xFFFFFFFFu;
  int32_t clip_index = -1;
  uint8_t clip_changed = 0;
  MotionData* motion = nullptr;
  const MotionClip* clip = nullptr;
  PlaybackTime clock;
  void* target = nullptr;
};

class NodePlayer : public BasePlayer {
 public:
  // `rest` (one pose per node) is used when given, else built from the nodes' local
  // transforms and hide masks and owned.
  NodePlayer(node::ModelNode* model, MotionData* motion, PlayerMode mode, NodePose* rest);
  ~NodePlayer() override;

  void Update(float time) override;
  void Reset() override;

  node::ModelNode* model() const { return static_cast<node::ModelNode*>(target); }
  const NodePose* output() const { return output_; }
  const uint8_t* flags() const { return flags_; }
  const NodePose* rest() const { return rest_; }
  TrackCursor* cursors() const { return cursors_; }
  int32_t animated_count() const { return animated_count_; }

 private:
  void Bind();

  int32_t node_count_ = 0;
  const MotionChannel** channels_ = nullptr;
  TrackCursor* cursors_ = nullptr;
  int32_t* animated_ = nullptr;
  int32_t animated_count_ = 0;
  NodePose* rest_ = nullptr;
  NodePose* output_ = nullptr;
  uint8_t* flags_ = nullptr;
  uint8_t rest_owned_ = 0;
  PlayerMode mode_ = kPlayerIdle;
};

inline constexpr uint32_t kFovyTrack = util::NameHashConst("fovy");
static_assert(kFovyTrack == 0x2C3EEC36u);

// Drives a camera view's view matrix and field of view from the clip's "camera"
// channel; without a view it evaluates into its output only. A clip without a camera
// channel is dropped (clock stopped).
class CameraPlayer : public BasePlayer {
 public:
  CameraPlayer(gfxt::CameraView* view, MotionData* motion, PlayerMode mode);

  void Update(float time) override;
  void Reset() override;

  gfxt::CameraView* view() const { return static_cast<gfxt::CameraView*>(target); }

  const MotionChannel* channel = nullptr;
  TrackCursor cursors[5];  // tx, ty, tz, rotate, fovy
  math::Matrix34 rest_view;
  float rest_fov = 0.0f;
  math::Matrix34 output_view;
  float output_fov = 0.0f;
  PlayerMode mode = kPlayerIdle;
  uint8_t track_flags = 0;
  const math::Matrix34* parent = nullptr;  // applied after the clip's transform when set
};

inline constexpr int kMaterialTrackCount = 32;

// Writes one parameter vector of a material on the rendering side and marks its block
// for upload; `changed` (when set) is the owning group's constants-changed byte, raised
// only when the material reads its block in the vertex or the pixel stage.
struct SetMaterialParameterCommand {
  gfxt::Material* material;
  uint32_t index;
  float value[4];
  uint8_t* changed;

  void Run();
  // Posts the command to the calling thread's render-command list.
  static void Post(gfxt::Material* material, uint32_t index, const float value[4], uint8_t* changed);
};

// Drives the eight parameter vectors of a model's materials (the first LOD's) from the
// clip's material channels, bound by material id. In mode 1 the vectors reach the
// materials only through render commands. A clip that names no material is dropped.
class MaterialPlayer : public BasePlayer {
 public:
  // `rest` (32 values per material) is used when given, else copied and owned.
  MaterialPlayer(gfxt::SkeletalMeshHolder* model, MotionData* motion, PlayerMode mode, float* rest);
  ~MaterialPlayer() override;

  void Update(float time) override;
  void Reset() override;

  const float* output() const { return output_; }
  const uint32_t* masks() const { return masks_; }
  TrackCursor* cursors() const { return cursors_; }
  int32_t material_count() const { return material_count_; }

 private:
  gfxt::Material* MaterialAt(int32_t i) const;
  void PostVector(int32_t i, int p, const float v[4]) const;

  int32_t material_count_ = 0;
  const MotionChannel** channels_ = nullptr;
  TrackCursor* cursors_ = nullptr;
  int32_t* animated_ = nullptr;
  int32_t animated_count_ = 0;
  float* rest_ = nullptr;
  float* output_ = nullptr;
  uint8_t rest_owned_ = 0;
  uint32_t* masks_ = nullptr;
  PlayerMode mode_ = kPlayerIdle;
};

// A model node's players: the node player first when present.
class MultiPlayer : public util::AllocatedArray<BasePlayer*> {};

// The longest clip, in seconds, among the players that have a clip bound; 0 when none.
float GetLongestMotion(const MultiPlayer& players);

}  // namespace qor::motion
