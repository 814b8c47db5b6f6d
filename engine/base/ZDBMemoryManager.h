#pragma once
// TZDBMemoryManager: the engine's allocator for page buffers, record buffers and value data.
//
// Every block is framed so that misuse shows up as an engine error instead of silent damage:
//   [size: int32][kind: uint8][head guard 0xACCACCAC: uint32] data (size bytes) [tail guard
//   0xACCEACCE: uint32]
// The 9-byte prefix sits directly before the returned address. The heap block starts 7 bytes
// earlier so that the returned address keeps the heap's 16-byte alignment (callers may keep
// any type in a block).
//
// AllocatedSize counts the data bytes handed out and not yet freed; with a nonzero
// MemoryLimit an allocation that would take it past the limit is refused. The counter is kept
// under a mutex; the heap itself is thread-safe.
//
// A pointer that was not handed out by a manager (or whose head was overwritten) is reported
// as "Invalid pointer" as long as the 16 bytes before it are readable; the manager does not
// keep a list of its blocks.
#include <cstdint>
#include <mutex>
#include <new>

class TZDBMemoryManager {
public:
    // The process-wide instance, created on first use and never destroyed (streams and buffers
    // may still be freed while the process ends).
    static TZDBMemoryManager& Instance();

    TZDBMemoryManager() = default;
    TZDBMemoryManager(const TZDBMemoryManager&) = delete;
    TZDBMemoryManager& operator=(const TZDBMemoryManager&) = delete;

    void* Allocate(int32_t size);
    void* AllocateZeroed(int32_t size);
    // Returns the block and sets the variable to null; a null variable is left alone.
    void Free(void*& pointer);
    // A new block of newSize holding the old contents (cut or, with zeroGrowth, zero-extended);
    // a null pointer allocates. The old block stays valid when this fails.
    void Reallocate(void*& pointer, int32_t newSize, bool zeroGrowth);
    // The size the block was allocated with; 0 for a null pointer.
    int32_t BlockSize(const void* pointer) const;

    int64_t MemoryLimit() const;
    void SetMemoryLimit(int64_t limit);
    int64_t AllocatedSize() const;
    // Available physical memory, capped by MemoryLimit when one is set.
    int64_t AvailableMemory() const;
    // What temporary tables and temporary page managers keep in memory before they go on in
    // files: a tenth of AvailableMemory, measured once on first use and kept after. A figure
    // set here replaces it (tests lower it to reach the spill paths); 0 measures again.
    int64_t TemporaryMemory();
    void SetTemporaryMemory(int64_t bytes);

    // Free for typed variables, with the same effect on the variable.
    template <typename T> void Free(T*& pointer) {
        void* p = pointer;
        try {
            Free(p);
        } catch (...) {
            pointer = static_cast<T*>(p);
            throw;
        }
        pointer = nullptr;
    }
    // Reallocate for typed variables, with the same effect on the variable.
    template <typename T> void Reallocate(T*& pointer, int32_t newSize, bool zeroGrowth) {
        void* p = pointer;
        try {
            Reallocate(p, newSize, zeroGrowth);
        } catch (...) {
            pointer = static_cast<T*>(p);
            throw;
        }
        pointer = static_cast<T*>(p);
    }

private:
    void Reserve(int32_t size);
    void Unreserve(int32_t size);

    mutable std::mutex mutex_;
    int64_t memoryLimit_ = 0;
    int64_t allocatedSize_ = 0;
    int64_t temporaryMemory_ = 0;
};

// A block from the engine memory manager, returned when the holder goes out of scope (also on
// error paths). Release() returns it early and reports an overrun; the destructor cannot raise,
// so an overrun found there is not reported (the block is returned all the same).
// The block's size is its capacity; the buffer may be used as a shorter one (SetSize), so that a
// kept buffer can serve one value after another.
class TZDBMemoryBuffer {
public:
    explicit TZDBMemoryBuffer(int32_t size, bool zeroed = false,
                              TZDBMemoryManager& manager = TZDBMemoryManager::Instance());
    ~TZDBMemoryBuffer();
    TZDBMemoryBuffer(const TZDBMemoryBuffer&) = delete;
    TZDBMemoryBuffer& operator=(const TZDBMemoryBuffer&) = delete;

    uint8_t* Data() const { return data_; }
    int32_t Size() const { return size_; }
    int32_t Capacity() const { return capacity_; }
    // False (and the size unchanged) unless 0 <= size <= Capacity().
    bool SetSize(int32_t size);
    void Release();

private:
    TZDBMemoryManager& manager_;
    uint8_t* data_;
    int32_t size_;
    int32_t capacity_;
};

// "GetMem error: Out of memory" (30015): the engine error for an allocation the heap refused.
[[noreturn]] void ZDBOutOfMemory();

// Runs an allocation whose size came from outside (a file, a caller), turning the heap's refusal
// into the engine error above instead of std::bad_alloc.
template <typename TAllocate> decltype(auto) ZDBAllocating(TAllocate&& allocate) {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        ZDBOutOfMemory();
    }
}
