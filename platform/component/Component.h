#pragma once
// TComponent: the class library's component, reduced to what the client components rely on.
//
// Ownership: a component created with an owner is freed by that owner (children last-created
// first), and a component freed on its own first leaves its owner's list. A component has a Name,
// which prefixes its database errors ("Name: message").
//
// Form loading: a window that builds its non-visual components the way a form file would be read
// brackets their creation with BeginLoading/EndLoading on the window's root component. While a
// component or any of its owners is loading, property setters that would act at once (open a
// connection, check a name against the others) only remember the value; EndLoading then calls
// Loaded on every owned component (in creation order, depth first) and last on the root, where
// the remembered values are applied.
#include <functional>
#include <string>
#include <vector>

class TComponent;

// The class library's plain event: the component that fires it is the sender.
using TNotifyEvent = std::function<void(TComponent* sender)>;

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Virtual so that a component can follow its own renaming (an automatic session name does).
    virtual void SetName(const std::string& name) { name_ = name; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

    bool IsLoading() const;
    bool IsDestroying() const { return destroying_; }

    void BeginLoading() { loading_ = true; }
    // Ends loading and lets every owned component, then this one, apply what it remembered.
    // An exception from a Loaded handler passes on; loading has ended by then.
    void EndLoading();

protected:
    virtual void Loaded() {}
    // Derived destructors call this first, so that code they run while tearing down (and the
    // components they free) can tell the component is going away.
    void Destroying() { destroying_ = true; }

private:
    void LoadedTree();

    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
    bool loading_ = false;
    bool destroying_ = false;
};
