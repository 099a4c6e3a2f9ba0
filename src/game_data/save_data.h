#pragma once
// The saved game: the ten user-data sections, the scenario and slot words, and the
// save/load machine over the process's save worker. Block 0 of "dba80bb2.bin" holds
// Header and System; block 1 + 30 x scenario + slot holds one slot.
//
// Locking: every operation takes the lock it is given (the database's). Sections are
// written into the transfer buffers, and read back from them, under that lock on the
// game thread; the worker thread touches only those buffers while an operation runs.
#include <atomic>
#include <cstdint>
#include <memory>

#include "game_data/user_data_sections.h"
#include "platform/save_file_worker.h"
#include "runtime/async/critical_section.h"

namespace app::system {

class FlagTable;

inline constexpr char kSaveFileName[] = "dba80bb2.bin";
inline constexpr char kSaveFolderTemplate[] =
    "%USERPROFILE%/AppData/Local/QUARLEN Entertainment/ZARNOVA VELDRAKE/Saved/SaveGames/{Steam3AccountID}/";
inline constexpr int32_t kSaveBlockCount = 1 + static_cast<int32_t>(kScenarioCount * kSlotCount);

// Requested slot word: a slot 0-29 or one of these.
inline constexpr uint32_t kSlotNone = 0x80000000u;  // none or a new game
inline constexpr uint32_t kSlotRetire = 0x80000001u;
inline constexpr uint32_t kSlotHeaderOnly = 0x80000002u;
inline constexpr uint32_t kSlotRetry = 0x90000000u;
inline constexpr uint32_t kNoContinue = 0xFFFFFFFFu;
// Exit code word: what follows the action world that ends. None lets the requested slot
// word decide (the root layer's start request); the others return to the title.
inline constexpr uint32_t kExitNone = 0x80000000u;
inline constexpr uint32_t kExitToTitle = 0x80000001u;
inline constexpr uint32_t kExitMissionReturn = 0x90000000u;
inline constexpr uint32_t kNoScenario = 4;

// Save/load state: results below 7, busy from 7.
enum SaveState : uint32_t {
  kSaveStateNone = 0,     // idle; after a load: no saved data; after a save: saved
  kSaveStateFailed = 2,   // the save could not be written
  kSaveStateLoaded = 4,   // saved data read
  kSaveStateDamaged = 5,  // saved data damaged (what was intact was taken)
  kSaveStateLoad = 7,
  kSaveStateDelete = 8,
  kSaveStateSave = 9,
};

class SaveData {
 public:
  // `flags` may be null (no game flags are saved then).
  SaveData(qor::async::CriticalSection& lock, FlagTable* flags);
  // Waits for a running operation: its buffers are ours.
  ~SaveData();
  SaveData(const SaveData&) = delete;
  SaveData& operator=(const SaveData&) = delete;

  // Creates the process's save worker (CRC checks on, the game's scramble key) and
  // its folder from the template; false when the folder cannot be made, or when
  // another store owns the worker (its operations would share our buffers' file).
  // The worker is destroyed with this store. Call on the thread that owns saving.
  bool Open(const char* folder_template = kSaveFolderTemplate);

  // Per-frame step of the machine; game thread.
  void Update();

  // Requests; each is dropped while busy.
  // A load of a slot whose descriptor is empty ends at once in state 0 and changes
  // nothing. When block 0 turns out damaged, the load walks the slot blocks and
  // rebuilds the descriptors of the intact ones (their save time becomes the file's
  // time), so that writing the header back loses no slot; the result stays 5.
  void RequestLoad();
  // With `pick_slot`, first picks the automatic slot (20-29) of the current scenario;
  // without a scenario nothing is written.
  void RequestAutoSave(bool pick_slot);
  void RequestSlotSave();
  // Clears the requested slot's descriptor and its block.
  void RequestRemoveUserData();
  bool IsBusy() const { return state_.load(std::memory_order_acquire) >= kSaveStateLoad; }
  uint32_t save_state() const { return state_.load(std::memory_order_acquire); }

  // Resets the eight slot sections (Header and System stay) ...
  void ResetUserData();
  // ... and, when not busy, the game state words as well.
  void ResetGameState();

