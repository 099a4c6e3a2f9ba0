#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "runtime/util/function.h"
#include "runtime/util/prio_list.h"
#include "runtime/util/shared_ptr.h"
#include "runtime/util/tree_node.h"
#include "util_test_allocator.h"

namespace qor::util {
namespace {

using testing::CountingAllocator;

std::vector<int> Order(const PrioList& list, const std::vector<LinkedListPrioNode*>& nodes) {
  std::vector<int> out;
  for (auto* n = list.head(); n != nullptr; n = n->next()) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i] == n) out.push_back(static_cast<int>(i));
    }
  }
  // The backward links must mirror the forward ones.
  std::vector<int> backwards;
  for (auto* n = list.tail(); n != nullptr; n = n->previous()) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i] == n) backwards.insert(backwards.begin(), static_cast<int>(i));
    }
  }
  EXPECT_EQ(out, backwards);
  return out;
}

TEST(PrioList, AscendingWithEqualPrioritiesInInsertionOrder) {
  struct Case {
    std::vector<uint32_t> priorities;
    std::vector<int> order;  // indices of the inserted nodes, head first
  };
  const Case cases[] = {
      {{3, 1, 3, 2}, {1, 3, 0, 2}},
      {{5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}},  // each new node becomes the head
      {{1, 1, 1}, {0, 1, 2}},
      {{2, 9, 5, 9, 0}, {4, 0, 2, 1, 3}},
  };
  for (const auto& c : cases) {
    std::deque<LinkedListPrioNode> storage;  // stable addresses
    std::vector<LinkedListPrioNode*> nodes;
    for (uint32_t p : c.priorities) nodes.push_back(&storage.emplace_back(p));
    PrioList list;
    for (auto* n : nodes) list.Insert(n);
    EXPECT_EQ(Order(list, nodes), c.order);
  }
}

TEST(PrioList, RemoveAndPop) {
  LinkedListPrioNode a(1), b(2), c(3);
  const std::vector<LinkedListPrioNode*> nodes{&a, &b, &c};
  PrioList list;
  for (auto* n : nodes) list.Insert(n);
  list.Remove(&b);
  EXPECT_EQ(Order(list, nodes), (std::vector<int>{0, 2}));
  list.Remove(&c);
  EXPECT_EQ(list.tail(), &a);
  EXPECT_EQ(list.PopFront(), &a);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.tail(), nullptr);
  EXPECT_EQ(list.PopFront(), nullptr);
}

struct Named : TTreeNode<Named> {
  explicit Named(char n) : name(n) {}
  char name;
};

std::string Children(const Named& n) {
  std::string s;
  for (const Named* c = n.first_child(); c != nullptr; c = c->next_sibling()) {
    EXPECT_EQ(c->parent(), &n);
    s += c->name;
  }
  return s;
}

TEST(TreeNode, LinkUnlinkAndMove) {
  Named root('r'), other('o'), a('a'), b('b'), c('c');
  root.AddChildBack(&a);
  root.AddChildBack(&b);
  root.AddChildFront(&c);
  EXPECT_EQ(Children(root), "cab");
  a.Unlink();  // middle of the list
  EXPECT_EQ(Children(root), "cb");
  EXPECT_EQ(a.parent(), nullptr);
  other.AddChildBack(&b);  // moving takes it out of the old list
  EXPECT_EQ(Children(root), "c");
  EXPECT_EQ(Children(other), "b");
  c.Unlink();  // the first child
  EXPECT_EQ(root.first_child(), nullptr);
  c.Unlink();  // not linked: nothing happens
  // SetParent appends (moving out of a previous parent); null unlinks.
  c.SetParent(&other);
  a.SetParent(&other);
  EXPECT_EQ(Children(other), "bca");
  b.SetParent(&root);
  EXPECT_EQ(Children(other), "ca");
  EXPECT_EQ(Children(root), "b");
  c.SetParent(nullptr);
  EXPECT_EQ(Children(other), "a");
  EXPECT_EQ(c.parent(), nullptr);
}

TEST(TreeNode, DestructionLeavesNoDanglingLinks) {
  Named root('r'), keep('k');
  root.AddChildBack(&keep);
  {
    Named middle('m');
    root.AddChildFront(&middle);
    Named grandchild('g');
    middle.AddChildBack(&grandchild);
    // grandchild dies first (reverse order), then middle.
  }
  EXPECT_EQ(Children(root), "k");
  Named child('c');
  {
    Named parent('p');
    parent.AddChildBack(&child);
  }
  EXPECT_EQ(child.parent(), nullptr);
}

