#include "stage/gimmicks/gimmick_links.h"

#include <atomic>

#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace app::game::action {
namespace {
std::atomic<MissionLink*> g_mission_link{nullptr};
std::atomic<GimmickControlLink*> g_control_link{nullptr};
}  // namespace
void SetMissionLink(MissionLink* link) { g_mission_link.store(link, std::memory_order_release); }
MissionLink* GetMissionLink() { return g_mission_link.load(std::memory_order_acquire); }
void SetGimmickControlLink(GimmickControlLink* link) { g_control_link.store(link, std::memory_order_release); }
GimmickControlLink* GetGimmickControlLink() { return g_control_link.load(std::memory_order_acquire); }
}  // namespace app::game::action

namespace app::actor {
namespace {

std::atomic<app::system::Database*> g_database{nullptr};

// The thread's scratch scope seen as an allocator: frees are left to the scope's end.
class ScratchAllocator final : public qor::memory::AllocatorBase {
 public:
  explicit ScratchAllocator(qor::memory::ScratchScope* scope) : scope_(scope) {}
  void* Allocate(uint64_t size, uint32_t alignment) override {
    return scope_->Allocate(size, alignment == 0 ? 8 : alignment);
  }
  void* Reallocate(void*, uint64_t, uint32_t) override { return nullptr; }
  void Free(void*) override {}
  bool IsThreadSafe() const override { return false; }
  const char* GetName() const override { return "GimmickRewardScratch"; }
  void SetName(const char*) override {}

 private:
  qor::memory::ScratchScope* scope_;
};

}  // namespace

void SetGimmickDatabase(app::system::Database* database) { g_database.store(database, std::memory_order_release); }
app::system::Database* GetGimmickDatabase() { return g_database.load(std::memory_order_acquire); }

void GrantReward(app::system::Database* database, uint32_t reward_id, bool notice, float bonus) {
  if (database == nullptr || reward_id == 0) return;
  qor::memory::ScratchScope scope;
  ScratchAllocator scratch(&scope);
  uint32_t count = 0;
  const app::system::RewardEntry* entries = database->DrawRewardEntries(&count, reward_id, bonus, &scratch);
  if (entries != nullptr && count != 0) database->GiveRewardEntries(entries, count, notice);
}

}  // namespace app::actor
