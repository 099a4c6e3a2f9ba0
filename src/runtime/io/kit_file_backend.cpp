#include "runtime/io/kit_file_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/kit/fs/file_system.h"
#include "runtime/io/file_system.h"
#include "runtime/io/file_system_pools.h"

namespace qor::io {

namespace kit = host::kit::fs;

namespace {

const char* SkipAssetsPrefix(const char* path) {
  constexpr char kPrefix[] = "assets:/";
  return std::strncmp(path, kPrefix, sizeof(kPrefix) - 1) == 0 ? path + sizeof(kPrefix) - 1 : path;
}

}  // namespace

bool KitFileBackend::OpenPath(const char* path, uint32_t mode, bool engine_path) {
  Close();
  mode_ = mode;
  file_id_ = -1;
  position_ = 0;
  opened_ = true;
  if (path == nullptr || (mode != 0 && mode != 1) || !IsFileSystemInitialized()) {
    Fail();
    return false;
  }
  const char* name = SkipAssetsPrefix(path);
  // Packs are searched by the data path as it lies under the root, never by a name the
  // root refuses or an absolute one: the kit reads a name it no longer finds in a pack
  // (the pack was unbound meanwhile) as a plain path.
  char relative[kMaxPath];
  if (!engine_path) {
    if (!ResolveAssetPath(relative, sizeof(relative), path, "")) {
      Fail();
      return false;
    }
    name = relative;
  }
  int64_t size = 0;
  if (std::strlen(name) < sizeof(path_) && kit::Find(GetFileSystemBinder(), name, &size)) {
    std::snprintf(path_, sizeof(path_), "%s", name);
    size_ = size;
    state_ = kOpen;
  } else {
    const bool resolved = engine_path ? ResolveEnginePath(path_, sizeof(path_), path)
                                      : ResolveAssetPath(path_, sizeof(path_), path);
    if (!resolved) {
      Fail();
      return false;
    }
    if (mode == 1) {
      state_ = kBinding;
      size_ = 0;
      Poll();
      return state_ != kFailed;
    }
    pools::WaitForFreeHandle();
    size_ = kit::GetFileSize(path_);
    state_ = kOpen;
  }
  if (size_ <= 0) {
    Fail();
    return false;
  }
  return true;
}

bool KitFileBackend::OpenId(uint32_t id, uint32_t mode) {
  Close();
  mode_ = mode;
  position_ = 0;
  opened_ = true;
  file_id_ = static_cast<int32_t>(id);
  int64_t size = 0;
  if ((mode != 0 && mode != 1) || !IsFileSystemInitialized() ||
      !kit::FindById(GetFileSystemBinder(), id, &size) || size <= 0) {
    Fail();
    return false;
  }
  size_ = size;
  state_ = kOpen;
  return true;
}

void KitFileBackend::Fail() {
  ReleaseLoaderRecord();
  if (bind_ != nullptr) {
    pools::AbandonBind(bind_);
    bind_ = nullptr;
  }
  size_ = -1;
  state_ = kFailed;
}

void KitFileBackend::ReleaseLoaderRecord() {
  if (loader_ == nullptr) return;
  pools::ReleaseLoader(loader_);
  loader_ = nullptr;
}

bool KitFileBackend::StartLoad() {
  state_ = kReading;
  ++read_attempts_;
  const kit::LoaderHandle loader = pools::LoaderOf(loader_);
  const auto offset = static_cast<int64_t>(read_offset_);
  const auto size = static_cast<int64_t>(read_size_);
  const bool started =
      file_id_ < 0
          ? kit::Load(loader, GetFileSystemBinder(), path_, offset, size, read_buffer_, size)
          : kit::LoadById(loader, GetFileSystemBinder(), static_cast<uint32_t>(file_id_), offset,
                          size, read_buffer_, size);
  if (!started) state_ = kReadError;
  return started;
}

void KitFileBackend::Poll() {
  if (state_ == kBinding) {
    if (bind_ == nullptr) {
      switch (pools::TryBindLooseFile(path_, &bind_)) {
        case pools::BindStart::kStarted:
        case pools::BindStart::kNotNow:
          break;
        case pools::BindStart::kFailed:
          Fail();
          break;
      }
      return;
    }
    const int32_t status = kit::GetBindStatus(pools::BindIdOf(bind_));
    if (status == kit::kBindComplete) {
      int64_t size = 0;
      size_ = kit::Find(GetFileSystemBinder(), path_, &size) ? size : kit::GetFileSize(path_);
      state_ = kOpen;
      if (size_ < 1) {
        pools::ReleaseBind(bind_);
        bind_ = nullptr;
        Fail();
      }
    } else if (status == kit::kBindInvalid || status == kit::kBindError) {
      Fail();  // a bind that can never complete must not keep the stream binding
    }
    return;
  }
  if (state_ == kReading) {
    const int32_t status = kit::GetLoaderStatus(pools::LoaderOf(loader_));
    if (status == kit::kLoaderError) {
      state_ = kReadError;
    } else if (status == kit::kLoaderStopped && !stopping_) {
      // Stopped by the kit (its pack was unbound, the kit shut down): the buffer
      // holds at most part of the range, and the file may be gone.
      Fail();
    } else if (status == kit::kLoaderStopped || status == kit::kLoaderComplete) {
      state_ = kReadFinished;
      ReleaseLoaderRecord();
    }
    return;
  }
  if (state_ == kReadError && mode_ == 1 && loader_ != nullptr) {
    // An asynchronous read is started again here, a bounded number of times.
    if (read_attempts_ >= kMaxReadAttempts) {
      Fail();
    } else {
      StartLoad();
    }
  }
}

void KitFileBackend::WaitForOpen() {
  while (state_ == kBinding) {
    Poll();
    if (state_ == kBinding) pools::PollPause();
  }
}

uint64_t KitFileBackend::PrepareRead(void* buffer, uint64_t size) {
  if ((state_ != kOpen && state_ != kReadFinished) || buffer == nullptr) return 0;
  const uint64_t total = static_cast<uint64_t>(size_);
  const uint64_t at = static_cast<uint64_t>(position_);
  const uint64_t advance = std::min(size, total - std::min(at, total));
  if (advance == 0) return 0;
  loader_ = pools::AcquireLoader();
  if (loader_ == nullptr) {
    Fail();
    return 0;
  }
  read_buffer_ = buffer;
  read_offset_ = at;
  read_size_ = advance;
  read_attempts_ = 0;
  return advance;
}

uint64_t KitFileBackend::Read(void* buffer, uint64_t size) {
  WaitForOpen();
  const uint64_t advance = PrepareRead(buffer, size);
  if (advance == 0) return 0;
  do {
    if (StartLoad()) {
      while (state_ == kReading) {
        Poll();
        if (state_ == kReading) pools::PollPause();
      }
    }
  } while (state_ == kReadError && read_attempts_ < kMaxReadAttempts);
  if (state_ != kReadFinished) {
    Fail();
    return 0;
  }
  position_ = static_cast<int64_t>(read_offset_ + advance);
  return advance;
}

uint64_t KitFileBackend::ReadAsync(void* buffer, uint64_t size) {
  if (mode_ != 1) return Read(buffer, size);
  const uint64_t advance = PrepareRead(buffer, size);
  if (advance == 0) return 0;
  StartLoad();
  position_ = static_cast<int64_t>(read_offset_ + advance);
  return advance;
}

void KitFileBackend::Seek(uint64_t position) {
  if (size_ < 0) return;
  position_ = static_cast<int64_t>(std::min(position, static_cast<uint64_t>(size_)));
}

void KitFileBackend::Close() {
  if (!opened_ || state_ == kClosed || state_ == kFailed) return;
  if (state_ == kReading || state_ == kReadError) {
    if (state_ == kReading) kit::Stop(pools::LoaderOf(loader_));
    // A stopped load reports loading until the kit has abandoned it.
    stopping_ = true;
    while (state_ == kReading) {
      Poll();
      if (state_ == kReading) pools::PollPause();
    }
    stopping_ = false;
    ReleaseLoaderRecord();
  }
  if (state_ == kBinding && bind_ == nullptr) {
    state_ = kClosed;  // never started binding
    return;
  }
  if (state_ == kBinding) {
    WaitForOpen();
    if (state_ == kFailed) {
      state_ = kClosed;
      return;
    }
  }
  if (bind_ != nullptr) {
    pools::ReleaseBind(bind_);
    bind_ = nullptr;
  }
  state_ = kClosed;
}

}  // namespace qor::io