struct Tracked {
  explicit Tracked(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Tracked() { destroyed->fetch_add(1); }
  std::atomic<int>* destroyed;
};

using TrackedPtr = shared_ptr<Tracked, default_deleter<Tracked>, async::ThreadSafeCounter, CountingAllocator>;

TEST(SharedPtr, LastResetDestroysOnce) {
  CountingAllocator heap;
  std::atomic<int> destroyed{0};
  TrackedPtr source = MakeShared<Tracked>(&heap, &destroyed);
  ASSERT_TRUE(source);
  TrackedPtr d1, d2;
  d1.Assign(source);
  d2.Assign(source);
  EXPECT_EQ(source.use_count(), 3u);
  source.Reset();
  d1.Reset();
  EXPECT_EQ(destroyed.load(), 0);
  d2.Reset();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(heap.live(), 0);
  d2.Reset();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(SharedPtr, AssignAddsBeforeReleasing) {
  CountingAllocator heap;
  std::atomic<int> destroyed{0};
  TrackedPtr p = MakeShared<Tracked>(&heap, &destroyed);
  Tracked* object = p.get();

  // Self-assignment: the only reference must survive.
  p.Assign(p);
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(p.get(), object);
  EXPECT_EQ(p.use_count(), 1u);
  p = p;  // the operator goes the same way
  EXPECT_EQ(p.use_count(), 1u);

  // Set from another pointer to the object the destination already holds.
  TrackedPtr q;
  q.Set(p);
  p.Set(q);
  EXPECT_EQ(p.use_count(), 2u);
  EXPECT_EQ(destroyed.load(), 0);

  // Assigning an empty pointer releases what the destination held.
  TrackedPtr empty;
  q.Assign(empty);
  EXPECT_FALSE(q);
  EXPECT_EQ(p.use_count(), 1u);
  p.Assign(empty);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(heap.live(), 0);
}

struct Chain;
using ChainPtr = shared_ptr<Chain, default_deleter<Chain>, async::ThreadSafeCounter, CountingAllocator>;
struct Chain {
  explicit Chain(std::atomic<int>* destroyed) : tracked(destroyed) {}
  Tracked tracked;
  ChainPtr next;
};

TEST(SharedPtr, AssignFromPointerOwnedByTheDestinationsObject) {
  // head -> A, A.next -> B, and A.next is B's only reference. Assigning A.next to head
  // releases A, which releases A.next: B must already carry head's reference by then.
  CountingAllocator heap;
  std::atomic<int> destroyed{0};
  ChainPtr head = MakeShared<Chain>(&heap, &destroyed);
  head->next = MakeShared<Chain>(&heap, &destroyed);
  Chain* b = head->next.get();
  head.Assign(head->next);
  EXPECT_EQ(destroyed.load(), 1);  // only A
  EXPECT_EQ(head.get(), b);
  EXPECT_EQ(head.use_count(), 1u);
  head.Reset();
  EXPECT_EQ(destroyed.load(), 2);
  EXPECT_EQ(heap.live(), 0);
}

TEST(SharedPtr, FailedCountAllocationDestroysObjectAndStaysEmpty) {
  CountingAllocator heap;
  heap.FailAfter(0);
  std::atomic<int> destroyed{0};
  TrackedPtr p = MakeShared<Tracked>(&heap, &destroyed);
  EXPECT_FALSE(p);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(SharedPtr, CopiesDroppedOnManyThreadsDestroyOnce) {
  std::atomic<int> destroyed{0};
  for (int round = 0; round < 20; ++round) {
    auto p = MakeShared<Tracked>(memory::GlobalAllocator(), &destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([copy = p]() mutable {
        for (int n = 0; n < 200; ++n) {
          auto again = copy;
          again.Reset();
        }
        copy.Reset();
      });
    }
    p.Reset();
    for (auto& th : threads) th.join();
    EXPECT_EQ(destroyed.load(), round + 1);
  }
}

TEST(Function, CallsCopiesIntoItsAllocatorAndFreesEverything) {
  CountingAllocator heap;
  {
    int calls = 0;
    Function<int(int), CountingAllocator> f([&calls](int x) { return x * 2 + ++calls; }, &heap);
    ASSERT_TRUE(f);
    EXPECT_EQ(f(10), 21);
    Function<int(int), CountingAllocator> g = f;  // clone: a second functor object
    EXPECT_EQ(heap.live(), 2);
    EXPECT_EQ(g(1), 4);
    Function<int(int), CountingAllocator> h = std::move(f);
    EXPECT_FALSE(f);  // NOLINT: moved-from is empty by contract
    EXPECT_EQ(h(0), 3);
    EXPECT_EQ(heap.live(), 2);
    g = h;
    EXPECT_EQ(heap.live(), 2);
    g = g;
    EXPECT_EQ(g(0), 4);
  }
  EXPECT_EQ(heap.live(), 0);
}

TEST(Function, EmptyOrFailedFunctionIsNeverCalled) {
  Function<int()> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty(), 0);
  Function<void()> none;
  none();

  CountingAllocator heap;
  heap.FailAfter(0);
  bool called = false;
  Function<void(), CountingAllocator> f([&called] { called = true; }, &heap);
  EXPECT_FALSE(f);
  f();
  EXPECT_FALSE(called);

  // A copy whose clone cannot be allocated is empty as well.
  heap.FailAfter(1);
  Function<void(), CountingAllocator> source([&called] { called = true; }, &heap);
  ASSERT_TRUE(source);
  Function<void(), CountingAllocator> copy = source;
  EXPECT_FALSE(copy);
  copy();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace qor::util
