// Filters and Locate compile through the expression layer, registered as the client layer does
// at start-up.
#include "sql/ScanFilter.h"

#include <gtest/gtest.h>

namespace {

class TExpressionLayer : public ::testing::Environment {
public:
    void SetUp() override { RegisterExpressionLayer(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TExpressionLayer);

} // namespace
