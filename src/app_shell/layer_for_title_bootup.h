#pragma once
// The title's first child "TitleBootup": on the first title of a run the opening notice,
// the saved-data check (reading it, and writing it anew with an automatic save) and the
// add-on check; on later titles only the add-on check; the terminal notice of a changed
// user. Each step is a screen sequence of the overlay fade, the system message and the
// loading spinner; the layer closes itself once its steps are done.
#include <cstdint>

#include "engine/objects/layer_proxy.h"

namespace app::game {

// First-set message ids of the boot-up screens.
enum BootupMessage : uint32_t {
  kOpeningNotice = 0xA75442FAu,
  kNoUserNotice = 0xC0B74B4Du,
  kUserChangedNotice = 0xA0B7EF2Au,
  kDamagedSaveMessage = 0xA0BF5A9Eu,
  kAutoSaveMessage = 0x8B59BC7Fu,
  kSaveFailedQuestion = 0x65534259u,
  kAddonCheckMessage = 0x2E877CEAu,
};

// The backup the damaged saved data is copied to (in the save folder) before it is
// overwritten by the automatic save.
inline constexpr const char* kSaveBackupName = "dba80bb2.bin.bak";

class LayerForTitleBootup : public zk::LayerProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "TitleBootup";
  static constexpr float kNoticeSeconds = 5.0f;
  static constexpr float kNoticeSkipAfter = 1.0f;
  static constexpr float kAutoSaveHold = 3.0f;
  // A load ending in none of the known save states is retried this often, then its
  // data is treated as damaged.
  static constexpr uint32_t kLoadAttempts = 3;

  LayerForTitleBootup();

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }
  void OnCreate() override;
  void Update() override;

  // One update's worth of the current step (tests drive it with their own time and input).
  void Step(float seconds, bool skip_input);

  uint32_t boot_step() const { return boot_step_; }
  // Tests start a check directly.
  void set_boot_step_for_test(uint32_t step) {
    boot_step_ = step;
    sub_state_ = 0;
  }
  uint32_t sub_state() const { return sub_state_; }
  uint32_t loads() const { return loads_; }

 private:
  // Screens; each answers true while busy.
  bool TimedNotice(float seconds, bool skip_input);
  bool ClosedNotice(uint32_t message);
  bool SavedDataCheck(float seconds);
  bool AddonCheck(float seconds);
  void Show(uint32_t message, uint32_t kind, uint32_t parameter);
  void BackUpDamagedSave();

  float timers_[2] = {0.0f, 0.0f};
  uint32_t sub_state_ = 0;
  uint32_t boot_step_ = 0;
  uint8_t spinner_on_ = 0;
  uint8_t asked_ = 0;
  uint8_t rebuilt_ = 0;
  uint8_t backed_up_ = 0;
  uint32_t loads_ = 0;
};

}  // namespace app::game
