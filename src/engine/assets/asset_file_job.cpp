#include "engine/assets/asset_file_job.h"

#include "engine/assets/asset_base.h"
#include "host/os/clock.h"
#include "runtime/io/file_system.h"
#include "runtime/io/load_file.h"
#include "runtime/memory/allocator.h"

namespace zk {

namespace fs = host::kit::fs;

namespace {

bool IsBroken(int32_t status) { return status == fs::kBindInvalid || status == fs::kBindError; }

// Passes a finishing job polls in place for the kit to confirm its stop and unbind;
// the kit's I/O thread normally answers within one or two.
constexpr uint32_t kFinishPolls = 20;

}  // namespace

AssetFileJob::AssetFileJob() : loader_(fs::CreateLoader()) {
  if (loader_ != nullptr) fs::SetReadUnit(loader_, kReadUnit);
}

AssetFileJob::~AssetFileJob() {
  Finish();
  if (loader_ != nullptr) fs::DestroyLoader(loader_);
}

void AssetFileJob::Assign(AssetBase* asset) {
  asset_ = asset;
  result_ = kNone;
}

bool AssetFileJob::Open() {
  if (!(flags_ & kBound)) {
    if (asset_->in_packed_archive) {
      flags_ |= kOpened;
      return true;
    }
    // A loose file that does not exist is "not found", not a broken binding.
    if (fs::GetFileSize(asset_->name) < 0) {
      result_ = kNotFound;
      return false;
    }
    bind_id_ = fs::BindFile(qor::io::GetFileSystemBinder(), asset_->name);
    if (bind_id_ == 0) {
      result_ = kBindFailed;
      return false;
    }
    flags_ |= kBound;
  }
  const int32_t status = fs::GetBindStatus(bind_id_);
  if (IsBroken(status)) {
    result_ = kBindBroken;
    return false;
  }
  if (status != fs::kBindComplete) return false;
  int64_t size = 0;
  if (fs::Find(qor::io::GetFileSystemBinder(), asset_->name, &size) && size > 0) {
    asset_->size.store(static_cast<uint64_t>(size));
    flags_ |= kOpened;
    return true;
  }
  asset_->size.store(0);
  result_ = kNotFound;
  return false;
}

bool AssetFileJob::Read() {
  if (!(flags_ & kReading)) {
    const uint64_t size = asset_->size.load();
    if (size == 0 || loader_ == nullptr) {
      result_ = kNoMemory;
      return false;
    }
    void* bytes = asset_->allocator()->Allocate(size, qor::io::GetDataAlignment());
    if (bytes == nullptr) {
      result_ = kNoMemory;
      return false;
    }
    asset_->data.store(bytes);
    const auto length = static_cast<int64_t>(size);
    flags_ |= kReading;
    if (!fs::Load(loader_, qor::io::GetFileSystemBinder(), asset_->name, 0, length, bytes, length)) {
      result_ = kReadFailed;
      return false;
    }
  }
  const int32_t status = fs::GetLoaderStatus(loader_);
  // Only Cancel stops this loader: stopped here means the kit abandoned the load (its
  // pack was unbound), so the bytes are incomplete and no end will come.
  if (status == fs::kLoaderError || status == fs::kLoaderStopped) {
    result_ = kReadFailed;
    return false;
  }
  if (status != fs::kLoaderComplete) return false;
  flags_ = static_cast<uint8_t>((flags_ & ~kReading) | kReadFinished);
  return true;
}

AssetFileJob::Close AssetFileJob::CloseFile() {
  if (flags_ & kBound) {
    fs::Unbind(bind_id_);
    flags_ &= static_cast<uint8_t>(~kBound);
  }
  if (bind_id_ == 0) return Close::kDone;
  const int32_t status = fs::GetBindStatus(bind_id_);
  if (IsBroken(status)) {
    result_ = kUnbindBroken;
    return Close::kBroken;
  }
  if (status == fs::kBindRemoved) {
    bind_id_ = 0;
    return Close::kDone;
  }
  return Close::kNotYet;
}

bool AssetFileJob::Cancel() {
  if (!(flags_ & kReadFinished)) {
    if (flags_ & kReading) {
      fs::Stop(loader_);
      flags_ = static_cast<uint8_t>((flags_ & ~kReading) | kStopping);
    }
    // After a stop the loader reports "loading" until the read is really abandoned.
    if ((flags_ & kStopping) && fs::GetLoaderStatus(loader_) == fs::kLoaderLoading) return false;
    flags_ = static_cast<uint8_t>((flags_ & ~kStopping) | kReadFinished);
  }
  if (!(flags_ & kClosed)) {
    const Close close = CloseFile();
    if (close == Close::kNotYet) return false;
    if (close == Close::kBroken) {
      fs::ForceUnbind(bind_id_);
      bind_id_ = 0;
    }
    flags_ |= kClosed;
  }
  if (result_ != kNone && asset_ != nullptr) asset_->FreeData();
  return true;
}

AssetFileJob::Progress AssetFileJob::Step() {
  if (asset_ == nullptr || asset_->name[0] == '\0') {
    result_ = kNoAsset;
    if (asset_ != nullptr) asset_->failure.store(kAssetFailed);
    return Progress::kFailure;
  }
  if (result_ == kNone) {
    if (!(flags_ & kOpened) && !Open() && result_ == kNone) return Progress::kNotYet;
    if (result_ == kNone && !(flags_ & kReadFinished) && !Read() && result_ == kNone) return Progress::kNotYet;
    if (result_ == kNone && !(flags_ & kClosed)) {
      const Close close = CloseFile();
      if (close == Close::kNotYet) return Progress::kNotYet;
      if (close == Close::kDone) flags_ |= kClosed;
    }
    if (result_ == kNone) return Progress::kSuccess;
  }
  if (!Cancel()) return Progress::kNotYet;
  asset_->failure.store(result_ == kNotFound ? kAssetNotFound : kAssetFailed);
  return Progress::kFailure;
}

void AssetFileJob::EndKitWork() {
  if (flags_ & kStopping) {
    // Destroying the loader ends its load once a chunk in flight has landed, so nothing
    // writes into the bytes after they are freed; a fresh loader serves the next asset.
    fs::DestroyLoader(loader_);
    loader_ = fs::CreateLoader();
    if (loader_ != nullptr) fs::SetReadUnit(loader_, kReadUnit);
    flags_ = static_cast<uint8_t>((flags_ & ~kStopping) | kReadFinished);
  }
  if (bind_id_ != 0) {
    fs::ForceUnbind(bind_id_);
    bind_id_ = 0;
    flags_ &= static_cast<uint8_t>(~kBound);
  }
}

void AssetFileJob::Finish() {
  if (asset_ == nullptr && flags_ == 0 && bind_id_ == 0) return;
  for (uint32_t polls = 0; !Cancel(); ++polls) {
    if (polls < kFinishPolls) {
      host::os::Sleep(1);
      continue;
    }
    // Nothing has confirmed (the kit may be pumped only by the thread waiting here):
    // the job ends its own read and binding at once, then the cancel completes.
    EndKitWork();
  }
  if (result_ != kNone && asset_ != nullptr) asset_->FreeData();
  flags_ = 0;
  asset_ = nullptr;
  result_ = kNone;
}

}  // namespace zk
