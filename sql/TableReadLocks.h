#pragma once
// TZDBTableReadLocks: the read locks a query holds on its base tables while its operator tree
// opens and materializes, so that no other connection commits to them meanwhile. The tables are
// locked left to right; when one cannot be had, those taken are given back and, after a pause,
// all are tried again. Whatever is still held when the object goes is released.
//
// Table locks belong to the connection, not to a cursor, and materializing frees the leaves'
// table components before the locks are given back; so the locks are taken and given back
// through table components of this object's own, opened only for tables of multi-user
// connections (elsewhere nobody else can write and locking always succeeds).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TZDBTable;

class TZDBTableReadLocks {
public:
    // The retry rule: each lock is tried twice 20 ms apart; a round that fails is repeated
    // after 100 ms, 900 rounds in all.
    static constexpr int32_t Tries = 2;
    static constexpr int32_t TryDelayMs = 20;
    static constexpr int32_t Attempts = 900;
    static constexpr int32_t PauseMs = 100;

    // The tables of the query's leaves (open).
    explicit TZDBTableReadLocks(const std::vector<TZDBTable*>& tables);
    ~TZDBTableReadLocks();
    TZDBTableReadLocks(const TZDBTableReadLocks&) = delete;
    TZDBTableReadLocks& operator=(const TZDBTableReadLocks&) = delete;

    // "Table is locked" (20225) when every round failed; "Cannot unlock table" (20226) when
    // giving back a round's locks failed.
    void Acquire();
    // Gives every lock back: "Cannot unlock table" with the code when that fails.
    void Release(int32_t code);

private:
    void ReleaseHeld(int32_t code);

    std::vector<std::unique_ptr<TZDBTable>> tables_;
    size_t held_ = 0;
};
