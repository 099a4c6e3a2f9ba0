#include "host/gpu/draw_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace host::gpu {
namespace {

using DrawKey = std::tuple<uint32_t, uint32_t, uint32_t>;

struct DrawLog {
  std::mutex mutex;
  std::string path;
  std::set<DrawKey> frame, previous;
  uint64_t presents = 0;
};

DrawLog* Log() {
  static DrawLog* log = [] {
    const char* path = std::getenv("HOST_DRAW_LOG");
    if (path == nullptr || *path == '\0') return static_cast<DrawLog*>(nullptr);
    auto* l = new DrawLog();
    l->path = path;
    if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
    return l;
  }();
  return log;
}

}  // namespace

bool DrawLogEnabled() { return Log() != nullptr; }

void NoteLoggedDraw(uint32_t pixel_container, uint32_t texture_width, uint32_t texture_height) {
  DrawLog* log = Log();
  if (log == nullptr) return;
  std::lock_guard<std::mutex> hold(log->mutex);
  log->frame.insert({pixel_container, texture_width, texture_height});
}

void NoteLoggedPresent() {
  DrawLog* log = Log();
  if (log == nullptr) return;
  std::lock_guard<std::mutex> hold(log->mutex);
  const uint64_t frame = log->presents++;
  if (log->frame != log->previous) {
    if (std::FILE* f = std::fopen(log->path.c_str(), "a")) {
      std::fprintf(f, "frame %llu:", static_cast<unsigned long long>(frame));
      for (const DrawKey& k : log->frame)
        std::fprintf(f, " %08x/%ux%u", std::get<0>(k), std::get<1>(k), std::get<2>(k));
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  }
  log->previous.swap(log->frame);
  log->frame.clear();
}

}  // namespace host::gpu
