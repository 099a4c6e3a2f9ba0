#pragma once
// The platform client: started with the engine's platform step, stopped with its
// tear-down; runs the client's callbacks once per frame and answers the account id
// and the game language. Main thread only.
#include <cstdint>

#include "runtime/memory/allocator.h"

namespace qor::system {

// The build's id on the platform; callbacks of other applications are ignored.
inline constexpr uint32_t kApplicationPlatformId = 4000001;

// Allocates the client flag (from the given allocator, else the default one) and
// starts the client; the flag is true once the client and its controller interface
// have both started. Null when the flag cannot be allocated.
bool* CreatePlatformClient(memory::AllocatorBase* allocator = nullptr);
void InitializePlatformClient(bool* flag);
// Stops the controller interface and the client, then frees the flag. A controller
// interface that fails to stop is logged and answered false; tear-down goes on.
bool ShutdownPlatformClient();
void RunPlatformCallbacks();
// Stores achievement statistics (when the service exists), then runs the callbacks.
void UpdatePlatformServices();

// True while the client and its controller interface run (pads are read only then).
bool IsPlatformClientRunning();
// The low 32 bits of the user's account id; 0 without a client.
uint32_t GetPlatformAccountId();
// The platform's language name ("english", "japanese", ...); "english" without a client.
const char* GetPlatformGameLanguage();

}  // namespace qor::system
