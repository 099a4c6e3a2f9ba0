#include "engine/assets/asset_base.h"

#include "engine/assets/asset_file_job.h"
#include "runtime/memory/allocator.h"

namespace zk {

const TypeTag AssetBase::kTypeTag{"zk::AssetBase"};
const TypeTag AssetOfUnknown::kTypeTag{"zk::AssetOfUnknown"};

AssetBase::~AssetBase() {
  if (job != nullptr) {
    job->Finish();
    state.exchange(kAssetDone);
  }
  FreeData();
}

void AssetBase::FreeData() {
  void* bytes = data.exchange(nullptr);
  if (bytes != nullptr) allocator_->Free(bytes);
  size.store(0);
}

}  // namespace zk
