/*
 * Checks a channel that carries at most one message from a sender to a receiver. The receiver sees
 * Empty while a message may still come, Received once, and Disconnected after that or when the
 * sender goes away unused. Destroying an end, or assigning another over it, closes its channel for
 * the other side. The last test runs the sender on a second thread to check that waiting ends on
 * either outcome.
 */
#include "common/one_shot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace vantric {
namespace {

using namespace std::chrono_literals;

TEST(OneShot, OneMessageThenTheEnd) {
    auto [sender, receiver] = make_one_shot_channel<std::string>();
    std::optional<std::string> out;
    EXPECT_FALSE(receiver.ready());
    EXPECT_EQ(receiver.try_receive(out), ReceiveStatus::Empty);
    EXPECT_TRUE(sender.send("first"));
    // Refused although the first message has not been taken yet.
    EXPECT_FALSE(sender.send("second")) << "at most one message";
    EXPECT_TRUE(receiver.ready());
    EXPECT_EQ(receiver.try_receive(out), ReceiveStatus::Received);
    EXPECT_EQ(out, "first");
    out.reset();
    // The sender is still alive here: taking the one message is enough to end the channel.
    EXPECT_EQ(receiver.try_receive(out), ReceiveStatus::Disconnected);
    EXPECT_FALSE(out);
}

// The cases where the job channel and the dialog result once behaved differently: a sender that goes away
// without a message, a receiver that goes first, an end overwritten by another, and waiting.
TEST(OneShot, EndsThatGoAwayAreSeenByTheOtherSide) {
    {
        // Moving an end into a local that dies at the closing brace destroys it while the other
        // end lives on.
        auto [sender, receiver] = make_one_shot_channel<int>();
        { auto gone = std::move(sender); }
        std::optional<int> out;
        EXPECT_EQ(receiver.try_receive(out), ReceiveStatus::Disconnected) << "closed without a result";
        // True means there is nothing left to wait for, not that a message came: a closed channel
        // ends the wait as well.
        EXPECT_TRUE(receiver.wait_for(0ms));
    }
    {
        auto [sender, receiver] = make_one_shot_channel<int>();
        { auto gone = std::move(receiver); }
        EXPECT_FALSE(sender.send(1)) << "nobody listens: the value is dropped";
    }
    {
        auto [sender, receiver] = make_one_shot_channel<int>();
        auto [other_sender, other_receiver] = make_one_shot_channel<int>();
        receiver = std::move(other_receiver);  // the first receiver's channel is closed by the overwrite
        EXPECT_FALSE(sender.send(1));
        sender = std::move(other_sender);  // and the first sender's likewise
        // The two surviving ends now both belong to the second channel, so this value arrives at
        // receiver.
        EXPECT_TRUE(sender.send(2));
        std::optional<int> out;
        EXPECT_EQ(receiver.try_receive(out), ReceiveStatus::Received);
        EXPECT_EQ(out, 2);
    }
    {
        // A receiver made without a channel reports Disconnected, not Empty, so a caller that
        // polls it does not wait for ever.
        OneShotReceiver<int> unconnected;
        std::optional<int> out;
        EXPECT_FALSE(unconnected.connected());
        EXPECT_EQ(unconnected.try_receive(out), ReceiveStatus::Disconnected);
    }
}

TEST(OneShot, WaitingEndsWithTheMessageOrTheSendersEnd) {
    for (bool send : {true, false}) {
        SCOPED_TRACE(send);
        auto [sender, receiver] = make_one_shot_channel<int>();
        // The sender is alive and silent, so this wait can only run out and return false.
        EXPECT_FALSE(receiver.wait_for(1ms));
        // The thread's function must own the sender. In the run that sends nothing, the sender
        // dies with that function, and this is what wakes the receiver; a sender kept in the test
        // body would hold the channel open until the wait below ran out.
        std::thread worker([send, sender = std::move(sender)]() mutable {
            std::this_thread::sleep_for(20ms);
            if (send) sender.send(7);
        });
        // Ten seconds is only an upper limit; the wait should end after about 20 ms.
        EXPECT_TRUE(receiver.wait_for(10s));
        std::optional<int> out;
        EXPECT_EQ(receiver.try_receive(out), send ? ReceiveStatus::Received : ReceiveStatus::Disconnected);
        worker.join();
    }
}

}  // namespace
}  // namespace vantric
