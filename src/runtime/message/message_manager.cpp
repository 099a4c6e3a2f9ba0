#include "runtime/message/message_manager.h"

namespace qor::util {

MessageManager::MessageManager(uint32_t language, memory::AllocatorBase* allocator)
    : allocator_(allocator), language_(language) {}

MessageManager::~MessageManager() { Clear(); }

void MessageManager::Setup(uint32_t language, memory::AllocatorBase* allocator) {
  language_ = language;
  allocator_ = allocator;
}

bool MessageManager::AddTableEx(const void* data, uint64_t size, bool owned) {
  MessageTable table;
  if (!MessageTable::Parse(data, size, &table)) {
    if (owned && data != nullptr) qor::memory::FreeTo(allocator_, const_cast<void*>(data));
    return false;
  }
  Data* record = memory::New<Data>(memory::GlobalAllocator(), data, owned, table);
  if (record == nullptr) {
    if (owned) qor::memory::FreeTo(allocator_, const_cast<void*>(data));
    return false;
  }
  lock_.Enter();
  record->set_previous(last_);
  if (last_ != nullptr) {
    last_->set_next(record);
  } else {
    first_ = record;
  }
  last_ = record;
  lock_.Leave();
  return true;
}

void MessageManager::Unlink(Data* record) {
  if (record->previous() != nullptr) {
    record->previous()->set_next(record->next());
  } else {
    first_ = record->next();
  }
  if (record->next() != nullptr) {
    record->next()->set_previous(record->previous());
  } else {
    last_ = record->previous();
  }
}

void MessageManager::Destroy(Data* record) {
  if (record->owned) qor::memory::FreeTo(allocator_, const_cast<void*>(record->data));
  memory::Delete(memory::GlobalAllocator(), record);
}

void MessageManager::RemoveTable(const void* data) {
  Data* found = nullptr;
  lock_.Enter();
  for (Data* r = first_; r != nullptr; r = r->next()) {
    if (r->data == data) {
      found = r;
      Unlink(r);
      break;
    }
  }
  lock_.Leave();
  if (found != nullptr) Destroy(found);
}

void MessageManager::Clear() {
  lock_.Enter();
  Data* r = first_;
  first_ = nullptr;
  last_ = nullptr;
  lock_.Leave();
  while (r != nullptr) {
    Data* next = r->next();
    Destroy(r);
    r = next;
  }
}

const MessageManager::Data* MessageManager::Locate(uint32_t id, int64_t* rank, int64_t* message) const {
  for (const Data* r = first_; r != nullptr; r = r->next()) {
    *rank = r->table.LanguageRank(language_);
    if (*rank < 0) continue;
    *message = r->table.FindMessage(id);
    if (*message >= 0) return r;
  }
  return nullptr;
}

const char16_t* MessageManager::FindText(uint32_t id, uint32_t index) const {
  int64_t rank = 0;
  int64_t message = 0;
  const Data* r = Locate(id, &rank, &message);
  return r != nullptr ? r->table.Text(rank, message, index) : nullptr;
}

const char16_t* MessageManager::GetText(uint32_t id, uint32_t index) const {
  const char16_t* text = FindText(id, index);
  return text != nullptr ? text : u"Not Found";
}

uint32_t MessageManager::GetTextCount(uint32_t id) const {
  int64_t rank = 0;
  int64_t message = 0;
  const Data* r = Locate(id, &rank, &message);
  return r != nullptr ? r->table.TextCount(rank, message) : 0;
}

}  // namespace qor::util
