#pragma once
// A play list of up to 16 movie files played through the movie kit: each due frame is
// copied into one of two CPU buffer sets on the game thread (Update) and uploaded into
// three 8-bit plane textures (Y full size, U and V half size) and drawn as one textured
// quad on the rendering thread (Render). Three atomic words hand frames over: frame
// ready, frame in use and write set.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "graphics_device/command_context.h"
#include "graphics_device/pixel_buffer.h"
#include "host/kit/movie/movie_kit.h"
#include "runtime/memory/allocated_array.h"
#include "scene/meshes/dynamic_mesh.h"

namespace qor::movie {

inline constexpr uint32_t kMovieShaderSet = 0xa7b3f590u;
inline constexpr uint32_t kPlaneFormat = 48;  // 8 bits, one channel
inline constexpr uint32_t kMaxPlayList = 16;
inline constexpr uint32_t kMaxPathChars = 255;
inline constexpr uint32_t kMaxPictureSide = 8192;
inline constexpr uint32_t kNoContentId = 0xFFFFFFFFu;

class MoviePlayer {
 public:
  MoviePlayer();
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  void ClearPlayList();
  // Appends a path found by the engine's binder as it is, else resolved under the asset
  // root. False, storing nothing, when the list is full, the path is too long, or `check`
  // is set and the file does not exist.
  bool AddFile(const char* path, bool check);
  void Start(bool loop, bool start_when_ready, bool stop_at_end);
  void RequestStart();
  void RequestStop();
  void SetVolume(float volume);
  // The quad's transform; the rendering thread reads it.
  void SetTransform(float offset_x, float offset_y, float scale_x, float scale_y);

  void Update();  // game thread, once per frame
  void Render(gfx::CommandContext** context);  // rendering thread

  float offset_x() const { return offset_x_; }
  float offset_y() const { return offset_y_; }
  float scale_x() const { return scale_x_; }
  float scale_y() const { return scale_y_; }
  bool started() const { return started_; }
  bool reached_end() const { return reached_end_; }
  bool stopping() const { return stopping_; }
  int32_t last_status() const { return last_status_; }
  float picture_width() const { return picture_width_; }
  float picture_height() const { return picture_height_; }
  uint32_t frame_rate_milli() const { return frame_rate_; }
  uint32_t total_frames() const { return total_frames_; }
  int32_t last_frame_id() const { return last_frame_.frame_id; }
  uint64_t time_count() const { return time_count_; }
  uint64_t time_unit() const { return time_unit_; }
  uint32_t entry_count() const { return count_; }
  const char* entry(uint32_t i) const { return i < count_ ? paths_[i] : nullptr; }
  uint32_t plane_count() const { return plane_count_; }
  const gfx::ProceduralTexture& plane(uint32_t i) const { return planes_[i]; }
  const gfxt::DynamicMesh& mesh(uint32_t set) const { return meshes_[set]; }
  host::kit::movie::MoviePlayerHandle kit_player() const { return handle_; }

 private:
  static void OnFileRequest(void* user, host::kit::movie::MoviePlayerHandle handle);
  void HandEntry(uint32_t index);
  // False when the planes cannot be made (size outside 1..8192, memory).
  bool CreatePlanes();
  void ReleasePlanes();
  void StopNow();
  void FetchFrames();
  void RequestStopInternal();

  char paths_[kMaxPlayList][kMaxPathChars + 1] = {};
  uint32_t content_ids_[kMaxPlayList];
  uint32_t count_ = 0;
  uint32_t index_ = 0;

  bool loop_ = false, started_ = false, reached_end_ = false, start_requested_ = false;
  bool stop_requested_ = false, stop_at_end_ = false, stopping_ = false, planes_created_ = false;

  std::atomic<uint32_t> frame_ready_{0};
  std::atomic<uint32_t> frame_in_use_{0};
  std::atomic<uint32_t> write_set_{0};

  float picture_width_ = 0, picture_height_ = 0;
  std::atomic<float> offset_x_{0}, offset_y_{0}, scale_x_{1}, scale_y_{1};
  uint32_t total_frames_ = 0;
  uint32_t frame_rate_ = 60000;

  host::kit::movie::MoviePlayerHandle handle_ = nullptr;
  int32_t last_status_ = 0;
  host::kit::movie::FrameInfo last_frame_;
  uint64_t time_count_ = 0, time_unit_ = 1;

  // Buffer set s, plane p; rows of each plane at its texture width.
  util::AllocatedArray<unsigned char> buffers_[2][3];
  uint32_t buffer_rows_[3] = {};
  std::mutex set_locks_[2];  // a set is written and read under its lock
  gfx::ProceduralTexture planes_[3];
  uint32_t plane_count_ = 0;
  gfxt::DynamicMesh meshes_[2];
};

}  // namespace qor::movie
