// The menu scripts' soundtrack edit: while it runs the menu owns slot 2 and the music
// list; at its end the playlist is stored and the world's play order follows it.

#include "effects_sound/game_sound/game_sound_controller.h"
#include "game_data/addon_lists.h"
#include "game_data/database.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "world/action/action_world.h"

namespace app::game::action {
namespace {
constexpr uint32_t kMenuSlot = 2;
}  // namespace

void ActionWorld::BeginSoundtrackEdit() {
  soundtrack_editing_ = 1;
  playlist_.Clear();
  if (system::Database* database = services_.database) {
    qor::async::ScopedCriticalSection hold(database->addon_lock());
    database->ReleaseMusicSelection();
    database->music_list().RequestRebuild();
  }
  // Requesting the slot also clears its stop bit.
  if (services_.sound != nullptr) services_.sound->ActivateMusicSlot(kMenuSlot);
}

bool ActionWorld::CanEditSoundtrack() {
  if (custom_track_.state != 0 && custom_track_.state != 2) return false;
  system::Database* database = services_.database;
  if (database == nullptr) return false;
  qor::async::ScopedCriticalSection hold(database->addon_lock());
  const auto& list = database->music_list();
  return list.built() && list.state() == system::AddonContents::kReady;
}

void ActionWorld::EndSoundtrackEdit() {
  if (services_.sound != nullptr) services_.sound->DeactivateMusicSlot(kMenuSlot);
  if (system::Database* database = services_.database) {
    database->StorePlaylist();
    // The stored list read back as the soundtrack tick reads it, in this thread's scratch.
    qor::memory::ScratchScope scratch;
    const system::Database::MusicPlaylist stored = database->GetMusicPlaylist();
    const uint32_t count = stored.ids != nullptr ? stored.count : 0;
    // A changed list is loaded again: the order is dropped and the playing track stops.
    if (!playlist_.SameList(stored.ids, count)) {
      playlist_.Clear();
      custom_track_.requested = 0;
    }
  }
  soundtrack_editing_ = 0;
}

}  // namespace app::game::action
