#pragma once
// ZDBQuietly: runs a release step (a lock, a slot byte, a handle) where its error cannot be
// reported: in a destructor, or on an error path whose own error must not be hidden by a
// second one. A lock left behind this way goes when its file or session is closed at the
// latest; every guard destructor of the engine releases through this one place.
#include <utility>

template <typename TStep> void ZDBQuietly(TStep&& step) noexcept {
    try {
        std::forward<TStep>(step)();
    } catch (...) {
        // Released with the file or the session at the latest (see above).
    }
}
