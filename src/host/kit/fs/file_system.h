#pragma once
// The kit's file-access layer: one or more binders that hold bound packs (".cpk")
// and loose files, and loaders that read byte ranges asynchronously.
//
// Binding and loading run on the kit's I/O thread (thread model 0), on the caller's
// thread inside ExecuteMain (thread model 3), or step by step under the manual pump
// of testing.h. Statuses are polled.
#include <cstdint>

#include "host/kit/fs/pack_table.h"

namespace host::kit::fs {

struct Config {
  uint32_t thread_model = 0;  // 0: own I/O thread; 3: work runs inside ExecuteMain
  uint32_t max_binders = 1;
  uint32_t max_loaders = 16;
  uint32_t max_binds = 16;
  uint32_t max_open_files = 16;
  uint32_t max_path = 256;  // characters, terminator excluded
};

enum Result : int32_t { kOk = 0, kError = -1 };

// Bind statuses; any other value means "not yet".
inline constexpr int32_t kBindBinding = 1;
inline constexpr int32_t kBindComplete = 2;
inline constexpr int32_t kBindRemoved = 4;
inline constexpr int32_t kBindInvalid = 5;
inline constexpr int32_t kBindError = 6;

// Loader statuses. After Stop a loader reports kLoaderLoading until the load has
// really been abandoned, then kLoaderStopped.
inline constexpr int32_t kLoaderStopped = 0;
inline constexpr int32_t kLoaderLoading = 1;
inline constexpr int32_t kLoaderComplete = 2;
inline constexpr int32_t kLoaderError = 3;

using ErrorFn = void (*)(void* user, const char* message);
struct Binder;
struct Loader;
using BinderHandle = Binder*;
using LoaderHandle = Loader*;
using BindId = uint32_t;  // 0: the bind could not be started

// Allocation and error hooks; set before Initialize. Without an allocator the kit
// uses the C heap.
void SetAllocator(AllocateFn allocate, FreeFn free, void* user);
void SetErrorCallback(ErrorFn callback, void* user);
// The kit's one error callback: the kit's other components (audio) report through it.
void ReportError(const char* message);

Result Initialize(const Config& config);
// Waits for running reads, closes every bound file and frees the kit's memory.
void Finalize();
bool IsInitialized();

// Over-limit creation returns null and reports through the error callback.
BinderHandle CreateBinder();
void DestroyBinder(BinderHandle binder);

BindId BindPack(BinderHandle binder, const char* path);
BindId BindFile(BinderHandle binder, const char* path);
int32_t GetBindStatus(BindId id);  // kBindInvalid for unknown or recycled ids
// Starts unbinding; the status becomes kBindRemoved once the file is closed.
bool Unbind(BindId id);
// Releases a bind at once whatever its state (used after kBindInvalid/kBindError).
void ForceUnbind(BindId id);

// Bound packs first, newest first, entry names ASCII case-insensitive; then bound
// loose files by exact path.
bool Find(BinderHandle binder, const char* name, int64_t* size);
bool FindById(BinderHandle binder, uint32_t id, int64_t* size);
// Size of a loose file, -1 when it is missing.
int64_t GetFileSize(const char* path);

LoaderHandle CreateLoader();
void DestroyLoader(LoaderHandle loader);
void SetReadUnit(LoaderHandle loader, uint64_t bytes);
// Starts reading `size` bytes at `offset` of a file found as Find does, or of the
// loose file at that path. False (and kLoaderError) when the request is refused:
// unknown file, range outside the file, size above `capacity`, loader busy.
bool Load(LoaderHandle loader, BinderHandle binder, const char* name, int64_t offset,
          int64_t size, void* buffer, int64_t capacity);
bool LoadById(LoaderHandle loader, BinderHandle binder, uint32_t id, int64_t offset,
              int64_t size, void* buffer, int64_t capacity);
int32_t GetLoaderStatus(LoaderHandle loader);
void Stop(LoaderHandle loader);

// Thread model 3 (and manual pump): runs every queued step on the calling thread.
void ExecuteMain();

}  // namespace host::kit::fs
