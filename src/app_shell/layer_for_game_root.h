#pragma once
// The root layer "Application": its steps build the game's long-lived services in a fixed
// order (database, camera manager, effect service, stage manager, entity systems, the
// user-interface managers) and its update picks the one child layer that runs below it.
#include <cstdint>

#include "engine/objects/layer_proxy.h"

namespace app::system {

class TickerForDatabaseService;

class LayerForGameRoot : public zk::LayerProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "Application";
  // The database's requested slot word meaning "no game asked for".
  static constexpr uint32_t kNoStartRequest = 0x80000000u;
  static constexpr uint32_t kMotionCameraIndex = 3;
  static constexpr uint32_t kFixedCameraIndex = 4;

  LayerForGameRoot();
  ~LayerForGameRoot() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }
  void OnCreate() override;
  void OnDestroy() override;
  bool IsReady() override;
  void Start() override;
  void Update() override;

  TickerForDatabaseService* database_ticker() const { return database_ticker_; }
  bool has_child() const { return has_child_ != 0; }

 private:
  void DetachDatabaseTicker();

  TickerForDatabaseService* database_ticker_ = nullptr;
  uint8_t has_child_ = 0;
};

}  // namespace app::system
