#pragma once
// The engine's file loader: advances the kit's pending file work (binds and reads) on
// the calling thread, for code that waits on the file system while holding it up.
namespace qor::io {

class FileLoader {
 public:
  void Update();
};

// The engine's one loader.
FileLoader& GetFileLoader();

}  // namespace qor::io
