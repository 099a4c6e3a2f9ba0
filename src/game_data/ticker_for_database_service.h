#pragma once
// The ticker "Database::Update" of phase 2: runs the database's per-frame step, then
// hands the frame's time step to the frame-time hook (the application engine keeps it
// as its frame time).
#include "engine/tick/tick_proxy.h"

namespace app::system {

class Database;

class TickerForDatabaseService : public zk::TickProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "Database::Update";
  static constexpr uint32_t kPhase = 2;
  using FrameTimeHook = void (*)(void* context, float time_step);

  // `frame_time` may be null: the time step then goes nowhere.
  TickerForDatabaseService(Database* database, FrameTimeHook frame_time, void* context);
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::TickProxy::IsA(tag); }
  void Tick(const zk::TickArgument& argument) override;

 private:
  Database* database_;
  FrameTimeHook frame_time_;
  void* context_;
};

}  // namespace app::system
