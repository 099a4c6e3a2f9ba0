#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "host/kit/movie/detail.h"
#include "host/os/clock.h"
#include "host/os/file.h"

namespace host::kit::movie {
namespace {

using detail::Slot;

bool ReadLooseFile(const char* path, uint8_t** out, uint64_t* size) {
  std::FILE* f = host::os::OpenFile(path, "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(f) : -1;
  ok = ok && length > 0 && std::fseek(f, 0, SEEK_SET) == 0;
  auto* buffer = ok ? static_cast<uint8_t*>(detail::Alloc(static_cast<uint64_t>(length))) : nullptr;
  ok = buffer != nullptr && std::fread(buffer, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length);
  std::fclose(f);
  if (!ok) {
    detail::Release(buffer);
    return false;
  }
  *out = buffer;
  *size = static_cast<uint64_t>(length);
  return true;
}

// Reads the pending file whole: through the binder when it finds it, else from disk.
bool ReadPending(const Player& p, uint8_t** out, uint64_t* size) {
  int64_t length = -1;
  const bool in_binder = fs::IsInitialized() && p.binder != nullptr &&
                         (p.by_id ? fs::FindById(p.binder, p.content_id, &length)
                                  : fs::Find(p.binder, p.path, &length));
  if (!in_binder) return !p.by_id && ReadLooseFile(p.path, out, size);
  if (length <= 0) return false;
  fs::LoaderHandle loader = fs::CreateLoader();
  if (loader == nullptr) return false;
  auto* buffer = static_cast<uint8_t*>(detail::Alloc(static_cast<uint64_t>(length)));
  bool ok = buffer != nullptr &&
            (p.by_id ? fs::LoadById(loader, p.binder, p.content_id, 0, length, buffer, length)
                     : fs::Load(loader, p.binder, p.path, 0, length, buffer, length));
  // The read runs on the file kit's thread or inside its ExecuteMain; wait at most 5 s.
  for (int i = 0; ok && i < 5000 && fs::GetLoaderStatus(loader) == fs::kLoaderLoading; ++i) {
    fs::ExecuteMain();
    if (fs::GetLoaderStatus(loader) == fs::kLoaderLoading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ok = ok && fs::GetLoaderStatus(loader) == fs::kLoaderComplete;
  fs::DestroyLoader(loader);
  if (!ok) {
    detail::Release(buffer);
    return false;
  }
  *out = buffer;
  *size = static_cast<uint64_t>(length);
  return true;
}

void CloseFile(Player* p) {
  detail::Release(p->image);
  p->image = nullptr;
  p->view = ContainerView{};
}

// Opens the pending file as the one being decoded; false for a missing or bad file.
bool OpenPending(Player* p) {
  CloseFile(p);
  if (!p->has_pending) return false;
  p->has_pending = false;
  uint8_t* image = nullptr;
  uint64_t size = 0;
  if (!ReadPending(*p, &image, &size)) return false;
  ++p->files_opened;
  if (!ParseContainer(image, size, &p->view)) {
    detail::Release(image);
    return false;
  }
  p->image = image;
  p->next_index = 0;
  return true;
}

void Reset(Player* p) {
  CloseFile(p);
  for (Slot& s : p->slots) {
    s.state = Slot::kFree;
    s.id = -1;
  }
  p->status = kStatusStopped;
  p->start_requested = p->stop_pending = false;
  p->has_info = false;
  p->decoder_done = false;
  p->next_id = 0;
  p->next_time_us = 0;
  p->time_us = 0;
}

Slot* FreeSlot(Player* p) {
  for (Slot& s : p->slots) {
    if (s.state == Slot::kFree) return &s;
  }
  return nullptr;
}

bool AnyFrameHeld(const Player& p) {
  for (const Slot& s : p.slots) {
    if (s.state != Slot::kFree) return true;
  }
  return false;
}

// Decodes frames into free slots. At the end of a file the decoder loops it, or asks
// the file-request callback for the next one and carries on with it. False on bad data.
bool Fill(Player* p) {
  while (!p->decoder_done) {
    Slot* slot = FreeSlot(p);
    if (slot == nullptr) return true;
    if (p->next_index >= p->view.frame_count) {
      if (p->loop) {
        p->next_index = 0;
        continue;
      }
      p->has_pending = false;
      ++p->file_requests;
      if (p->request != nullptr) p->request(p->request_user, p);
      if (!p->has_pending) {
        CloseFile(p);
        p->decoder_done = true;
        return true;
      }
      if (!OpenPending(p) || p->view.width == 0 || p->view.height == 0) return false;
      continue;
    }
    const uint64_t bytes = FrameBytes(p->view.width, p->view.height);
    if (slot->capacity < bytes) {
      detail::Release(slot->data);
      slot->data = static_cast<uint8_t*>(detail::Alloc(bytes));
      slot->capacity = slot->data != nullptr ? bytes : 0;
      if (slot->data == nullptr) return false;
    }
    if (!DecodeFrame(p->view, p->next_index, slot->data, slot->capacity)) return false;
    slot->state = Slot::kDecoded;
    slot->id = p->next_id++;
    slot->width = p->view.width;
    slot->height = p->view.height;
    slot->time_us = static_cast<uint64_t>(p->next_time_us);
    p->next_time_us += 1e9 / p->view.fps_milli;
    ++p->next_index;
    ++p->frames_decoded;
  }
  return true;
}

Slot* SlotOf(Player* p, const FrameInfo& frame) {
  if (p == nullptr || frame.frame_id < 0 || frame.slot >= detail::kFrameSlots) return nullptr;
  Slot& s = p->slots[frame.slot];
  return s.id == frame.frame_id ? &s : nullptr;
}

bool CopyPlane(const uint8_t* src, uint32_t width, uint32_t height, const PlaneDst& dst) {
  if (width == 0 || height == 0) return true;
  if (dst.data == nullptr || dst.pitch < width) return false;
  if (uint64_t{dst.pitch} * (height - 1) + width > dst.size) return false;
  if (dst.pitch == width) {
    std::memcpy(dst.data, src, uint64_t{width} * height);
    return true;
  }
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(dst.data + uint64_t{row} * dst.pitch, src + uint64_t{row} * width, width);
  }
  return true;
}

}  // namespace

MoviePlayerHandle CreatePlayer() {
  detail::Library& lib = detail::Lib();
  if (!lib.initialized || lib.live_players >= lib.config.max_decoders) return nullptr;
  void* memory = detail::Alloc(sizeof(Player));
  if (memory == nullptr) return nullptr;
  ++lib.live_players;
  return new (memory) Player();
}

void DestroyPlayer(MoviePlayerHandle player) {
  if (player == nullptr) return;
  Reset(player);
  for (Slot& s : player->slots) detail::Release(s.data);
  player->~Player();
  detail::Release(player);
  detail::Library& lib = detail::Lib();
  if (lib.live_players > 0) --lib.live_players;
}

void SetPlayerOption(MoviePlayerHandle player, uint32_t key, uint32_t value) {
  if (player == nullptr) return;
  player->option_key = key;
  player->option_value = value;
}

bool SetFile(MoviePlayerHandle player, fs::BinderHandle binder, const char* path) {
  if (player == nullptr || path == nullptr) return false;
  const size_t length = std::strlen(path);
  if (length >= detail::kMaxPath) return false;
  std::memcpy(player->path, path, length + 1);
  player->binder = binder;
  player->by_id = false;
  player->has_pending = true;
  return true;
}

void SetContentId(MoviePlayerHandle player, fs::BinderHandle binder, uint32_t id) {
  if (player == nullptr) return;
  player->binder = binder;
  player->content_id = id;
  player->path[0] = '\0';
  player->by_id = true;
  player->has_pending = true;
}

void SetFileRequestCallback(MoviePlayerHandle player, FileRequestFn callback, void* user) {
  if (player == nullptr) return;
  player->request = callback;
  player->request_user = user;
}

void SetLoop(MoviePlayerHandle player, bool loop) {
  if (player != nullptr) player->loop = loop;
}

void DecodeHeader(MoviePlayerHandle player) {
  if (player == nullptr) return;
  Reset(player);
  player->status = kStatusHeaderPending;
}

void Prepare(MoviePlayerHandle player) {
  if (player != nullptr && player->status == kStatusHeaderDecoded) player->status = kStatusPreparing;
}

void Start(MoviePlayerHandle player) {
  if (player == nullptr) return;
  if (player->status == kStatusHeaderDecoded) player->status = kStatusPreparing;
  player->start_requested = true;
}

void Stop(MoviePlayerHandle player) {
  if (player != nullptr && player->status != kStatusStopped) player->stop_pending = true;
}

void StopAndWait(MoviePlayerHandle player) {
  if (player != nullptr) Reset(player);
}

void ExecuteMain(MoviePlayerHandle player) {
  if (player == nullptr) return;
  Player& p = *player;
  ++p.service_calls;
  if (p.stop_pending) {
    Reset(&p);
    return;
  }
  switch (p.status) {
    case kStatusHeaderPending:
      if (!OpenPending(&p)) {
        p.status = kStatusError;
        return;
      }
      p.info = {p.view.width != 0 && p.view.height != 0, p.view.width, p.view.height, p.view.fps_milli,
                p.view.frame_count};
      p.has_info = true;
      p.status = kStatusHeaderDecoded;
      return;
    case kStatusPreparing:
      if (!p.info.playable || !Fill(&p)) {
        p.status = kStatusError;
      } else if (AnyFrameHeld(p)) {
        p.status = kStatusReady;
      }
      return;
    case kStatusReady:
      if (p.start_requested) {
        p.start_requested = false;
        p.origin_ticks = host::os::PerfCounter();
        p.time_us = 0;
        p.status = kStatusPlaying;
      }
      return;
    case kStatusPlaying:
      if (!Fill(&p)) {
        p.status = kStatusError;
      } else if (p.decoder_done && !AnyFrameHeld(p)) {
        p.status = kStatusPlayEnd;
      }
      return;
    default:
      return;
  }
}

void SyncMasterTimer(MoviePlayerHandle player) {
  if (player == nullptr || player->status != kStatusPlaying) return;
  const int64_t elapsed = host::os::PerfCounter() - player->origin_ticks;
  const int64_t frequency = host::os::PerfFrequency();
  if (elapsed <= 0 || frequency <= 0) return;
  const auto us = static_cast<uint64_t>(static_cast<double>(elapsed) * 1e6 / static_cast<double>(frequency));
  if (us > player->time_us) player->time_us = us;
}

int32_t Status(MoviePlayerHandle player) { return player != nullptr ? player->status : kStatusError; }

bool GetInfo(MoviePlayerHandle player, MovieInfo* info) {
  if (player == nullptr || !player->has_info) return false;
  *info = player->info;
  return true;
}

bool ReferNextFrame(MoviePlayerHandle player, FrameInfo* frame) {
  *frame = FrameInfo{};
  if (player == nullptr) return false;
  const Slot* best = nullptr;
  uint32_t best_index = 0;
  for (uint32_t i = 0; i < detail::kFrameSlots; ++i) {
    const Slot& s = player->slots[i];
    if (s.state == Slot::kDecoded && (best == nullptr || s.id < best->id)) {
      best = &s;
      best_index = i;
    }
  }
  if (best == nullptr) return false;
  *frame = {best->id, best->width, best->height, best->time_us, best_index};
  return true;
}

bool IsFrameDue(MoviePlayerHandle player, const FrameInfo& frame) {
  const Slot* s = SlotOf(player, frame);
  return s != nullptr && s->state != Slot::kFree && player->status == kStatusPlaying &&
         s->time_us <= player->time_us;
}

bool LockFrame(MoviePlayerHandle player, const FrameInfo& frame) {
  Slot* s = SlotOf(player, frame);
  if (s == nullptr || s->state != Slot::kDecoded) return false;
  s->state = Slot::kLocked;
  return true;
}

void ReleaseFrame(MoviePlayerHandle player, const FrameInfo& frame) {
  Slot* s = SlotOf(player, frame);
  if (s != nullptr && s->state == Slot::kLocked) {
    s->state = Slot::kFree;
    s->id = -1;
  }
}

bool CopyFrameToPlanes(MoviePlayerHandle player, const FrameInfo& frame, PlaneDst y, PlaneDst u, PlaneDst v) {
  const Slot* s = SlotOf(player, frame);
  if (s == nullptr || s->state != Slot::kLocked) return false;
  const uint32_t cw = (s->width + 1) / 2, ch = (s->height + 1) / 2;
  const uint8_t* src = s->data;
  const uint64_t luma = uint64_t{s->width} * s->height;
  const uint64_t chroma = uint64_t{cw} * ch;
  return CopyPlane(src, s->width, s->height, y) && CopyPlane(src + luma, cw, ch, u) &&
         CopyPlane(src + luma + chroma, cw, ch, v);
}

void GetTime(MoviePlayerHandle player, uint64_t* count, uint64_t* unit) {
  *count = player != nullptr ? player->time_us : 0;
  *unit = 1000000;
}

void SetVolume(MoviePlayerHandle player, float volume) {
  if (player != nullptr) player->volume = volume;
}

}  // namespace host::kit::movie
