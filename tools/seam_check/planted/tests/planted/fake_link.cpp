// The tests' fake of the planted interface: it overrides every operation.
#include "planted/link.h"

namespace {

using namespace planted;

class FakeLink final : public Link {
 public:
  bool Unreached() override { return true; }
  void Accepted() override {}
  void NextToAccepted() override {}
  void TestPoint() override {}
  void Separated() override {}
  void BlockComment() override {}
  void OutOfLine() override {}
  void Pure() override {}
  int Wrapped(int, int) const override { return 0; }
  void Deep() override {}
  void Nested() override {}
  void Aligned() override {}
  void SameNameElsewhere() override {}
};

}  // namespace
