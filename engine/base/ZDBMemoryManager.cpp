#include "engine/base/ZDBMemoryManager.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <sys/sysinfo.h>

namespace {

constexpr uint32_t kHeadGuard = 0xACCACCAC;
constexpr uint32_t kTailGuard = 0xACCEACCE;
constexpr uint8_t kBlockKind = 1;
// Heap block: kPadding bytes, then the 9-byte prefix, then the data at offset 16.
constexpr size_t kPrefixSize = 9;
constexpr size_t kPadding = 7;
constexpr size_t kDataOffset = kPadding + kPrefixSize;
constexpr size_t kTailSize = 4;

uint8_t* HeapBlock(const void* data) {
    return static_cast<uint8_t*>(const_cast<void*>(data)) - kDataOffset;
}
uint8_t* Prefix(const void* data) {
    return HeapBlock(data) + kPadding;
}

int32_t StoredSize(const void* data) {
    return zdb::LoadLE<int32_t>(Prefix(data));
}

// A block is taken as ours when the head guard is in place and the size is one we could have
// written.
bool HeadIntact(const void* data) {
    return zdb::LoadLE<uint32_t>(Prefix(data) + 5) == kHeadGuard && StoredSize(data) > 0;
}

int32_t StoredSizeChecked(const void* data, int32_t invalidPointerCode) {
    if (!HeadIntact(data)) throw EZDBException("Invalid pointer", invalidPointerCode);
    return StoredSize(data);
}

bool TailIntact(const void* data) {
    return zdb::LoadLE<uint32_t>(static_cast<const uint8_t*>(data) + StoredSize(data)) ==
           kTailGuard;
}

// MemAvailable counts what can be had without swapping (free memory plus reclaimable caches);
// kernels without it fall back to the free and buffer pages of sysinfo.
int64_t MeasurePhysicalMemoryAvailable() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes) {
        if (key == "MemAvailable:") return kilobytes * 1024;
        std::getline(meminfo, unit);
    }
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    return (static_cast<int64_t>(info.freeram) + static_cast<int64_t>(info.bufferram)) *
           static_cast<int64_t>(info.mem_unit);
}

// Every page manager sizes its cache by it, and a query makes page managers for its result
// tables: the figure is measured at most once a second.
int64_t PhysicalMemoryAvailable() {
    using TClock = std::chrono::steady_clock;
    static std::mutex mutex;
    static TClock::time_point measuredAt;
    static int64_t measured = -1;
    std::lock_guard guard(mutex);
    const TClock::time_point now = TClock::now();
    if (measured < 0 || now - measuredAt > std::chrono::seconds(1)) {
        measured = MeasurePhysicalMemoryAvailable();
        measuredAt = now;
    }
    return measured;
}

} // namespace

TZDBMemoryManager& TZDBMemoryManager::Instance() {
    static TZDBMemoryManager* instance = new TZDBMemoryManager;
    return *instance;
}

void TZDBMemoryManager::Reserve(int32_t size) {
    std::lock_guard guard(mutex_);
    if (memoryLimit_ != 0 && allocatedSize_ + size > memoryLimit_)
        throw EZDBException(30004, "Memory limit exceeded (Limit = %d bytes)", {memoryLimit_});
    allocatedSize_ += size;
}

void TZDBMemoryManager::Unreserve(int32_t size) {
    std::lock_guard guard(mutex_);
    allocatedSize_ -= size;
}

void* TZDBMemoryManager::Allocate(int32_t size) {
    if (size == 0) throw EZDBException("Cannot allocate 0 bytes", 30286);
    if (size < 0)
        throw EZDBException(30015, "GetMem error: %s",
                            {"Invalid block size " + std::to_string(size)});
    // The limit is checked and the size counted in one step, so that concurrent allocations
    // cannot together pass the limit.
    Reserve(size);
    auto* block =
        static_cast<uint8_t*>(std::malloc(kDataOffset + static_cast<size_t>(size) + kTailSize));
    if (block == nullptr) {
        Unreserve(size);
        ZDBOutOfMemory();
    }
    std::memset(block, 0, kPadding);
    uint8_t* prefix = block + kPadding;
    zdb::StoreLE<int32_t>(prefix, size);
    prefix[4] = kBlockKind;
    zdb::StoreLE<uint32_t>(prefix + 5, kHeadGuard);
    uint8_t* data = block + kDataOffset;
    zdb::StoreLE<uint32_t>(data + size, kTailGuard);
    return data;
}

