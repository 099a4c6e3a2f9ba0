#pragma once
// Local stand-in for the platform client: the user's account, language, statistics
// and achievements, add-on list, broadcast state and controller interface, read from
// files in $HOST_CLIENT_DIR (default $XDG_DATA_HOME/host-client, else
// ~/.local/share/host-client):
//   client.ini        key=value: user_id, logged_on, language, app_id, broadcasting,
//                     controller_init, controller_shutdown_ok, controller_count,
//                     achievements (comma-separated names; without it every name is
//                     accepted), achievement_count (reported when no list is given, default 1)
//   achievements.ini  one stored achievement name per line, rewritten atomically
//   addons.ini        app_id,available,name per line
// HOST_CLIENT=off makes Init fail: the game then runs without a platform.
// Callbacks are delivered only inside RunCallbacks, on its thread, in queue order.
// Main thread only.
#include <cstdint>
#include <string>

namespace host::client {

inline constexpr int kCallbackStatsReceived = 1101;
inline constexpr int kCallbackStatsStored = 1102;
inline constexpr int kCallbackAchievementStored = 1103;

inline constexpr int32_t kResultOk = 1;
inline constexpr int32_t kResultFail = 2;

struct StatsReceived {
  uint64_t game_id;
  int32_t result;
};
struct StatsStored {
  uint64_t game_id;
  int32_t result;
};
struct AchievementStored {
  uint64_t game_id;
  char name[128];
};

using CallbackFn = void (*)(void* context, int callback_id, const void* payload);

// The application id is client.ini's app_id when set, else default_app_id (the id
// the game was built with, as the platform knows which application it started).
bool Init(uint32_t default_app_id = 0);
void Shutdown();
bool IsRunning();
void RunCallbacks();
// The running application's id.
uint32_t AppId();

void RegisterCallback(int callback_id, CallbackFn fn, void* context);
void UnregisterCallback(int callback_id, CallbackFn fn, void* context);

bool LoggedOn();
// The account id is the low 32 bits; 0 when not running.
uint64_t UserId();

bool RequestCurrentStats();
uint32_t AchievementCount();
// False for a name the platform does not know; *achieved tells whether it is unlocked.
bool GetAchievement(const char* name, bool* achieved);
bool SetAchievement(const char* name);
// Writes the unlocked achievements and queues the stored callbacks.
bool StoreStats();

// The game language; the text stays valid for the life of the process.
const char* GameLanguage();
int AddonCount();
bool AddonAt(int index, uint32_t* app_id, bool* available, char* name, int capacity);

bool IsBroadcasting();

bool ControllerInit();
bool ControllerShutdown();
bool ControllerRunning();
int ConnectedControllers(uint64_t* handles, int capacity);

// The folder the client reads and writes.
std::string DataFolder();

}  // namespace host::client
