#pragma once
// Move routes: short polylines placed per stage chunk that patrolling enemies and
// walking townspeople follow. The registry of the running game takes each chunk's
// ".mrlc" file, keeps one route per id with a reference count (a chunk's hand-over and
// each controller's Acquire hold one) and gives the routes back as the references go.
#include <cstddef>
#include <cstdint>

#include "effects_sound/service/id_name_index.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"

namespace app::system {

inline constexpr uint32_t kMoveRouteMagic = 0x636C726Du;  // "mrlc"
inline constexpr uint32_t kMoveRouteHeaderSize = 8;
inline constexpr uint32_t kMoveRouteRecordHeaderSize = 8;
inline constexpr uint32_t kMoveRoutePointSize = 24;

// A route record as stored: the point count at byte 4, the non-looping flag at 5, then
// 24-byte points {x, y, z, yaw, 8 bytes}.
struct MoveRoutePoint {
  float x, y, z;
  float yaw;
  uint8_t unread[8];
};
static_assert(sizeof(MoveRoutePoint) == kMoveRoutePointSize);

struct MoveRouteRecord {
  uint8_t unread0[4];
  uint8_t point_count;
  uint8_t non_looping;
  uint8_t unread6[2];
  // point_count points follow the header.
  const MoveRoutePoint& point(uint32_t i) const {
    return reinterpret_cast<const MoveRoutePoint*>(reinterpret_cast<const uint8_t*>(this) + kMoveRouteRecordHeaderSize)[i];
  }
  MoveRoutePoint& point(uint32_t i) {
    return reinterpret_cast<MoveRoutePoint*>(reinterpret_cast<uint8_t*>(this) + kMoveRouteRecordHeaderSize)[i];
  }
};
static_assert(sizeof(MoveRouteRecord) == kMoveRouteRecordHeaderSize);

struct MoveRoute {
  MoveRouteRecord* record;  // own copy, points translated by the placement offset
  uint32_t id;
  uint16_t references;

  // The point nearest the position (first of equal distances); 0 without points.
  static uint8_t FindNearestPoint(const MoveRouteRecord* route, const float position[3]);
  static void NextPointIndex(const MoveRouteRecord* route, uint8_t* index);
  static void PreviousPointIndex(const MoveRouteRecord* route, uint8_t* index);
};

class MoveRouteRegistry {
 public:
  static constexpr uint32_t kBucketHint = 4095;
  static constexpr uint16_t kCapacity = 2000;

  // Null takes the global allocator for the index, the routes and their records.
  explicit MoveRouteRegistry(qor::memory::AllocatorBase* allocator = nullptr);
  ~MoveRouteRegistry();
  MoveRouteRegistry(const MoveRouteRegistry&) = delete;
  MoveRouteRegistry& operator=(const MoveRouteRegistry&) = delete;

  // Ignored unless the image starts with "mrlc" and holds an archive from byte 8. Records
  // without points or shorter than their points are skipped, as are new routes once the
  // index is full. Answers the number of records taken (new or referenced again).
  uint32_t AddLocatedRoutes(const void* image, uint64_t size, const float offset[3]);
  void RemoveLocatedRoutes(const void* image, uint64_t size);

  const MoveRouteRecord* Find(uint32_t id);
  const MoveRouteRecord* Acquire(uint32_t id);
  void Release(uint32_t id);

  // State for tests and diagnostics.
  uint16_t route_count();
  uint32_t references(uint32_t id);

  // Called after each hand-over that took routes: the character control manager counts
  // a pending creation. Installed by the action world; none by default.
  using RoutesAddedHook = void (*)(void* context);
  void SetRoutesAddedHook(RoutesAddedHook hook, void* context) {
    added_hook_ = hook;
    added_context_ = context;
  }

 private:
  MoveRoute* Lookup(uint32_t id);
  void Destroy(MoveRoute* route);

  qor::memory::AllocatorBase* allocator_;
  IdNameIndex index_;
  qor::async::CriticalSection lock_{4000};
  RoutesAddedHook added_hook_ = nullptr;
  void* added_context_ = nullptr;
};

}  // namespace app::system
