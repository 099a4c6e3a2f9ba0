#pragma once
// Message look-up over a list of ".qmsg" tables, searched in the order they were added,
// answering with UTF-16 texts in the manager's language.
#include <cstdint>

#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_table.h"
#include "runtime/util/linked_list_node.h"

namespace qor::util {

class MessageManager {
 public:
  // One table in the manager's list.
  struct Data : TLinkedListNode<Data> {
    Data(const void* d, bool o, const MessageTable& t) : data(d), owned(o), table(t) {}
    const void* data;
    bool owned;  // the data is freed to the manager's allocator when the record goes
    MessageTable table;
  };

  MessageManager(uint32_t language, memory::AllocatorBase* allocator);
  ~MessageManager();
  MessageManager(const MessageManager&) = delete;
  MessageManager& operator=(const MessageManager&) = delete;

  void Setup(uint32_t language, memory::AllocatorBase* allocator);

  // Appends a table of `size` bytes. A table that fails validation is not added, and
  // when owned its data is freed at once; the result tells which happened.
  bool AddTableEx(const void* data, uint64_t size, bool owned);
  bool AddTable(const void* data, uint64_t size) { return AddTableEx(data, size, false); }
  // Removes the first record with this data, freeing the data when owned; unknown data
  // is ignored.
  void RemoveTable(const void* data);
  void Clear();

  // Lookups take no lock: tables change only while no lookups run on other threads.
  const char16_t* FindText(uint32_t id, uint32_t index = 0) const;
  // FindText, or u"Not Found" when it gives null.
  const char16_t* GetText(uint32_t id, uint32_t index = 0) const;
  uint32_t GetTextCount(uint32_t id) const;

  uint32_t language() const { return language_; }

 private:
  void Unlink(Data* record);
  void Destroy(Data* record);
  // The first table that holds message `id` in the manager's language.
  const Data* Locate(uint32_t id, int64_t* rank, int64_t* message) const;

  memory::AllocatorBase* allocator_ = nullptr;
  uint32_t language_ = 0;
  Data* first_ = nullptr;
  Data* last_ = nullptr;
  qor::async::CriticalSection lock_{4000};
};

}  // namespace qor::util
