/*
 * Keeps each component in its owner's list so that the owner frees its children newest first, and
 * runs the Loaded pass once loading ends. IsLoading follows the owner chain, so a parent's
 * BeginLoading covers its whole subtree.
 */
#include "platform/component/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        // Clearing owner_ first keeps the child's destructor from looking for itself in this list
        // while the list is being emptied.
        child->owner_ = nullptr;
        delete child;
    }
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

bool TComponent::IsLoading() const {
    // A component counts as loading when it or any owner above it has loading set.
    for (const TComponent* c = this; c; c = c->owner_)
        if (c->loading_) return true;
    return false;
}

void TComponent::EndLoading() {
    loading_ = false;
    LoadedTree();
}

void TComponent::LoadedTree() {
    // A Loaded handler may create or free components of this owner: walk a snapshot.
    std::vector<TComponent*> children = components_;
    // Each child is checked against the live list, so one freed by an earlier Loaded handler is
    // skipped.
    for (TComponent* child : children)
        if (std::find(components_.begin(), components_.end(), child) != components_.end())
            child->LoadedTree();
    Loaded();
}
