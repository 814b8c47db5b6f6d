/*
 * Keeps one process-wide expression compiler behind a mutex: registering replaces it, and each
 * lookup either returns it or raises 30900 naming the caller's feature.
 */
#include "engine/cursor/ExpressionCompiler.h"

#include "engine/base/ZDBException.h"

#include <mutex>

namespace {

// Function-local statics give one mutex and one compiler slot per process, built on first use.
std::mutex& CompilerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IZDBExpressionCompiler>& Compiler() {
    static std::shared_ptr<IZDBExpressionCompiler> compiler;
    return compiler;
}

} // namespace

void SetExpressionCompiler(std::shared_ptr<IZDBExpressionCompiler> compiler) {
    std::lock_guard<std::mutex> guard(CompilerMutex());
    Compiler() = std::move(compiler);
}

IZDBExpressionCompiler& ExpressionCompiler(const char* what) {
    std::lock_guard<std::mutex> guard(CompilerMutex());
    if (!Compiler())
        throw EZDBException(30900, "%s needs the expression layer, which is not available yet",
                            {what});
    return *Compiler();
}
