#pragma once
// The action world as the game data manager's source: the stage id and place name, view
// 0's camera, the player with its action components, the character control manager's
// controllers and interaction, the enemy manager's displayed enemy, the Database's stage
// points, rewards and game flags, the story's talk line, missions and karma, and the
// application's message tables (through the engine link).
#include <vector>

#include "world/action/game_data_manager.h"

namespace app::game::action {

class ActionWorld;

class ActionWorldGameDataSource : public system::GameDataSource {
 public:
  explicit ActionWorldGameDataSource(ActionWorld* world) : world_(world) {}

  bool MainCameraAxis(float axis[3]) override;
  bool TalkHidesHud() override;
  uint32_t StageId() override;
  uint32_t PlaceNameId() override;
  bool ReadPlayer(system::GameDataPlayer* player) override;
  const system::GameDataCharacterSlot* CharacterSlots(uint32_t* count) override;
  const char16_t* MessageText(uint32_t id) override;
  bool ReadTalkLine(TalkLineView* line) override;
  CaptionSource ReadCaption(CaptionView* caption) override;
  bool ReadScriptDisplayFlag(bool* set) override;
  bool ReadTimedObjective(float* remaining, uint32_t* count) override;
  // The player-side blocks.
  uint32_t FindNearbyPoints(uint32_t stage, const float* position, float radius, system::GameDataPoint* out,
                            uint32_t capacity) override;
  bool ReadPlayerActions(system::GameDataPlayerActions* actions) override;
  uint32_t DisplayOptions() override;
  bool MainCameraState(uint32_t* state) override;
  bool ReadInteraction(uint32_t* state, float* timer) override;
  bool ReadGroupStatus(system::GameDataGroupStatus* status) override;
  bool ReadDamageDirection(float* direction) override;
  // Rewards, missions and karma.
  uint32_t TakeRewards(Reward* out, uint32_t capacity) override;
  bool ConversationShown() override;
  uint32_t TakeMissionNotification(uint32_t* mission_index, uint32_t* purpose_index) override;
  int32_t CurrentMissionIndex() override;
  bool ReadMissionNotice(uint32_t mission_index, uint32_t purpose_index, MissionNoticeView* out) override;
  bool ReadMissionTracker(uint32_t mission_index, MissionTrackerView* out) override;
  bool ReadMissionEvaluation(uint32_t mission_index, MissionEvaluationView* out) override;
  bool TakeKarmaAnnouncement(KarmaAnnouncementView* out) override;
  bool IsGameFlagSet(uint32_t flag) override;
  bool WorldTransition() override;

 private:
  ActionWorld* world_;
  // Rows gathered by CharacterSlots, and their slots, for the refresh that asked.
  std::vector<system::GameDataCharacter> rows_;
  std::vector<system::GameDataCharacterSlot> slots_;
};

}  // namespace app::game::action
