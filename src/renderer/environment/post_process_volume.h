#pragma once
// Post-process volumes: boxes placed in the world whose parameter sections override the
// stage base while the camera is inside, and the one global volume that overrides them
// everywhere. Volumes change only through render commands (their bodies run at the frame
// hand-over) and are read by the per-frame blend on the rendering side.
#include <cstdint>
#include <vector>

#include "renderer/environment/post_process_parameters.h"
#include "runtime/util/linked_list_node.h"

namespace qor::motion {
struct MotionChannel;
}  // namespace qor::motion

namespace mirra {

inline constexpr uint32_t kEngineVolumeGroup = 0xFFFFFFFFu;

class PostProcessVolume : public qor::util::TLinkedListNode<PostProcessVolume> {
 public:
  PostProcessVolume();
  ~PostProcessVolume() override = default;

  uint32_t id = 0;
  uint32_t group_id = kEngineVolumeGroup;
  uint32_t priority = 0;
  float fade_time = 0.0f;
  float half_extents[3] = {0.0f, 0.0f, 0.0f};
  float placement[12];
  PostProcessParameters parameters;
  float inverse_placement[12];
  float world_min[3] = {0.0f, 0.0f, 0.0f};
  float world_max[3] = {0.0f, 0.0f, 0.0f};
  float squared_radius = 0.0f;
  uint8_t changed = 0;
  uint8_t global = 0;
  // Order of creation; a removal by group id covers the volumes made before it was posted.
  uint64_t sequence = 0;
};

// The distance test's data of one listed volume, kept in list order beside the list so
// the per-frame choice reads one small array instead of walking every volume.
struct VolumeCullEntry {
  float centre[3];  // the placement's translation
  float squared_radius;
  PostProcessVolume* volume;
};

// Replaces the shape and the parameters and recomputes the inverse placement (kept when
// the placement cannot be inverted), the world bounds and the squared radius.
void SetupPostProcessVolume(PostProcessVolume& volume, const PostProcessParameters& parameters,
                            const float* placement, const float* half_extents, uint32_t priority, float fade_time);

// Renderer-side state of the volumes and the running transition.
struct PostProcessVolumeState {
  EnvironmentParameters stage_base;
  EnvironmentParameters current;
  PostProcessParameters from;
  PostProcessParameters to;
  PostProcessVolume* head = nullptr;
  PostProcessVolume* tail = nullptr;
  // Rebuilt by the blend after a command body linked, unlinked or set up a volume.
  std::vector<VolumeCullEntry> cull;
  bool cull_dirty = true;
  PostProcessVolume* current_volume = nullptr;
  bool current_chosen = false;  // false: unset, nothing chosen since the last restart
  PostProcessVolume* global_volume = nullptr;
  bool global_last_frame = false;  // a global volume applied in the previous frame
  float transition_time = -1.0f;
  float transition_duration = 0.0f;
  uint8_t reset_request = 0;
};

PostProcessVolumeState& PostProcessVolumes();

void InitPostProcessVolumes();
void ShutdownPostProcessVolumes();

// The per-frame blend with the camera's eye position and the frame time in seconds;
// answers the change mask for the environment apply step.
uint32_t BlendPostProcessVolumes(const float* eye, float frame_seconds);

// Writes the keyed tracks of a "PostProcessVolume" motion channel, evaluated at `time`,
// into the volume's parameters and marks it changed.
void ApplyPostProcessMotionTracks(PostProcessVolume& volume, const qor::motion::MotionChannel* channel, float time);

// Volume list operations of the command bodies (main thread, at the hand-over).
void LinkPostProcessVolume(PostProcessVolume* volume);
void UnlinkAndDeletePostProcessVolume(PostProcessVolume* volume);
// Deletes every linked volume of the group made before `sequence`, and remembers the
// removal so that links of such volumes still queued delete them instead.
void RemoveLinkedVolumesByGroup(uint32_t group_id, uint64_t sequence);
uint64_t NextVolumeSequence();
uint32_t LinkedVolumeCount();

// Render commands: any thread; the bodies run at the next frame hand-over.
PostProcessVolume* CreatePostProcessVolume(uint8_t global);
void SetPostProcessVolume(PostProcessVolume* volume, const PostProcessParameters& parameters, const float* placement,
                          const float* half_extents, uint32_t priority, float fade_time);
void UpdatePostProcessVolumeParameters(PostProcessVolume* volume, const PostProcessParameters& parameters);
void ApplyPostProcessVolumeMotion(PostProcessVolume* volume, const qor::motion::MotionChannel* channel, float time);
void RemovePostProcessVolume(PostProcessVolume* volume);
void RemovePostProcessVolumesById(uint32_t group_id);
// Parses a whole ".mrpv" image on the calling thread and queues one link per volume;
// answers the file id (0 for an image too short to hold one). A malformed image adds
// no volume and no texture.
uint32_t AddPostProcessVolumesFromFile(const void* image, uint64_t size, const float* chunk_placement);
void QueueGlobalLight(const float* direction, const float* colour, float intensity);

}  // namespace mirra
