// Save files through the save worker's read: each selected block is read from its offset,
// unscrambled and checked; a read either fails as damaged with the blocks cleared or
// fills each block with at most its capacity and zeroes after what was used.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/save_file_worker.h"
#include "platform/save_folder.h"
#include "runtime/io/file_system.h"
#include "support/fuzz_check.h"

namespace {

namespace sys = qor::system;

constexpr int kMaxBlocks = 4;

struct Saves {
  std::filesystem::path folder;
  sys::SaveFileWorker* worker = nullptr;

  Saves() {
    std::string pattern = (std::filesystem::temp_directory_path() / "save_block_fuzz.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    FUZZ_CHECK(qor::io::InitializeFileSystem(folder.c_str(), false, nullptr));
    worker = sys::CreateSaveDataWorker(true, sys::kSaveScrambleKey);
    FUZZ_CHECK(worker != nullptr && sys::BuildSaveFolderPath(worker, (folder / "saves").c_str()));
    std::atexit([] {
      sys::DestroySaveDataWorker();
      qor::io::FinalizeFileSystem();
      std::filesystem::remove_all(Get().folder);
    });
  }
  static Saves& Get() {
    static Saves* saves = new Saves;
    return *saves;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Controls: block count and selection bits, one capacity byte per block (x 4).
  fuzz::Controls c(data, size);
  const uint8_t shape = c.Byte();
  const int count = 1 + shape % kMaxBlocks;
  uint32_t capacities[kMaxBlocks];
  for (uint32_t& capacity : capacities) capacity = 4u * c.Byte();
  Saves& saves = Saves::Get();
  {
    std::ofstream out(std::filesystem::path(saves.worker->GetFolder()) / "save.bin", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(c.rest()), static_cast<std::streamsize>(c.rest_size()));
    FUZZ_CHECK(static_cast<bool>(out));
  }

  std::unique_ptr<uint8_t[]> buffers[kMaxBlocks];
  sys::SaveBlock blocks[kMaxBlocks];
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    buffers[i].reset(new uint8_t[capacities[i] == 0 ? 1 : capacities[i]]);  // exactly the capacity
    std::memset(buffers[i].get(), 0xA5, capacities[i]);
    blocks[i] = {static_cast<uint8_t>((shape >> (2 + i)) & 1), buffers[i].get(), 0, capacities[i]};
    total += capacities[i] + 8;
  }
  sys::SaveFileRequest request{"save.bin", blocks, count, static_cast<uint32_t>(total)};
  sys::BeginSaveOperation(saves.worker, sys::SaveFileWorker::kRead, &request);
  while (saves.worker->GetStatus() == sys::SaveFileWorker::kBusy) std::this_thread::yield();
  const uint32_t status = saves.worker->GetStatus();
  FUZZ_CHECK(status == sys::SaveFileWorker::kDone || status == sys::SaveFileWorker::kFailed);
  for (int i = 0; i < count; ++i) {
    const sys::SaveBlock& b = blocks[i];
    if (!b.selected) {
      // Blocks not asked for are left alone.
      for (uint32_t k = 0; k < b.capacity; ++k) FUZZ_CHECK(buffers[i][k] == 0xA5);
      continue;
    }
    FUZZ_CHECK(b.used_size <= b.capacity);
    for (uint32_t k = b.used_size; k < b.capacity; ++k) FUZZ_CHECK(buffers[i][k] == 0);
  }
  return 0;
}
