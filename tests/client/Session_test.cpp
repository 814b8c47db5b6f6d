/*
 * Checks the engine's session list: the built-in default session, name lookup that ignores letter
 * case, the naming rules and their messages, and automatic names numbered after the component's
 * name. Auto-naming is limited to one session per owner, and it pulls that owner's connections
 * into the session. Names and activation set while the owner loads are applied when loading ends.
 * Deleting a session removes it from the list, and its lock is re-entrant on one thread but blocks
 * others. The fixture binds the list only after the engine member, declared first, exists.
 */
#include "FakeEngine.h"
#include "client/Engine.h"
#include "client/Session.h"
#include "client/SessionList.h"
#include "platform/component/DatabaseError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Two owners are used because the auto-naming rules count the sessions per owner.
class SessionTest : public ::testing::Test {
protected:
    // SetName sets the component's name, which prefixes the session's error messages. It is not
    // the session name.
    TZDBSession* NewSession(TComponent* owner, const std::string& name) {
        auto* session = new TZDBSession(owner);
        session->SetName(name);
        return session;
    }

    TZDBEngine engine;
    TZDBSessionList& sessions = TZDBEngine::Sessions();
    TComponent form;
    TComponent otherForm;
};

} // namespace

TEST_F(SessionTest, EngineStartsWithTheDefaultSessionFoundByEmptyOrAnyCaseName) {
    ASSERT_EQ(sessions.Count(), 1);
    TZDBSession& byDefault = TZDBEngine::DefaultSession();
    EXPECT_TRUE(byDefault.IsDefault());
    EXPECT_EQ(byDefault.SessionName(), "Default");
    EXPECT_FALSE(byDefault.Active());
    // Both an empty name and any letter case find the default session, while an unknown name gives
    // null.
    EXPECT_EQ(sessions.FindSession(""), &byDefault);
    EXPECT_EQ(sessions.FindSession("dEFAULT"), &byDefault);
    EXPECT_EQ(sessions.FindSession("Other"), nullptr);
    // While one engine exists, constructing a second throws std::logic_error.
    EXPECT_THROW(TZDBEngine second, std::logic_error);
}

TEST_F(SessionTest, UnknownSessionNameIsAnEngineError) {
    try {
        // Unlike FindSession, GetSession throws an engine error for an unknown name.
        sessions.GetSession("Reports");
        FAIL();
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), 20002);
        EXPECT_EQ(e.Message(), "Invalid session name 'Reports' - Native error: 20002");
    }
}

TEST_F(SessionTest, NameRuleMessages) {
    TZDBSession* session = NewSession(&form, "Session1");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { session->Open(); }),
              "Session1: Session name missing");
    // "DEFAULT" collides with the default session's name despite the different letter case.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { session->SetSessionName("DEFAULT"); }),
              "Session1: Duplicate session name 'DEFAULT'");
    session->SetSessionName("Reports");
    session->Open();
    // Once active, the session refuses both renaming and enabling auto-naming, and keeps its name.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { session->SetSessionName("Other"); }),
              "Session1: Cannot perform this operation on an active session");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { session->SetAutoSessionName(true); }),
              "Session1: Cannot perform this operation on an active session");
    EXPECT_EQ(session->SessionName(), "Reports");

    auto* unnamed = new TZDBSession(&otherForm);
    // A component without a name gives the message with no prefix.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { unnamed->Open(); }), "Session name missing");
}

TEST_F(SessionTest, StartingASessionStartsTheDefaultFirstAndCallsOnStartupOnce) {
    TZDBSession* session = NewSession(&form, "Session1");
    session->SetSessionName("Reports");
    int startups = 0;
    session->OnStartup = [&](TComponent* sender) {
        EXPECT_EQ(sender, session);
        ++startups;
    };
    session->Lock(); // the first Lock starts the session
    session->Lock();
    session->Unlock();
    session->Unlock();
    session->Open();
    // The balanced Lock and Unlock pairs started the session, so the later Open does not call
    // OnStartup again.
    EXPECT_EQ(startups, 1);
    EXPECT_TRUE(session->Active());
    // Starting any session also starts the default session.
    EXPECT_TRUE(TZDBEngine::DefaultSession().Active());
    session->Close();
    EXPECT_FALSE(session->Active());
}

TEST_F(SessionTest, OnStartupMayNameTheSession) {
    TZDBSession* session = NewSession(&form, "Session1");
    // Open succeeds without a name set beforehand, because OnStartup supplies one.
    session->OnStartup = [&](TComponent*) { session->SetSessionName("Late"); };
    session->Open();
    EXPECT_EQ(session->SessionName(), "Late");
}

