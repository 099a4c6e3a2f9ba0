#include "runtime/io/file_loader.h"

#include "host/kit/fs/file_system.h"

namespace qor::io {

void FileLoader::Update() {
  // In the alternative thread model the kit's binds and reads run only here; with the
  // kit's own I/O thread this returns at once.
  if (host::kit::fs::IsInitialized()) host::kit::fs::ExecuteMain();
}

FileLoader& GetFileLoader() {
  static FileLoader loader;
  return loader;
}

}  // namespace qor::io