void* TZDBMemoryManager::AllocateZeroed(int32_t size) {
    void* data = Allocate(size);
    std::memset(data, 0, static_cast<size_t>(size));
    return data;
}

void TZDBMemoryManager::Free(void*& pointer) {
    if (pointer == nullptr) return;
    const int32_t size = StoredSizeChecked(pointer, 30001);
    const bool overrun = !TailIntact(pointer);
    // Clearing the head guard makes a second free of a stale copy of the pointer fail the guard
    // check as long as the heap has not handed the memory out again.
    zdb::StoreLE<uint32_t>(Prefix(pointer) + 5, 0);
    std::free(HeapBlock(pointer));
    pointer = nullptr;
    Unreserve(size);
    if (overrun) throw EZDBException("Memory overrun detected", 30137);
}

void TZDBMemoryManager::Reallocate(void*& pointer, int32_t newSize, bool zeroGrowth) {
    const int32_t oldSize = pointer == nullptr ? 0 : StoredSizeChecked(pointer, 30002);
    void* fresh = nullptr;
    try {
        fresh = Allocate(newSize);
    } catch (const EZDBException& e) {
        throw EZDBException(30014, "ReallocMem error: %s", {e.Message()});
    }
    const int32_t kept = std::min(oldSize, newSize);
    if (kept > 0) std::memcpy(fresh, pointer, static_cast<size_t>(kept));
    if (zeroGrowth && newSize > kept)
        std::memset(static_cast<uint8_t*>(fresh) + kept, 0, static_cast<size_t>(newSize - kept));
    void* old = pointer;
    pointer = fresh;
    try {
        Free(old);
    } catch (const EZDBException& e) {
        throw EZDBException(30014, "ReallocMem error: %s", {e.Message()});
    }
}

int32_t TZDBMemoryManager::BlockSize(const void* pointer) const {
    return pointer == nullptr ? 0 : StoredSizeChecked(pointer, 30005);
}

int64_t TZDBMemoryManager::MemoryLimit() const {
    std::lock_guard guard(mutex_);
    return memoryLimit_;
}

void TZDBMemoryManager::SetMemoryLimit(int64_t limit) {
    std::lock_guard guard(mutex_);
    memoryLimit_ = limit;
}

int64_t TZDBMemoryManager::AllocatedSize() const {
    std::lock_guard guard(mutex_);
    return allocatedSize_;
}

int64_t TZDBMemoryManager::AvailableMemory() const {
    const int64_t available = PhysicalMemoryAvailable();
    const int64_t limit = MemoryLimit();
    return limit != 0 ? std::min(available, limit) : available;
}

int64_t TZDBMemoryManager::TemporaryMemory() {
    {
        std::lock_guard guard(mutex_);
        if (temporaryMemory_ != 0) return temporaryMemory_;
    }
    const int64_t measured = std::max<int64_t>(AvailableMemory() / 10, 1);
    std::lock_guard guard(mutex_);
    if (temporaryMemory_ == 0) temporaryMemory_ = measured;
    return temporaryMemory_;
}

void TZDBMemoryManager::SetTemporaryMemory(int64_t bytes) {
    std::lock_guard guard(mutex_);
    temporaryMemory_ = std::max<int64_t>(bytes, 0);
}

TZDBMemoryBuffer::TZDBMemoryBuffer(int32_t size, bool zeroed, TZDBMemoryManager& manager)
    : manager_(manager),
      data_(static_cast<uint8_t*>(zeroed ? manager.AllocateZeroed(size) : manager.Allocate(size))),
      size_(size), capacity_(size) {}

bool TZDBMemoryBuffer::SetSize(int32_t size) {
    if (size < 0 || size > capacity_) return false;
    size_ = size;
    return true;
}

TZDBMemoryBuffer::~TZDBMemoryBuffer() {
    try {
        manager_.Free(data_);
    } catch (const EZDBException&) {
        // The block is back on the heap; an overrun cannot be raised from a destructor.
    }
}

void TZDBMemoryBuffer::Release() {
    manager_.Free(data_);
}

void ZDBOutOfMemory() {
    throw EZDBException(30015, "GetMem error: %s", {"Out of memory"});
}
