#include "ui/movie/movie_player.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics_device/handle_slots.h"
#include "runtime/io/asset_path.h"
#include "runtime/io/file_system.h"
#include "scene/display/quad_writers.h"
#include "ui/movie/movie_system.h"

namespace qor::movie {
namespace {

namespace kit = host::kit::movie;

constexpr uint32_t kPlayerOption = 3;

memory::AllocatorBase* Allocator() {
  memory::AllocatorBase* a = MovieSystem::allocator();
  return a != nullptr ? a : memory::GlobalAllocator();
}

// Copies into a mapped upload region, which only the device reads: streaming stores
// write its lines without reading them in first and leave the caches' other contents
// (the next frame's planes) in place. The caller ends the run with UploadCopiesDone.
void CopyToUpload(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
  const size_t head = std::min(n, (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15);
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  n -= head;
  for (; n >= 64; n -= 64, dst += 64, src += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48), d);
  }
#endif
  std::memcpy(dst, src, n);
}

// Orders the streaming stores before whatever hands the region on.
void UploadCopiesDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

MoviePlayer::MoviePlayer() {
  std::fill(std::begin(content_ids_), std::end(content_ids_), kNoContentId);
  MovieSystem::AddLivePlayer(1);
  handle_ = kit::CreatePlayer();
  kit::SetPlayerOption(handle_, 1, kPlayerOption);
  kit::SetFileRequestCallback(handle_, &MoviePlayer::OnFileRequest, this);
}

MoviePlayer::~MoviePlayer() {
  MovieSystem::AddLivePlayer(-1);
  if (started_) kit::StopAndWait(handle_);
  ReleasePlanes();
  kit::DestroyPlayer(handle_);
  handle_ = nullptr;
}

void MoviePlayer::ClearPlayList() {
  std::memset(paths_, 0, sizeof paths_);
  std::fill(std::begin(content_ids_), std::end(content_ids_), kNoContentId);
  count_ = index_ = 0;
}

bool MoviePlayer::AddFile(const char* path, bool check) {
  // The list and its slots are fixed: a 17th entry or an over-long path is refused.
  if (path == nullptr || count_ >= kMaxPlayList) return false;
  char* slot = paths_[count_];
  const host::kit::fs::BinderHandle binder = io::GetFileSystemBinder();
  int64_t size = 0;
  if (binder != nullptr && host::kit::fs::IsInitialized() && host::kit::fs::Find(binder, path, &size)) {
    if (std::strlen(path) > kMaxPathChars) return false;
    std::memcpy(slot, path, std::strlen(path) + 1);
  } else {
    if (check && !io::FileExists(path)) return false;
    char resolved[kMaxPathChars + 1];
    if (!io::ResolveAssetPath(resolved, sizeof resolved, path)) return false;
    std::memcpy(slot, resolved, std::strlen(resolved) + 1);
  }
  content_ids_[0] = kNoContentId;
  ++count_;
  index_ = 0;
  return true;
}

void MoviePlayer::HandEntry(uint32_t index) {
  if (content_ids_[0] != kNoContentId) {
    kit::SetContentId(handle_, io::GetFileSystemBinder(), content_ids_[index]);
  } else {
    kit::SetFile(handle_, io::GetFileSystemBinder(), paths_[index]);
  }
}

void MoviePlayer::OnFileRequest(void* user, kit::MoviePlayerHandle) {
  auto* self = static_cast<MoviePlayer*>(user);
  if (++self->index_ >= self->count_) {
    if (!self->loop_) return;
    self->index_ = 0;
  }
  self->HandEntry(self->index_);
}

void MoviePlayer::Start(bool loop, bool start_when_ready, bool stop_at_end) {
  if (started_) return;
  index_ = 0;
  HandEntry(0);
  kit::SetLoop(handle_, loop && count_ == 1);
  kit::DecodeHeader(handle_);
  last_frame_ = kit::FrameInfo{};
  loop_ = loop;
  started_ = true;
  reached_end_ = false;
  start_requested_ = start_when_ready;
  stop_requested_ = false;
  stop_at_end_ = stop_at_end;
}

void MoviePlayer::RequestStart() {
  if (started_ && !reached_end_) start_requested_ = true;
}

void MoviePlayer::RequestStopInternal() {
  stop_requested_ = true;
  frame_ready_.store(0);
}

void MoviePlayer::RequestStop() {
  if (started_ && !stopping_) RequestStopInternal();
}

void MoviePlayer::SetVolume(float volume) { kit::SetVolume(handle_, volume); }

void MoviePlayer::SetTransform(float offset_x, float offset_y, float scale_x, float scale_y) {
  offset_x_ = offset_x;
  offset_y_ = offset_y;
  scale_x_ = scale_x;
  scale_y_ = scale_y;
}

void MoviePlayer::StopNow() {
  if (last_status_ == kit::kStatusError) {
    kit::StopAndWait(handle_);
    started_ = false;
    stopping_ = false;
  } else {
    kit::Stop(handle_);
    stopping_ = true;
  }
  loop_ = reached_end_ = start_requested_ = stop_requested_ = stop_at_end_ = false;
  ReleasePlanes();
  frame_ready_.store(0);
  frame_in_use_.store(0);
  write_set_.store(0);
}

void MoviePlayer::Update() {
  if (!started_) return;
  if (stop_requested_) {
    // The renderer answers a cleared frame-ready word with frame in use 0 once it no
    // longer draws from the planes; only then are they released.
    if (frame_in_use_.load() != 0) return;
    StopNow();
    return;
  }
  kit::ExecuteMain(handle_);
  kit::SyncMasterTimer(handle_);
  const int32_t status = std::min(kit::Status(handle_), kit::kStatusError);
  last_status_ = status;
  switch (status) {
    case kit::kStatusPlayEnd:
      if (stop_at_end_ && !stopping_) RequestStopInternal();
      reached_end_ = true;
      return;
    case kit::kStatusError:
      if (!stopping_) RequestStopInternal();
      return;
    case kit::kStatusHeaderDecoded: {
      kit::MovieInfo info;
      if (!kit::GetInfo(handle_, &info) || !info.playable) {
        if (!stopping_) RequestStopInternal();
        return;
      }
      frame_rate_ = info.fps_milli;
      total_frames_ = info.frames;
      picture_width_ = static_cast<float>(info.width);
      picture_height_ = static_cast<float>(info.height);
      if (!planes_created_ && !CreatePlanes()) {
        // Sizes outside what a texture takes, or memory that is not there: unplayable.
        ReleasePlanes();
        if (!stopping_) RequestStopInternal();
        return;
      }
      frame_ready_.store(0);
      frame_in_use_.store(0);
      write_set_.store(0);
      kit::Prepare(handle_);
      break;
    }
    case kit::kStatusReady:
      if (start_requested_) {
        kit::Start(handle_);
        start_requested_ = false;
      }
      break;
    case kit::kStatusPlaying:
      FetchFrames();
      break;
    case kit::kStatusStopped:
      started_ = false;
      stopping_ = false;
      break;
    default:
      break;
  }
  kit::GetTime(handle_, &time_count_, &time_unit_);
}

void MoviePlayer::FetchFrames() {
  kit::FrameInfo records[2];
  int k = 0;
  int locked = -1;
  if (kit::ReferNextFrame(handle_, &records[0])) {
    for (;;) {
      if (!kit::IsFrameDue(handle_, records[k])) break;
      kit::LockFrame(handle_, records[k]);
      locked = k;
      k ^= 1;
      // The other record holds an older locked frame: a late frame skipped unseen.
      if (records[k].frame_id >= 0) kit::ReleaseFrame(handle_, records[k]);
      records[k] = kit::FrameInfo{};
      if (!kit::ReferNextFrame(handle_, &records[k])) break;
    }
  }
  if (locked < 0) return;
  const kit::FrameInfo& frame = records[locked];
  bool copied = false;
  if (plane_count_ == 3) {
    const uint32_t set = write_set_.load();
    std::lock_guard<std::mutex> guard(set_locks_[set]);
    kit::PlaneDst dst[3];
    for (uint32_t p = 0; p < 3; ++p) dst[p] = {buffers_[set][p].data(), planes_[p].width, buffers_[set][p].size()};
    copied = kit::CopyFrameToPlanes(handle_, frame, dst[0], dst[1], dst[2]);
  }
  last_frame_ = frame;
  kit::ReleaseFrame(handle_, frame);
  if (!copied) return;
  write_set_.store((write_set_.load() + 1) % 2);
  frame_ready_.store(1);
}

void MoviePlayer::Render(gfx::CommandContext** context) {
  // Announce the hold before looking at frame ready, so that a stop that cleared the
  // word either sees the hold or is seen here.
  frame_in_use_.store(1);
  if (frame_ready_.load() == 0 || context == nullptr || *context == nullptr) {
    frame_in_use_.store(0);
    return;
  }
  const uint32_t r = (write_set_.load() + 1) % 2;
  {
    std::lock_guard<std::mutex> guard(set_locks_[r]);
    for (uint32_t p = 0; p < 3; ++p) {
      gfx::ProceduralTexture& texture = planes_[p];
      uint32_t pitch = 0;
      auto* out = static_cast<uint8_t*>((*context)->MapBuffer(texture, false, 0, &pitch));
      if (out == nullptr || pitch < texture.width) continue;
      // Rows at the pitch the map answers: a device may pad them. Unpadded rows go in
      // one copy.
      const unsigned char* src = buffers_[r][p].data();
      const uint32_t rows = std::min(texture.height, buffer_rows_[p]);
      if (pitch == texture.width) {
        CopyToUpload(out, src, uint64_t{rows} * texture.width);
      } else {
        for (uint32_t row = 0; row < rows; ++row)
          CopyToUpload(out + uint64_t{row} * pitch, src + uint64_t{row} * texture.width, texture.width);
      }
      UploadCopiesDone();
      (*context)->UnmapBuffer(texture, 0);
    }
  }
  gfxt::DynamicMesh& mesh = meshes_[r];
  float* m = mesh.material_data().values;
  const float transform[16] = {scale_x_, 0, 0, offset_x_, 0, scale_y_, 0, offset_y_, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(transform, transform + 16, m);
  mesh.PrepareFrame(context);
  mesh.Draw(context, 0, 4);
}

bool MoviePlayer::CreatePlanes() {
  const float w_f = picture_width_, h_f = picture_height_;
  if (!(w_f >= 1.0f && h_f >= 1.0f && w_f <= kMaxPictureSide && h_f <= kMaxPictureSide)) return false;
  const auto w = static_cast<uint32_t>(w_f), h = static_cast<uint32_t>(h_f);
  planes_created_ = true;
  plane_count_ = 3;
  const uint32_t y_width = (w + 255) & ~255u;
  const uint32_t uv_width = ((w + 255) / 2) & ~127u;
  const uint32_t widths[3] = {y_width, uv_width, uv_width};
  const uint32_t heights[3] = {h, h / 2, h / 2};
  // The kit writes (h + 1) / 2 chroma rows; the buffers take them, the textures h / 2.
  buffer_rows_[0] = h;
  buffer_rows_[1] = buffer_rows_[2] = (h + 1) / 2;
  for (uint32_t p = 0; p < 3; ++p) {
    planes_[p].Create(kPlaneFormat, widths[p], std::max(heights[p], 1u), 1, 1);
    planes_[p].sampler = gfx::GetRenderState(1, 1, 1, 1);
    if (planes_[p].resource == nullptr) return false;
  }
  memory::AllocatorBase* allocator = Allocator();
  const float u = (w_f - 0.5f) / static_cast<float>(y_width);
  const float corners[4][3] = {{0, 0, 0}, {w_f, 0, 0}, {w_f, h_f, 0}, {0, h_f, 0}};
  const float uv[4][2] = {{0, 0}, {u, 0}, {u, 1}, {0, 1}};
  const float white[4] = {1, 1, 1, 1};
  for (uint32_t s = 0; s < 2; ++s) {
    std::lock_guard<std::mutex> guard(set_locks_[s]);
    for (uint32_t p = 0; p < 3; ++p) {
      if (!buffers_[s][p].Reset(widths[p] * buffer_rows_[p], allocator)) return false;
    }
    gfxt::DynamicMesh& mesh = meshes_[s];
    if (mesh.Create(kMovieShaderSet, DynamicGeometryBuffer::kQuads, 1, 61, 0, allocator) &&
        mesh.geometry().AppendVertices(4) != nullptr) {
      gfxt::WriteQuadPositions(mesh.geometry(), 0, corners, white);
      gfxt::WriteQuadAttribute(mesh.geometry(), 0, uv, 0);
      gfxt::WriteQuadColor(mesh.geometry(), 0, white);
    }
    for (uint32_t p = 0; p < 3; ++p) mesh.textures[p] = &planes_[p];
  }
  return true;
}

void MoviePlayer::ReleasePlanes() {
  if (!planes_created_) return;
  planes_created_ = false;
  plane_count_ = 0;
  for (uint32_t s = 0; s < 2; ++s) {
    std::lock_guard<std::mutex> guard(set_locks_[s]);
    meshes_[s].Release();
    for (auto& buffer : buffers_[s]) buffer.Release();
  }
  for (auto& plane : planes_) plane.Release();
}

}  // namespace qor::movie
