/*
 * Exercises TComponent ownership and loading, and the messages DatabaseError raises. TLogged
 * appends to a shared log when its Loaded runs and when it is destroyed. This lets each test
 * compare the exact order in which an owner frees, and finishes loading, what it owns. The
 * DatabaseError cases cover a named component, an unnamed one and a null one.
 */
#include "platform/component/Component.h"
#include "platform/component/DatabaseError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes its name into a log when loaded and when destroyed.
class TLogged : public TComponent {
public:
    TLogged(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), log_(log) {
        SetName(std::move(name));
    }
    ~TLogged() override { log_.push_back("free " + Name()); }
    // Starts true, so a false value proves that Loaded ran after IsLoading had already turned off.
    bool loadingSeenInLoaded = true;

protected:
    void Loaded() override {
        loadingSeenInLoaded = IsLoading();
        log_.push_back("loaded " + Name());
    }

private:
    // A reference to the test's vector, which must outlive every TLogged that writes to it.
    std::vector<std::string>& log_;
};

} // namespace

TEST(TComponent, OwnerFreesWhatItOwnsLastCreatedFirst) {
    std::vector<std::string> log;
    auto* root = new TLogged(nullptr, "root", log);
    auto* a = new TLogged(root, "a", log);
    new TLogged(a, "a1", log);
    new TLogged(root, "b", log);
    ASSERT_EQ(root->ComponentCount(), 2);
    EXPECT_EQ(root->Components(0), a);
    delete root;
    // "free root" comes first because TLogged's destructor body runs before the base frees the
    // owned components. b, created last, goes before a, and a frees a1 only after logging itself.
    EXPECT_EQ(log, (std::vector<std::string>{"free root", "free b", "free a", "free a1"}));
}

TEST(TComponent, ChildFreedAloneLeavesItsOwner) {
    std::vector<std::string> log;
    TComponent root;
    auto* a = new TLogged(&root, "a", log);
    auto* b = new TLogged(&root, "b", log);
    // Deleting a child on its own removes it from its owner's list, which leaves b at index 0.
    delete a;
    ASSERT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.Components(0), b);
    EXPECT_EQ(b->Owner(), &root);
}

TEST(TComponent, LoadingCoversOwnedComponentsAndEndsWithLoadedChildrenFirst) {
    std::vector<std::string> log;
    TLogged root(nullptr, "root", log);
    root.BeginLoading();
    auto* a = new TLogged(&root, "a", log);
    auto* a1 = new TLogged(a, "a1", log);
    auto* b = new TLogged(&root, "b", log);
    // Only root began loading, yet a1 is loading: a component created under a loading owner takes
    // on the state, here through a.
    EXPECT_TRUE(a1->IsLoading());
    root.EndLoading();
    EXPECT_FALSE(a1->IsLoading());
    EXPECT_FALSE(b->loadingSeenInLoaded);
    // Loaded runs depth first, with each component's children before it and owned components in
    // creation order.
    EXPECT_EQ(log, (std::vector<std::string>{"loaded a1", "loaded a", "loaded b", "loaded root"}));
}

TEST(DatabaseError, PrefixesTheComponentNameWhenThereIsOne) {
    TComponent named;
    named.SetName("Database");
    TComponent unnamed;
    struct Case {
        const TComponent* component;
        const char* expected;
    };
    for (const Case& c :
         {Case{&named, "Database: Database name missing"}, Case{&unnamed, "Database name missing"},
          Case{nullptr, "Database name missing"}}) {
        try {
            // Must throw every time. The name and ": " prefix are added only for a component that
            // has a name.
            DatabaseError("Database name missing", c.component);
            FAIL() << "no error raised";
        } catch (const Exception& e) { // EDatabaseError is one of the platform's exceptions
            EXPECT_NE(dynamic_cast<const EDatabaseError*>(&e), nullptr);
            EXPECT_EQ(e.Message(), c.expected);
        }
    }
}
