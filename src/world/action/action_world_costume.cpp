// The action world's costume restore: a saved game's costume is asked of the Database's
// costume list before the player is built, worn by the player when the list offers
// exactly that one, and the list's entries go again once the player has spawned.
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "world/action/action_world.h"

namespace app::game::action {

using qor::async::ScopedCriticalSection;

void ActionWorld::RestoreCostumeSelection() {
  Log("RestoreCostumeSelection");
  RequestSavedCostume();
}

void ActionWorld::RequestSavedCostume() {
  system::Database* database = services_.database;
  if (database == nullptr) return;
  uint32_t costume = 0;
  {
    ScopedCriticalSection hold(database->lock());
    costume = database->save_data().slot_data().general.costume_id;
  }
  if (costume == 0) return;
  ScopedCriticalSection hold(database->addon_lock());
  auto& list = database->costume_list();
  list.requested_id = costume;
  list.RequestRebuild();
  costume_requested_ = 1;
}

// The enumeration and the entries' loading (StepLoading runs the enumeration first): the
// list is ready with its one costume when the player is built. The Database's update
// steps the list too; either may move it on.
bool ActionWorld::PollCostumeSelection(GameWorld* world, float) {
  auto* self = static_cast<ActionWorld*>(world);
  system::Database* database = self->services_.database;
  if (database == nullptr || self->costume_requested_ == 0) return true;
  ScopedCriticalSection hold(database->addon_lock());
  return !database->costume_list().StepLoading();
}

uint32_t ActionWorld::SelectedCostume() const {
  system::Database* database = services_.database;
  if (database == nullptr || costume_requested_ == 0) return 0;
  ScopedCriticalSection hold(database->addon_lock());
  auto& list = database->costume_list();
  if (list.state() != system::AddonContents::kReady || !list.built() || list.count() != 1) return 0;
  return list.Find(0)->costume_id;
}

bool ActionWorld::SettleCostumeSelection() {
  system::Database* database = services_.database;
  if (database == nullptr || costume_requested_ == 0) return true;
  ScopedCriticalSection hold(database->addon_lock());
  auto& list = database->costume_list();
  if (list.StepLoading()) return false;
  list.ReleaseAll();
  list.requested_id = 0;
  costume_requested_ = 0;
  return true;
}

void ActionWorld::ReleaseCostumeSelection() {
  costume_requested_ = 0;
  system::Database* database = services_.database;
  if (database == nullptr) return;
  ScopedCriticalSection hold(database->addon_lock());
  auto& list = database->costume_list();
  list.ReleaseAll();
  list.requested_id = 0;
}

}  // namespace app::game::action
