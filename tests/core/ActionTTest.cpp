/*
 * Exercises the observer list template and some of the program's global lists: observers are
 * registered first, then an invocation hands its arguments to them one after another. Results come
 * back through captured locals, so the checks read what an observer wrote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ActionT.h"
#include "core/Actions.h"

using namespace gm;

TEST(ActionT, CallsObserversInRegistrationOrderOncePerInvocation) {
    ActionT<int> action;
    std::vector<std::string> calls;
    action.registerCallback([&](int t) { calls.push_back("first " + std::to_string(t)); });
    action.registerCallback([&](int t) { calls.push_back("second " + std::to_string(t)); });
    action.invoke(1500);
    // The call operator runs the same list as invoke, so the observers see 2000 after both have
    // seen 1500.
    action(2000);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1500", "second 1500", "first 2000", "second 2000"}));
}

TEST(ActionT, InvokingAnEmptyListDoesNothing) {
    ActionT<> action;
    action.invoke();
    EXPECT_EQ(action.size(), 0u);
}

TEST(ActionT, EachObserverGetsItsOwnCopyOfByValueArguments) {
    ActionT<std::vector<int>> action;
    std::vector<int> seenBySecond;
    // Clearing empties this observer's copy alone; if the argument were moved or shared between
    // observers, the next one would receive an empty vector.
    action.registerCallback([](std::vector<int> guides) { guides.clear(); });
    action.registerCallback([&](std::vector<int> guides) { seenBySecond = guides; });
    action.invoke({100, 200});
    EXPECT_EQ(seenBySecond, (std::vector<int>{100, 200}));
}

TEST(Actions, GlobalListsDeliverTheirValues) {
    int seekedTo = -1;
    seekAction.registerCallback([&](int ms) { seekedTo = ms; });
    seekAction.invoke(4200);
    EXPECT_EQ(seekedTo, 4200);

    ElementType shown = groupedElement;
    showOptionsAction.registerCallback([&](ElementType type) { shown = type; });
    showOptionsAction.invoke(gradientElement);
    // Compares with the number, so the enumerator's numeric value is fixed here too.
    EXPECT_EQ(shown, 3);

    std::vector<std::string> reply;
    directReplyAction.registerCallback([&](std::vector<std::string> lines) { reply = lines; });
    directReplyAction.invoke({"OK", "CMD>"});
    EXPECT_EQ(reply, (std::vector<std::string>{"OK", "CMD>"}));

    // Nothing in the program invokes it, but it must be callable.
    int dropped = 0;
    historyDropStepAction.registerCallback([&] { ++dropped; });
    historyDropStepAction.invoke();
    EXPECT_EQ(dropped, 1);
}
