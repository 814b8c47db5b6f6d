#pragma once
// TZDBPageGuard: holds one pin of a page and releases it with exactly one PutPage when it goes
// out of scope, on every path. Obtain pages through Get/Add so that no pin is ever held bare.
#include "engine/storage/PageManager.h"

#include <cstdint>
#include <utility>

class TZDBPageGuard {
public:
    TZDBPageGuard() = default;
    TZDBPageGuard(TZDBPageManager& manager, TZDBPage* page) : manager_(&manager), page_(page) {}
    ~TZDBPageGuard() { Release(); }

    TZDBPageGuard(TZDBPageGuard&& other) noexcept
        : manager_(other.manager_), page_(std::exchange(other.page_, nullptr)) {}
    TZDBPageGuard& operator=(TZDBPageGuard&& other) noexcept {
        if (this != &other) {
            Release();
            manager_ = other.manager_;
            page_ = std::exchange(other.page_, nullptr);
        }
        return *this;
    }
    TZDBPageGuard(const TZDBPageGuard&) = delete;
    TZDBPageGuard& operator=(const TZDBPageGuard&) = delete;

    static TZDBPageGuard Get(TZDBPageManager& manager, int32_t session, int32_t pageNo,
                             bool validate, uint16_t expectedType) {
        return TZDBPageGuard(manager, manager.GetPage(session, pageNo, validate, expectedType));
    }
    static TZDBPageGuard Add(TZDBPageManager& manager, int32_t session, uint16_t pageType) {
        return TZDBPageGuard(manager, manager.AddPage(session, pageType));
    }

    TZDBPage* Page() const { return page_; }
    TZDBPage* operator->() const { return page_; }
    TZDBPage& operator*() const { return *page_; }
    explicit operator bool() const { return page_ != nullptr; }

    // Puts the page back now; the guard is empty afterwards.
    void Release() {
        if (page_ != nullptr) manager_->PutPage(std::exchange(page_, nullptr));
    }

private:
    TZDBPageManager* manager_ = nullptr;
    TZDBPage* page_ = nullptr;
};
