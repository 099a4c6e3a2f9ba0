#include "game_data/save_data.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/run_log.h"
#include "game_data/flag_table.h"
#include "host/os/clock.h"
#include "host/os/file.h"
#include "platform/save_folder.h"
#include "runtime/async/thread.h"

namespace app::system {

namespace {

using Scope = qor::async::ScopedCriticalSection;
using qor::system::SaveFileWorker;

constexpr uint32_t kLoadBlockingFlags = 0x80000000u | 0x40000000u | 0x2u;
constexpr uint32_t kResetStateFlags = 0x1u | 0x2u | 0x10000000u | 0x20000000u;

}  // namespace

SaveData::SaveData(qor::async::CriticalSection& lock, FlagTable* flags)
    : lock_(lock),
      flags_(flags),
      slot_data_(std::make_unique<SlotUserData>()),
      system_buffer_(std::make_unique<uint8_t[]>(kSystemBlockCapacity)),
      slot_buffer_(std::make_unique<uint8_t[]>(kSlotBlockCapacity)) {
  for (int32_t i = 0; i < kSaveBlockCount; ++i) {
    blocks_[i].capacity = i == 0 ? kSystemBlockCapacity : kSlotBlockCapacity;
  }
  std::strncpy(request_.file_name, kSaveFileName, sizeof(request_.file_name) - 1);
  request_.blocks = blocks_;
  request_.block_count = kSaveBlockCount;
  request_.total_file_size = static_cast<uint32_t>(qor::system::SaveBlockOffset(blocks_, kSaveBlockCount));
}

SaveData::~SaveData() {
  while (started_ && worker_ != nullptr && worker_->GetStatus() == SaveFileWorker::kBusy) qor::async::Sleep(1);
  if (worker_ != nullptr) qor::system::DestroySaveDataWorker();
}

bool SaveData::Open(const char* folder_template) {
  if (worker_ == nullptr) {
    // The worker is the process's one: a second store may not take it over.
    if (qor::system::GetSaveDataWorker() != nullptr) return false;
    worker_ = qor::system::CreateSaveDataWorker(true, qor::system::kSaveScrambleKey);
  }
  return worker_ != nullptr && qor::system::BuildSaveFolderPath(worker_, folder_template);
}

void SaveData::SetScenarioTable(const uint32_t ids[kScenarioCount]) {
  Scope scope(lock_);
  std::copy(ids, ids + kScenarioCount, scenario_ids_);
}

void SaveData::RequestLoad() {
  Scope scope(lock_);
  if (IsBusy() || requested_slot == kSlotNone || (state_flags & kLoadBlockingFlags) != 0) return;
  state_.store(kSaveStateLoad, std::memory_order_release);
}

void SaveData::RequestAutoSave(bool pick_slot) {
  Scope scope(lock_);
  if (IsBusy()) return;
  if (pick_slot) {
    // Without a scenario there is no slot to pick, and nothing is written.
    if (scenario_index >= kScenarioCount) return;
    requested_slot = PickAutoSaveSlot();
  }
  state_.store(kSaveStateSave, std::memory_order_release);
}

void SaveData::RequestSlotSave() {
  Scope scope(lock_);
  if (IsBusy()) return;
  state_.store(kSaveStateSave, std::memory_order_release);
}

void SaveData::RequestRemoveUserData() {
  Scope scope(lock_);
  if (IsBusy()) return;
  state_.store(kSaveStateDelete, std::memory_order_release);
}

void SaveData::ResetUserData() {
  Scope scope(lock_);
  slot_data_->Reset();
}

void SaveData::ResetGameState() {
  Scope scope(lock_);
  if (IsBusy()) return;
  slot_data_->Reset();
  state_flags &= ~kResetStateFlags;
  scenario_index = kNoScenario;
  scenario_id = 0;
  requested_slot = kSlotNone;
}

uint32_t SaveData::PickAutoSaveSlot() const {
  const auto& slots = system_data.header.slots[scenario_index];
  uint32_t pick = kAutoSaveFirstSlot;
  for (uint32_t s = kAutoSaveFirstSlot; s < kSlotCount; ++s) {
    if (slots[s].save_time == 0) return s;
    if (slots[s].save_time < slots[pick].save_time) pick = s;
  }
  return pick;
}

bool SaveData::TargetsSlot() const { return requested_slot < kSlotCount && scenario_index < kScenarioCount; }

int32_t SaveData::SlotBlock() const {
  return static_cast<int32_t>(1 + kSlotCount * scenario_index + requested_slot);
}

void SaveData::StageFlags() {
  std::vector<uint32_t>& list = slot_data_->records.flags;
  list.clear();
  if (flags_ == nullptr || !flags_->ready()) return;
  for (uint32_t i = 0; i < flags_->count(); ++i) {
    const uint32_t id = flags_->id_at(i);
    if (flags_->IsSet(id)) list.push_back(id);
  }
}

void SaveData::ApplyFlags() {
  if (flags_ == nullptr || !flags_->ready()) return;
  for (uint32_t i = 0; i < flags_->count(); ++i) flags_->Clear(flags_->id_at(i));
  for (const uint32_t id : slot_data_->records.flags) flags_->Set(id);
}

void SaveData::Update() {
  Scope scope(lock_);
  const uint32_t state = state_.load(std::memory_order_acquire);
  if (state < kSaveStateLoad) return;
  if (!started_) return BeginOperation(state);
  const uint32_t status = worker_->GetStatus();
  if (status == SaveFileWorker::kBusy) return;
  started_ = false;
  if (recover_block_ > 0) return RecoverStep(status, worker_->GetError());
  FinishOperation(status, worker_->GetError());
}

// Stages the sections into the transfer buffers and starts the worker. Runs under
// the lock, so the blocks hold one consistent state however the sections change
// while the worker writes.
void SaveData::BeginOperation(uint32_t state) {
  operation_state_ = state;
  for (qor::system::SaveBlock& b : blocks_) b.selected = 0, b.data = nullptr, b.used_size = 0;
  slot_block_ = TargetsSlot() ? SlotBlock() : -1;
  SaveFileWorker* worker = worker_;
  const bool read = state == kSaveStateLoad;
  // Nothing was saved in the slot: there is nothing to read, and nothing changes.
  if (read && slot_block_ >= 0 && system_data.header.slot(scenario_index, requested_slot).save_time == 0) {
    return EndOperation(kSaveStateNone);
  }
  if (worker == nullptr) {
    return FinishOperation(SaveFileWorker::kFailed,
                           read ? SaveFileWorker::kOpenForReadFailed : SaveFileWorker::kWriteFailed);
  }
  previous_descriptor_ = {};
  if (slot_block_ >= 0) previous_descriptor_ = system_data.header.slot(scenario_index, requested_slot);
  if (!read && slot_block_ >= 0) {
    SlotDescriptor& d = system_data.header.slot(scenario_index, requested_slot);
    if (state == kSaveStateDelete) {
      // The block is cleared too, so no later load can bring the slot back.
      d = SlotDescriptor{};
      blocks_[slot_block_] = {1, slot_buffer_.get(), 0, kSlotBlockCapacity};
    } else {
      StageFlags();
      const uint32_t used = WriteSlotUserData(*slot_data_, slot_buffer_.get(), kSlotBlockCapacity);
      if (used == 0) return FinishOperation(SaveFileWorker::kFailed, SaveFileWorker::kWriteFailed);
      blocks_[slot_block_] = {1, slot_buffer_.get(), used, kSlotBlockCapacity};
      d.save_time = std::max<int64_t>(host::os::ToEpochUtc(host::os::UtcNow()), 1);
      d.play_time_ms = slot_data_->general.play_time_ms;
      d.mission_name_id = slot_data_->general.mission_name_id;
      d.required_addon_mask = installed_addon_mask;
      d.format_version = kSaveFormatVersion;
    }
  }
  if (read) {
    blocks_[0] = {1, system_buffer_.get(), 0, kSystemBlockCapacity};
    if (slot_block_ >= 0) blocks_[slot_block_] = {1, slot_buffer_.get(), 0, kSlotBlockCapacity};
  } else {
    const uint32_t used = WriteSystemUserData(system_data, system_buffer_.get(), kSystemBlockCapacity);
    if (used == 0) return FinishOperation(SaveFileWorker::kFailed, SaveFileWorker::kWriteFailed);
    blocks_[0] = {1, system_buffer_.get(), used, kSystemBlockCapacity};
  }
  if (!qor::system::BeginSaveOperation(worker, read ? SaveFileWorker::kRead : SaveFileWorker::kWrite, &request_)) {
    return FinishOperation(SaveFileWorker::kFailed,
                           read ? SaveFileWorker::kOpenForReadFailed : SaveFileWorker::kWriteFailed);
  }
  started_ = true;
}

void SaveData::FinishOperation(uint32_t status, uint32_t error) {
  uint32_t result = kSaveStateNone;
  if (operation_state_ == kSaveStateLoad) {
    if (status == SaveFileWorker::kDone && blocks_[0].used_size != 0) {
      result = kSaveStateLoaded;
      SystemUserData loaded;
      if (ReadSystemUserData(loaded, system_buffer_.get(), blocks_[0].used_size) != SectionReadResult::kOk) {
        result = kSaveStateDamaged;
      }
      system_data = loaded;
      if (slot_block_ >= 0 && blocks_[slot_block_].used_size == 0) {
        // The descriptor promised data the block does not hold: the slot is kept.
        result = kSaveStateDamaged;
      } else if (slot_block_ >= 0) {
        auto slot = std::make_unique<SlotUserData>();
        if (ReadSlotUserData(*slot, slot_buffer_.get(), blocks_[slot_block_].used_size) != SectionReadResult::kOk) {
          result = kSaveStateDamaged;
        }
        *slot_data_ = *slot;
        ApplyFlags();
      }
    } else if (status == SaveFileWorker::kFailed && error == SaveFileWorker::kBlockDamaged) {
      result = kSaveStateDamaged;
      // Blocks are read in order: block 0 came back empty only when it was the one
      // found damaged. Its descriptors are rebuilt before the header is written back.
      if (blocks_[0].used_size == 0) return StartRecovery();
    }
  } else if (status != SaveFileWorker::kDone) {
    result = kSaveStateFailed;
    // The slot on disk is what it was: so is its descriptor.
    if (slot_block_ >= 0) system_data.header.slot(scenario_index, requested_slot) = previous_descriptor_;
  }
  EndOperation(result);
}

void SaveData::EndOperation(uint32_t result) {
  if (operation_state_ == kSaveStateSave) {
    const bool failed = result == kSaveStateFailed;
    if (slot_block_ >= 0) zk::LogRunStep(failed ? "the save to slot %u failed" : "saved to slot %u", requested_slot);
    else zk::LogRunStep(failed ? "the save of the system data failed" : "saved the system data");
  }
  started_ = false;
  recover_block_ = 0;
  BuildSlotLists();
  state_.store(result, std::memory_order_release);
}

void SaveData::StartRecovery() {
  recover_time_ = 1;
  host::os::FileTimes times{};
  const std::string path = std::string(worker_->GetFolder()) + kSaveFileName;
  if (host::os::GetFileTimes(path.c_str(), &times) && times.write > 0) recover_time_ = times.write;
  recover_block_ = 1;
  if (!BeginRecoveryRead()) EndOperation(kSaveStateDamaged);
}

bool SaveData::BeginRecoveryRead() {
  for (qor::system::SaveBlock& b : blocks_) b.selected = 0, b.data = nullptr, b.used_size = 0;
  blocks_[recover_block_] = {1, slot_buffer_.get(), 0, kSlotBlockCapacity};
  if (!qor::system::BeginSaveOperation(worker_, SaveFileWorker::kRead, &request_)) return false;
  started_ = true;
  return true;
}

// Takes one slot block's answer: a block that passed its check gets a descriptor
// from its own sections (a time already known is kept), an empty or damaged one none.
void SaveData::RecoverStep(uint32_t status, uint32_t error) {
  if (status != SaveFileWorker::kDone && error != SaveFileWorker::kBlockDamaged) {
    return EndOperation(kSaveStateDamaged);  // the file went away
  }
  const uint32_t index = static_cast<uint32_t>(recover_block_ - 1);
  SlotDescriptor& d = system_data.header.slots[index / kSlotCount][index % kSlotCount];
  const SlotDescriptor known = d;
  d = SlotDescriptor{};
  const uint32_t used = status == SaveFileWorker::kDone ? blocks_[recover_block_].used_size : 0;
  if (used != 0) {
    // A block that passed its check is a slot, even with a malformed section: its
    // load takes what is intact.
    auto slot = std::make_unique<SlotUserData>();
    ReadSlotUserData(*slot, slot_buffer_.get(), used);
    d.save_time = known.save_time != 0 ? known.save_time : recover_time_;
    d.play_time_ms = slot->general.play_time_ms;
    d.mission_name_id = slot->general.mission_name_id;
    d.required_addon_mask = known.save_time != 0 ? known.required_addon_mask : 0;
    d.format_version = kSaveFormatVersion;
  }
  if (++recover_block_ >= kSaveBlockCount || !BeginRecoveryRead()) EndOperation(kSaveStateDamaged);
}

void SaveData::SetScenario(uint32_t index) {
  Scope scope(lock_);
  scenario_index = std::min(index, kNoScenario);
  scenario_id = index < kScenarioCount ? scenario_ids_[index] : 0;
  BuildSlotLists();
}

void SaveData::BuildSlotLists() {
  Scope scope(lock_);
  load_count = 0;
  save_count = 0;
  first_empty_slot = kSlotNone;
  if (scenario_index >= kScenarioCount) return;
  const auto& slots = system_data.header.slots[scenario_index];
  for (uint32_t s = 0; s < kSlotCount; ++s) {
    if (slots[s].save_time != 0) load_list[load_count++] = s;
    else if (s < kAutoSaveFirstSlot && first_empty_slot == kSlotNone) first_empty_slot = s;
  }
  // Newest first; equal times keep the lower slot first.
  std::stable_sort(load_list, load_list + load_count,
                   [&](uint32_t a, uint32_t b) { return slots[a].save_time > slots[b].save_time; });
  for (uint32_t i = 0; i < load_count; ++i) {
    if (load_list[i] < kAutoSaveFirstSlot) save_list[save_count++] = load_list[i];
  }
}

void SaveData::ClearGameScenario() {
  Scope scope(lock_);
  if (continue_slot == kNoContinue) {
    scenario_index = kNoScenario;
    scenario_id = 0;
    BuildSlotLists();
    return;
  }
  const uint32_t index = (continue_slot >> 16) & 0xFF;
  scenario_index = std::min(index, kNoScenario);
  scenario_id = index < kScenarioCount ? scenario_ids_[index] : 0;
  load_list[0] = continue_slot & 0xFFFF;
  load_count = 1;
  save_count = 0;
}

const SlotDescriptor* SaveData::DescriptorOf(uint32_t code) const {
  const uint32_t slot = code & 0xFFFF;
  const uint32_t scenario = scenario_index < kScenarioCount ? scenario_index : (code >> 16) & 0xFF;
  if (slot >= kSlotCount || scenario >= kScenarioCount) return nullptr;
  return &system_data.header.slots[scenario][slot];
}

int64_t SaveData::GetSlotSaveTime(uint32_t code) const {
  const SlotDescriptor* d = DescriptorOf(code);
  return d ? d->save_time : 0;
}

uint64_t SaveData::GetSlotPlayTime(uint32_t code) const {
  const SlotDescriptor* d = DescriptorOf(code);
  return d ? d->play_time_ms : 0;
}

uint32_t SaveData::GetSlotMissionNameId(uint32_t code) const {
  constexpr uint32_t kNewerFormatMessage = 0x76E199B9u;
  const SlotDescriptor* d = DescriptorOf(code);
  if (d == nullptr) return 0;
  return (d->format_version & 0xFFFFFF) > kSaveFormatVersion ? kNewerFormatMessage : d->mission_name_id;
}

bool SaveData::IsSlotFromNewerFormat(uint32_t code) const {
  const SlotDescriptor* d = DescriptorOf(code);
  return d != nullptr && (d->format_version & 0xFFFFFF) > kSaveFormatVersion;
}

bool SaveData::IsSlotMissingAddon(uint32_t code) const {
  const SlotDescriptor* d = DescriptorOf(code);
  return d != nullptr && (d->required_addon_mask & ~installed_addon_mask) != 0;
}

}  // namespace app::system
