#pragma once
// What the system script API asks of the application beyond the script engine link:
// engine facts that have no other home yet. The application derives from it and installs
// it with SetSystemScriptHost; without one every question gets the neutral answer below
// (no loading progress, base data not ready, square views, no fast-travel warning, no
// player). Our own seam.
#include <cstdint>

namespace app::game::action {
class ActionWorld;
class CharacterAbilityManager;
}

namespace app::system {

class Database;
class GameSoundController;

class SystemScriptHost {
 public:
  virtual ~SystemScriptHost() = default;
  // The loading screen's progress and weight, both in millionths.
  virtual void GetLoadingProgress(uint32_t* progress, uint32_t* weight) { *progress = 0, *weight = 0; }
  // The engine's data-ready mark: base archive 1 is ready.
  virtual bool base_data_ready() { return false; }
  // The horizontal and vertical view aspect factors (one of them is 1.0).
  virtual void GetViewAspectFactors(float* sx, float* sy) { *sx = 1.0f, *sy = 1.0f; }
  // The fast-travel warning state of the field menu.
  virtual uint32_t fast_travel_warning_state() { return 0; }
  // With an action world and a player: the player's special-mode word is 0 and its
  // status does not report it dead. True without a player.
  virtual bool player_allows_menu() { return true; }
  // The action world's ability manager; null without one.
  virtual game::action::CharacterAbilityManager* ability_manager() { return nullptr; }
  // The action world's learning of an ability: with a player character the manager
  // learns it, then the abilities are applied to the player's status and the player is
  // refreshed. Without a world service the manager alone learns it (recording it and
  // taking its points); the player's status follows at its next refresh.
  virtual void LearnAbility(uint32_t ability_id);
  // The action world's fast-travel request (accepted only while its fast-travel state
  // is idle); without a world service the request is dropped.
  virtual void RequestFastTravel(uint32_t stage_id, float x, float y, float z, float direction) {
    (void)stage_id, (void)x, (void)y, (void)z, (void)direction;
  }
  // The minimap's gimmick markers; none without a world service.
  virtual uint32_t minimap_gimmick_count() { return 0; }
  // Gimmick i's id, x, y and direction; false for i at or past the count.
  virtual bool GetMinimapGimmick(uint32_t i, uint32_t* id, float* x, float* y, float* direction) {
    (void)i, (void)id, (void)x, (void)y, (void)direction;
    return false;
  }
  // The game sound controller; null before it exists.
  virtual GameSoundController* sound_controller() { return nullptr; }
  // The stop bit of a music slot (set by stop_bgm, cleared when menu music starts).
  virtual void SetMusicSlotStopBit(uint32_t slot, bool stopped) { (void)slot, (void)stopped; }
  // The action world's music player and custom soundtrack edit; without a world service
  // nothing is requested and no edit can run.
  virtual void RequestMusicPlayerTrack(uint32_t track) { (void)track; }
  virtual void BeginSoundtrackEdit() {}
  virtual bool CanEditSoundtrack() { return false; }
  virtual void EndSoundtrackEdit() {}
  // The action world's save (player position and direction, current mission, karma
  // progress, then the save request) with its three switches; false when no world
  // service took it, and the caller requests the save itself.
  virtual bool SaveGameInWorld(bool a, bool b, bool c) {
    (void)a, (void)b, (void)c;
    return false;
  }
};

void SetSystemScriptHost(SystemScriptHost* host);
// The installed host, or a neutral one; never null.
SystemScriptHost* GetSystemScriptHost();

// The targets of the system functions, each null when missing.
Database* ScriptDatabase();
// "vptr" text values: the text of a message id from the engine's message tables
// ("Not Found" when none has it) and the empty text, both readable by text controls.
uint64_t MessageTextValue(uint32_t id);
uint64_t EmptyTextValue();
// Stores a "vptr" out parameter: the script engine may hand a 4-byte aligned slot.
void StoreText(void* out, uint64_t value);

// The current world when it is an action world, else null.
game::action::ActionWorld* CurrentActionWorld();
inline bool HasActionWorld() { return CurrentActionWorld() != nullptr; }

}  // namespace app::system
