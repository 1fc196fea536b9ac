#include "platform/toolkit/message_windows.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rarizoz::toolkit {
namespace {

static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*) &&
                  sizeof(LRESULT) == sizeof(void*),
              "a parameter carries the address of a record");

struct Receiver {
    void WndProc(TMessage& Message) {
        received.push_back(Message);
        Message.Result = answer;
    }
    std::vector<TMessage> received;
    LRESULT answer = 0;
};

TEST(MessageWindow, DeliversTheRecordToItsMethodAndKeepsTheAnswer) {
    Receiver receiver;
    receiver.answer = -7;
    const HWND wnd = AllocateHWnd([&](TMessage& m) { receiver.WndProc(m); });
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(IsWindow(wnd));

    int record = 0;
    TMessage message{0x0219, 0x8000, reinterpret_cast<LPARAM>(&record), 0};
    EXPECT_TRUE(deliverMessage(wnd, message));
    EXPECT_EQ(message.Result, -7);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].Msg, 0x0219u);
    EXPECT_EQ(receiver.received[0].WParam, 0x8000u);
    EXPECT_EQ(reinterpret_cast<int*>(receiver.received[0].LParam), &record);
    EXPECT_EQ(receiver.received[0].Result, 0);
    DeallocateHWnd(wnd);
}

TEST(MessageWindow, EachWindowReachesItsOwnMethod) {
    Receiver first;
    Receiver second;
    const HWND a = AllocateHWnd([&](TMessage& m) { first.WndProc(m); });
    const HWND b = AllocateHWnd([&](TMessage& m) { second.WndProc(m); });
    EXPECT_NE(a, b);
    TMessage message{0x0400, 1, 2, 0};
    deliverMessage(b, message);
    EXPECT_TRUE(first.received.empty());
    EXPECT_EQ(second.received.size(), 1u);
    DeallocateHWnd(a);
    DeallocateHWnd(b);
}

TEST(MessageWindow, AReleasedHandleNamesNoWindowAndIsNeverGivenAgain) {
    Receiver receiver;
    const HWND released = AllocateHWnd([&](TMessage& m) { receiver.WndProc(m); });
    DeallocateHWnd(released);
    const HWND later = AllocateHWnd([&](TMessage& m) { receiver.WndProc(m); });
    EXPECT_NE(later, released);

    TMessage message{0x0219, 0x8000, 0, 5};
    EXPECT_FALSE(IsWindow(released));
    EXPECT_FALSE(deliverMessage(released, message));
    EXPECT_EQ(message.Result, 5) << "a dropped record is left as it was";
    EXPECT_TRUE(receiver.received.empty());

    DeallocateHWnd(released); // twice: nothing happens
    DeallocateHWnd(nullptr);
    EXPECT_TRUE(IsWindow(later));
    DeallocateHWnd(later);
}

TEST(MessageWindow, NoWindowWithoutAMethod) {
    EXPECT_EQ(AllocateHWnd(TWndMethod{}), nullptr);
    TMessage message;
    EXPECT_FALSE(deliverMessage(nullptr, message));
}

TEST(MessageWindow, AWindowReleasedInsideItsOwnMethodFinishesThatDelivery) {
    struct Owner {
        HWND wnd = nullptr;
        std::vector<int> seen;
    } owner;
    int calls = 0;
    owner.wnd = AllocateHWnd([&owner, &calls, captured = std::vector<int>{1, 2, 3}](TMessage&) {
        ++calls;
        DeallocateHWnd(owner.wnd);
        // The method's own state is still there after the release.
        owner.seen = captured;
    });
    TMessage message;
    EXPECT_TRUE(deliverMessage(owner.wnd, message));
    EXPECT_EQ(owner.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(deliverMessage(owner.wnd, message));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace rarizoz::toolkit
