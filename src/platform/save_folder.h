#pragma once
// Builds the save folder from the scheme's template.
#include <cstdint>

namespace qor::system {

class SaveFileWorker;

// Where the save folder takes the platform user's account id from; the platform
// client registers one. Without one the id is written as 0.
class SaveAccountSource {
 public:
  virtual ~SaveAccountSource() = default;
  // The low 32 bits of the user's platform id; false when no user interface exists.
  virtual bool GetAccountId(uint32_t* id) = 0;
};
void SetSaveAccountSource(SaveAccountSource* source);

// Expands environment variables (%USERPROFILE% falls back to $HOME), appends '/'
// when missing, replaces every "{Steam3AccountID}" with the account id in decimal,
// and creates the missing folders. False, with the folder left unset, when the
// result does not fit in the worker's 256 characters or the folders cannot be made.
bool BuildSaveFolderPath(SaveFileWorker* worker, const char* folder_template);

}  // namespace qor::system
