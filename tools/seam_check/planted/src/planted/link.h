#pragma once
// A planted seam interface for the seam check's own test. Each operation's comment says
// whether the check lists it.
namespace planted {

class Link {
 public:
  virtual ~Link() = default;
  // Listed: only the tests' fake overrides it and no reason is given.
  virtual bool Unreached() { return false; }
  // default is the game's answer: the game has nothing to do here.
  virtual void Accepted() {}
  virtual void NextToAccepted() {}  // listed: the reason above is its neighbour's
  // A comment block whose last line gives the reason is accepted.
  // only tests override: the tests put their own platform in here.
  virtual void TestPoint() {}
  // default is the game's answer: listed all the same, a blank line parts it from its operation.

  virtual void Separated() {}
  /* default is the game's answer: listed, a reason must be a line comment. */
  virtual void BlockComment() {}
  // Listed: a body given outside the class is a default body too.
  virtual void OutOfLine();
  // Not listed: pure, so there is no default.
  virtual void Pure() = 0;
  // Not listed: overridden by the game over several lines.
  virtual int Wrapped(int a, int b) const { return a + b; }
  // Not listed: overridden by the game two classes down.
  virtual void Deep() {}
  // Not listed: overridden by a game class defined with a qualified name.
  virtual void Nested() {}
  // Not listed: overridden by a game class declared with an alignment.
  virtual void Aligned() {}
  // Listed: its only override is in a test-only "testing" file of the game's folder.
  virtual void TestingFileOnly() {}
  // Not listed: nothing overrides it, so no fake stands in for the game.
  virtual void Unused() {}
  // Listed: the game overrides only the same name of an unrelated class.
  virtual void SameNameElsewhere() {}
};

}  // namespace planted

namespace other {

// Not planted::Link: the game's override of its operation is no override of the other's.
class Link {
 public:
  virtual ~Link() = default;
  virtual void SameNameElsewhere() {}
};

}  // namespace other
