#pragma once
// Test seam of the local platform client. Link host_client_testing.
#include <string>
#include <vector>

#include "host/client/client.h"

namespace host::client::testing {

// Settings applied over client.ini at the next Init (see client.h for the keys).
void SetConfig(const std::string& key, const std::string& value);
void FailControllerShutdown(bool fail);
void SetControllers(int count);

// Queues a statistics-received callback as the platform would send it.
void QueueStatsReceived(uint64_t game_id, int32_t result);
// The names in the achievement file on disk.
std::vector<std::string> StoredAchievements();
// Number of callbacks waiting for RunCallbacks.
size_t PendingCallbacks();

// Shuts the client down and forgets settings, registrations and queued callbacks.
void Reset();

}  // namespace host::client::testing
