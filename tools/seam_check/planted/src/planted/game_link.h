#pragma once
// The game's side of the planted interfaces.
#include "planted/link.h"

namespace planted {

class GameLink : public Link {
 public:
  void Pure() override {}
  int Wrapped(int a,
              int b) const
      override {
    return a * b;
  }
};

class DeeperLink : public GameLink {
 public:
  void Deep() override {}
};

class Holder {
 public:
  class Inner;
};

class Holder::Inner final : public Link {
 public:
  void Pure() override {}
  void Nested() override {}
};

class alignas(16) AlignedLink : public Link {
 public:
  void Pure() override {}
  void Aligned() override {}
};

class OtherLink : public other::Link {
 public:
  void SameNameElsewhere() override {}
};

}  // namespace planted
