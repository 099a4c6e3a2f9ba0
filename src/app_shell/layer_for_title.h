#pragma once
// The title "TitleRoot" and two of its children: the title movie "TitleMovie" and the
// title menu "TitleMenu" (the user-interface screen "Title"). The title runs one child at a
// time by its step: boot-up (step 0), movie (1), menu (2, once its sound bank, font and
// screens are there); the menu ending with the step at 3 starts the game.
#include <cstdint>

#include "engine/assets/asset_base.h"
#include "engine/objects/layer_proxy.h"

namespace app::game {

inline constexpr uint32_t kTitleStageId = 0xA7FF8368u;
inline constexpr uint32_t kTitleEffectSet = 0xADAD26D9u;
inline constexpr uint32_t kTitleSoundFolder = 4;  // "sounds"
inline constexpr const char* kTitleSoundBank = "53fe76df.zksnd";
inline constexpr const char* kTitleScreenNames[3] = {"Title", "StartMenu", "StartRootMenu"};

class LayerForTitle : public zk::LayerProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "TitleRoot";
  enum Child : uint32_t { kChildBootup = 0, kChildMovie = 1, kChildMenu = 2, kChildNone = 3 };

  LayerForTitle();
  ~LayerForTitle() override;

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }
  void OnCreate() override;
  void OnDestroy() override;
  void Update() override;

  uint32_t step() const { return step_; }
  uint32_t previous_child() const { return previous_child_; }
  bool start_game() const { return start_game_ != 0; }
  zk::AssetHandle sound_bank() const { return sound_bank_; }

 private:
  zk::AssetHandle sound_bank_ = 0;
  uint32_t previous_child_ = kChildNone;
  uint32_t step_ = 0;
  uint8_t start_game_ = 0;
  uint8_t bank_registered_ = 0;
};

class LayerForTitleMovie : public zk::LayerProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "TitleMovie";
  static constexpr uint32_t kFolder = 6;  // "movie/sofdec2/scenario"
  static constexpr const char* kMovieName = "5e1b9c75.usm";

  LayerForTitleMovie();

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }
  void OnCreate() override;
  void OnDestroy() override;
  bool IsReady() override;
  void Start() override;
  void Update() override;

  uint32_t sub_state() const { return sub_state_; }

 private:
  float timer_ = 0.0f;
  uint32_t sub_state_ = 0;
};

class LayerForTitleMenu : public zk::LayerProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "TitleMenu";
  static constexpr float kIdleSeconds = 60.0f;
  static constexpr uint32_t kMusicSlot = 4;
  static constexpr uint32_t kMusicCue = 0x9092A0F2u;

  // `step` is the title's step word: set back to 1 to show the movie again.
  explicit LayerForTitleMenu(uint32_t* step);

  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::LayerProxy::IsA(tag); }
  void OnCreate() override;
  void OnDestroy() override;
  bool IsReady() override;
  void Start() override;
  void Update() override;

  uint32_t sub_state() const { return sub_state_; }
  float idle_time() const { return idle_; }

 private:
  void Leave();

  uint32_t* step_;
  float idle_ = 0.0f;
  uint8_t start_menu_reported_ = 0;  // the run log's "start menu" line, once per visit
  float exit_timer_ = 0.0f;
  uint32_t sub_state_ = 0;
};

}  // namespace app::game
