#pragma once
// The engine's layer over the kit's file system: set-up and tear-down, packed
// archive binds, the busy counter of kit handles, and file-exists tests.
#include <cstdint>

#include "host/kit/fs/file_system.h"

namespace qor::memory {
class AllocatorBase;
}

namespace qor::io {

void SetLoaderCount(uint32_t count);  // at least 1; default 16
uint32_t GetLoaderCount();
void SetExtraBindCount(uint32_t count);  // default 8

// Sets up the kit with L loaders and L + E binds and sets the asset root when one is
// given. The alternative thread model runs the kit's work on the polling threads.
bool InitializeFileSystem(const char* root, bool alternative_thread_model,
                          memory::AllocatorBase* allocator);
void FinalizeFileSystem();
bool IsFileSystemInitialized();
host::kit::fs::BinderHandle GetFileSystemBinder();

// Binds a packed archive (a data path) and counts one busy handle; 0 on failure.
uint32_t BindArchive(const char* path);
bool IsBindComplete(uint32_t bind_id);
bool IsBindRemoved(uint32_t bind_id);
void Unbind(uint32_t bind_id);
void UnbindAndWait(uint32_t bind_id);

// Handles held outside the pools (the sound layer while it loads cue sheets).
void ReserveHandle();
void ReleaseHandle();
bool IsHandleLimitReached();

// True when the binder finds the path or the resolved loose file has a size above 0.
bool FileExists(const char* path);

}  // namespace qor::io
