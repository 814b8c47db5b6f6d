/*
 * Checks one walk along a page chain and throws 30454, naming the chain's start and the failing
 * page, on a negative link, a revisit or an overlong walk.
 */
#include "engine/storage/PageChain.h"

#include "engine/base/ZDBException.h"

TZDBPageChain::TZDBPageChain(int32_t startPage, int32_t maxPages)
    : start_(startPage), current_(startPage), maxPages_(maxPages) {
    if (startPage < 0) Broken(startPage, startPage);
    visited_.insert(startPage);
}

int32_t TZDBPageChain::Step(int32_t next) {
    // Length already counts the start page, so with maxPages 3 the third Step throws.
    if (next < 0 || length_ >= maxPages_ || !visited_.insert(next).second) Broken(start_, current_);
    ++length_;
    current_ = next;
    return next;
}

void TZDBPageChain::Broken(int32_t startPage, int32_t pageNo) {
    throw EZDBException(30454, "Invalid internal file page chain. StartPageNo=%d, PageNo=%d",
                        {startPage, pageNo});
}
