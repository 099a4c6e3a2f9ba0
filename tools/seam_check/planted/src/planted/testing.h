#pragma once
// Test-only helpers kept in the game's folder: not the game.
#include "planted/link.h"

namespace planted::testing {

class TestingLink : public planted::Link {
 public:
  void Pure() override {}
  void TestingFileOnly() override {}
};

}  // namespace planted::testing