TEST_F(SessionTest, AutoSessionNamesTakeTheLowestFreeNumber) {
    TZDBSession* first = NewSession(&form, "Session");
    TZDBSession* second = NewSession(&otherForm, "Session");
    first->SetAutoSessionName(true);
    second->SetAutoSessionName(true);
    // The automatic name is the component's name, an underscore and a number, so the two "Session"
    // components get 1 and 2.
    EXPECT_EQ(first->SessionName(), "Session_1");
    EXPECT_EQ(second->SessionName(), "Session_2");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { first->SetSessionName("Mine"); }),
              "Session: Cannot modify SessionName while AutoSessionName is enabled");

    first->SetAutoSessionName(false); // frees number 0
    TComponent thirdForm;
    TZDBSession* third = NewSession(&thirdForm, "Report");
    third->SetAutoSessionName(true);
    // The third session's name is based on its own component name, "Report".
    EXPECT_EQ(third->SessionName(), "Report_1");

    third->SetName("Invoice"); // renaming the component renames the session
    EXPECT_EQ(third->SessionName(), "Invoice_1");
    // The renamed session is found by its new name in any letter case.
    EXPECT_EQ(sessions.FindSession("invoice_1"), third);
}

TEST_F(SessionTest, AutoSessionNameAndOtherSessionsOnTheSameOwner) {
    TZDBSession* first = NewSession(&form, "Session1");
    NewSession(&form, "Session2");
    // The refusal leaves the flag off.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { first->SetAutoSessionName(true); }),
              "Session1: Cannot enable AutoSessionName property with more than one session on a "
              "form or data-module");
    EXPECT_FALSE(first->AutoSessionName());

    TZDBSession* automatic = NewSession(&otherForm, "Auto");
    automatic->SetAutoSessionName(true);
    const int count = sessions.Count();
    // The throwing constructor leaves neither the session list nor the owner's components larger.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { new TZDBSession(&otherForm); }),
              "Cannot add a session to the form or data-module while session 'Auto' has "
              "AutoSessionName enabled");
    EXPECT_EQ(sessions.Count(), count);
    EXPECT_EQ(otherForm.ComponentCount(), 1);
}

TEST_F(SessionTest, AutoSessionNameReachesTheConnectionsOfItsOwner) {
    auto* before = new TZDBDatabase(&form); // lives in the default session until named
    TZDBSession* session = NewSession(&form, "Session");
    session->SetAutoSessionName(true);
    // Enabling auto-naming moves a connection already on the same owner into the session.
    EXPECT_EQ(before->SessionName(), "Session_1");
    EXPECT_EQ(before->Session(), session);

    // A connection created later on that owner joins the session straight away.
    auto* after = new TZDBDatabase(&form);
    EXPECT_EQ(after->Session(), session);
    EXPECT_EQ(after->SessionName(), "Session_1");
    EXPECT_EQ(session->DatabaseCount(), 2);
}

TEST_F(SessionTest, AutoSessionNameSetWhileLoadingIsGivenWhenLoadingEnds) {
    form.BeginLoading();
    TZDBSession* session = NewSession(&form, "Session");
    session->SetAutoSessionName(true);
    session->SetActive(true);
    // While the owner loads, both the name and the activation wait. EndLoading first gives the
    // name and then starts the session.
    EXPECT_FALSE(session->Active());
    EXPECT_EQ(session->SessionName(), "");
    form.EndLoading();
    EXPECT_EQ(session->SessionName(), "Session_1");
    EXPECT_TRUE(session->Active());
}

TEST_F(SessionTest, FreeingASessionLeavesTheListAndDetachesWindowConnections) {
    TZDBSession* session = NewSession(&form, "Session1");
    session->SetSessionName("Reports");
    auto* database = new TZDBDatabase(&otherForm);
    database->SetSessionName("Reports");
    ASSERT_EQ(database->Session(), session);
    // Deleting removes the session from the list and leaves the connection on the other owner with
    // no session. It also drops the session from its owner's components.
    delete session;
    EXPECT_EQ(sessions.FindSession("Reports"), nullptr);
    EXPECT_EQ(database->Session(), nullptr);
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST_F(SessionTest, LockIsReentrantOnOneThreadAndExcludesOtherThreads) {
    TZDBSession& session = TZDBEngine::DefaultSession();
    std::vector<std::string> order;
    std::atomic<bool> waiting{false};
    session.Lock();
    session.Lock();
    std::thread other([&] {
        waiting = true;
        TZDBSessionLock lock(session); // the same session from another thread must wait
        order.push_back("other");
    });
    // The main thread waits until the other thread has started, then sleeps briefly so that it is
    // blocked on the lock.
    while (!waiting)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it reach the lock
    order.push_back("owner");
    // After one of the two Unlocks the lock is still held, so the other thread keeps waiting.
    session.Unlock();
    order.push_back("owner still holds");
    session.Unlock();
    other.join();
    // The order shows the other thread ran only after the second Unlock released the lock.
    EXPECT_EQ(order, (std::vector<std::string>{"owner", "owner still holds", "other"}));
}
