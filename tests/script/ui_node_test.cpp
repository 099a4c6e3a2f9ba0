// The "ui_node" interface: every declaration registers, and the tree's re-parent rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/util/tree_node.h"
#include "script/script_interfaces.h"
#include "script/script_manager.h"
#include "script/ui/ui_node_methods.h"
#include "script/ui/ui_script_api.h"

namespace {

TEST(UiNodeApiTest, EveryMethodRegistersOnTheProgramsInterface) {
  app::system::ScriptManager manager(nullptr);
  AngelScript::asIScriptEngine* engine = manager.engine();
  ASSERT_NE(engine, nullptr);
  ASSERT_GE(app::system::RegisterScriptInterfaces(engine), 0);
  AngelScript::asITypeInfo* type = engine->GetTypeInfoByName("ui_node");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetFactoryCount(), 1u);
  EXPECT_STREQ(type->GetFactoryByIndex(0)->GetDeclaration(false), "ui_node@ ui_node(uint, const string&in, ui_node@)");
  for (const app::system::UiNodeMethod& method : app::system::UiNodeMethods()) {
    EXPECT_NE(type->GetMethodByDecl(method.declaration), nullptr) << method.declaration;
  }
  EXPECT_EQ(type->GetMethodCount(), app::system::UiNodeMethods().size());
  // A second registration on the same engine is refused, not doubled.
  EXPECT_LT(app::system::RegisterUiScriptApi(engine), 0);
}

struct Node : qor::util::TTreeNode<Node> {
  explicit Node(char n) : name(n) {}
  char name;
};

std::string Children(const Node& parent) {
  std::string out;
  for (const Node* c = parent.first_child(); c != nullptr; c = c->next_sibling()) out += c->name;
  return out;
}

TEST(TreeNodeSetParentTest, SameParentKeepsTheOrderElseAppends) {
  Node root('r'), other('o'), a('a'), b('b'), c('c');
  a.SetParent(&root);
  b.SetParent(&root);
  c.SetParent(&root);
  a.SetParent(&root);  // already there
  EXPECT_EQ(Children(root), "abc");
  b.SetParent(&other);
  EXPECT_EQ(Children(root), "ac");
  EXPECT_EQ(Children(other), "b");
  EXPECT_EQ(b.parent(), &other);
  b.SetParent(&root);  // after the last child
  EXPECT_EQ(Children(root), "acb");
  a.SetParent(nullptr);
  EXPECT_EQ(Children(root), "cb");
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(a.next_sibling(), nullptr);
  a.SetParent(nullptr);  // no parent, none given: nothing
  EXPECT_EQ(a.parent(), nullptr);
}

}  // namespace