  // Scenario and slot lists.
  void SetScenario(uint32_t index);
  void BuildSlotLists();
  void ClearGameScenario();
  bool HasContinueSlot() const { return continue_slot != kNoContinue; }
  // Slot code: low 16 bits slot; bits 16-23 scenario when the current index is 4 or more.
  int64_t GetSlotSaveTime(uint32_t code) const;
  uint64_t GetSlotPlayTime(uint32_t code) const;
  uint32_t GetSlotMissionNameId(uint32_t code) const;
  bool IsSlotFromNewerFormat(uint32_t code) const;
  bool IsSlotMissingAddon(uint32_t code) const;
  bool IsEulaAgreed() const { return system_data.header.agreement == 1; }

  void SetScenarioTable(const uint32_t ids[kScenarioCount]);

  // Sections; change them under the lock.
  SystemUserData system_data;
  SlotUserData& slot_data() { return *slot_data_; }
  const SlotUserData& slot_data() const { return *slot_data_; }

  // State words (under the lock).
  uint32_t scenario_index = kNoScenario;
  uint32_t scenario_id = 0;
  uint32_t continue_slot = kNoContinue;
  uint32_t requested_slot = kSlotNone;
  // Written by the action world as it ends; the root layer takes it once the world is gone.
  uint32_t exit_code = kExitNone;
  uint32_t load_list[kSlotCount] = {};
  uint32_t load_count = 0;
  uint32_t save_list[kAutoSaveFirstSlot] = {};
  uint32_t save_count = 0;
  uint32_t first_empty_slot = kSlotNone;
  uint32_t state_flags = 0;      // bits 31, 30 and 1 block loading
  uint32_t mode_flags = 0;       // bit 0 forbids saving
  uint32_t mode_word = 0;        // the playable hero's behaviour-type hash; 0 without one
  uint32_t difficulty = 0;
  // The field state: bits set by the action world while menus are blocked (0 airborne,
  // 1 engaged, 2 the player dead, 3 a mission busy).
  uint32_t menu_block = 0;
  uint32_t fast_travel_warning = 0;  // 1 warns because of a mission; 2 turns the menu entry off
  uint32_t installed_addon_mask = 0;
  // The system options the action world asks before opening its menus: kNoPauseMenu forbids
  // the pause menu, kNoGameMenu the game menu. Our own home for the word, not saved; nothing
  // sets it yet, so both menus are allowed.
  static constexpr uint32_t kNoPauseMenu = 1u << 0;
  static constexpr uint32_t kNoGameMenu = 1u << 15;
  uint32_t system_options = 0;
  // The word that opens the game menu while set (ActionWorld::ReadMenuWord). Our own home for
  // it, not saved; nothing sets it yet.
  uint32_t game_menu_word = 0;

 private:
  const SlotDescriptor* DescriptorOf(uint32_t code) const;
  uint32_t PickAutoSaveSlot() const;
  bool TargetsSlot() const;
  int32_t SlotBlock() const;
  void BeginOperation(uint32_t state);
  void FinishOperation(uint32_t status, uint32_t error);
  void StageFlags();
  void ApplyFlags();
  // Descriptor rebuilding after a damaged block 0: one read per slot block.
  void StartRecovery();
  void RecoverStep(uint32_t status, uint32_t error);
  bool BeginRecoveryRead();
  void EndOperation(uint32_t result);

  qor::async::CriticalSection& lock_;
  FlagTable* flags_;
  std::unique_ptr<SlotUserData> slot_data_;
  uint32_t scenario_ids_[kScenarioCount] = {1, 2, 3, 4};
  std::atomic<uint32_t> state_{kSaveStateNone};
  qor::system::SaveFileWorker* worker_ = nullptr;  // owned from Open
  // The running operation.
  bool started_ = false;
  uint32_t operation_state_ = 0;
  int32_t slot_block_ = -1;
  SlotDescriptor previous_descriptor_;
  int32_t recover_block_ = 0;  // the slot block being read back; 0 when not rebuilding
  int64_t recover_time_ = 1;
  std::unique_ptr<uint8_t[]> system_buffer_;
  std::unique_ptr<uint8_t[]> slot_buffer_;
  qor::system::SaveBlock blocks_[kSaveBlockCount] = {};
  qor::system::SaveFileRequest request_ = {};
};

}  // namespace app::system
