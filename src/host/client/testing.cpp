#include "host/client/testing.h"

#include "host/client/client_state.h"
#include "host/client/store.h"

namespace host::client::testing {

void SetConfig(const std::string& key, const std::string& value) {
  State().overrides[key] = value;
  if (State().running) State().config[key] = value;
}

void FailControllerShutdown(bool fail) { SetConfig("controller_shutdown_ok", fail ? "0" : "1"); }
void SetControllers(int count) { SetConfig("controller_count", std::to_string(count)); }

void QueueStatsReceived(uint64_t game_id, int32_t result) {
  const StatsReceived payload{game_id, result};
  Queue(kCallbackStatsReceived, &payload, sizeof(payload));
}

std::vector<std::string> StoredAchievements() { return ReadLines(DataFolder() + "/achievements.ini"); }

size_t PendingCallbacks() { return State().queue.size(); }

void Reset() {
  Shutdown();
  ClientState& s = State();
  s.overrides.clear();
  s.config.clear();
  s.callbacks.clear();
  s.stored.clear();
  s.schema.clear();
  s.addons.clear();
}

}  // namespace host::client::testing
