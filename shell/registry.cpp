#include "shell/registry.h"

#include <atomic>
#include <new>

#include "shell/heap.h"

namespace fluxgrain {

namespace {

// An entry holds an instance (fId) and its owner. fId goes from null to
// kReserved (the entry is being filled), then to the instance, and back to null on release.
struct Entry {
  std::atomic<const void*> fId{nullptr};
  std::atomic<const void*> fOwner{nullptr};
};

// Entries in chunks that are chained and never freed, so that a lookup can walk them while
// another thread adds one. A host keeps a handful of instances: the first chunk is static, and a
// lookup reads one chunk's entries, which only instantiate and release write.
constexpr int kChunkEntries = 64;
struct Chunk {
  Entry fEntries[kChunkEntries];
  std::atomic<Chunk*> fNext{nullptr};
};

Chunk gFirst;
const char kReservedByte = 0;
const void* const kReserved = &kReservedByte;

// The entry of a live instance; null for anything else, the marker of an entry being filled
// included.
Entry* find(const void* owner, const void* id) {
  if (id == nullptr || id == kReserved) return nullptr;
  for (Chunk* c = &gFirst; c != nullptr; c = c->fNext.load(std::memory_order_acquire)) {
    for (Entry& e : c->fEntries) {
      if (e.fId.load(std::memory_order_acquire) == id &&
          e.fOwner.load(std::memory_order_relaxed) == owner) {
        return &e;
      }
    }
  }
  return nullptr;
}

}  // namespace

bool registerInstance(const void* owner, const void* id) {
  for (Chunk* c = &gFirst;;) {
    for (Entry& e : c->fEntries) {
      const void* expected = nullptr;
      if (e.fId.load(std::memory_order_relaxed) == nullptr &&
          e.fId.compare_exchange_strong(expected, kReserved, std::memory_order_acquire)) {
        e.fOwner.store(owner, std::memory_order_relaxed);
        e.fId.store(id, std::memory_order_release);
        return true;
      }
    }
    Chunk* next = c->fNext.load(std::memory_order_acquire);
    if (next == nullptr) {
      void* block = allocZeroedBytes(sizeof(Chunk));
      if (block == nullptr) return false;
      Chunk* fresh = new (block) Chunk;
      // Another thread may have chained one first: then use that and give this one back.
      if (c->fNext.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) {
        next = fresh;
      } else {
        fresh->~Chunk();
        std::free(block);
      }
    }
    c = next;
  }
}

bool unregisterInstance(const void* owner, const void* id) {
  Entry* e = find(owner, id);
  return e != nullptr && e->fId.compare_exchange_strong(id, nullptr, std::memory_order_acq_rel);
}

bool isLiveInstance(const void* owner, const void* id) {
  return find(owner, id) != nullptr;
}

}  // namespace fluxgrain
