// Reassembly of fragmented version-1 confirms: order, keys per sender,
// duplicates, holes and expiry.
#include "devicelogic/comm/engine/CFragmentStore.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/comm/frames/MMEFrame.h"

namespace {

using Clock = CFragmentStore::Clock;
using Outcome = CFragmentStore::Outcome;

// Fragment `own` of `count` from `src`, `length` bytes, payload bytes = fill.
std::vector<uint8_t> Fragment(uint8_t own, uint8_t count, size_t length, uint8_t fill,
                              std::string_view src = "00 b0 52 aa bb cc", uint8_t sequence = 7)
{
    auto f = commtest::Confirm(length, 0xA075, 1, "02 00 00 00 00 01", src);
    f[17] = static_cast<uint8_t>(((count - 1) << 4) | own);
    f[18] = sequence;
    std::fill(f.begin() + 19, f.end(), fill);
    return f;
}

} // namespace

TEST(CFragmentStoreTest, JoinsInAnyOrder)
{
    const auto t0 = Clock::now();
    const std::vector<uint8_t> f0 = Fragment(0, 3, 100, 0xA0), f1 = Fragment(1, 3, 80, 0xB1),
                               f2 = Fragment(2, 3, 60, 0xC2);
    const std::vector<std::vector<const std::vector<uint8_t>*>> kOrders = {{&f0, &f1, &f2}, {&f2, &f0, &f1}};
    for (const auto& order : kOrders) {
        CFragmentStore store;
        CFragmentStore::Result r;
        for (size_t i = 0; i < order.size(); ++i) {
            r = store.Store(*order[i], t0);
            EXPECT_EQ(r.outcome, i + 1 < order.size() ? Outcome::Stored : Outcome::Complete);
        }
        ASSERT_EQ(r.joined.size(), 100u + (80 - 19) + (60 - 19));
        EXPECT_TRUE(std::equal(r.joined.begin(), r.joined.begin() + 17, f0.begin()));
        for (size_t i = 17; i <= 20; ++i) EXPECT_EQ(r.joined[i], 0) << i;
        EXPECT_FALSE(mme::IsFragment(r.joined));
        EXPECT_EQ(r.joined[21], 0xA0);
        EXPECT_EQ(r.joined[100], 0xB1);
        EXPECT_EQ(r.joined[100 + 61], 0xC2);
        EXPECT_EQ(store.Size(), 0u);
    }
}

// A network-information confirm in two fragments, written byte by byte as a
// real adapter sends it: byte 17 the fragment information (last fragment 1,
// own number 0 or 1), byte 18 the sequence number 0x2A, OUI at 19-21.
TEST(CFragmentStoreTest, JoinsFragmentsLaidOutAsTheStandardDoes)
{
    const auto first = commtest::Hex(
        "02 00 00 00 00 01  00 b0 52 aa bb cc  88 e1  01  39 a0  10 2a  00 b0 52"
        "00 00 00 00 00 01  31 32 33 34 35 36 37  00 00  01 02  00 00 00 00  03"
        "c0 c1 c2 c3 c4 c5  04  00 00 00  01  00 00 00 00 00");
    const auto second = commtest::Hex(
        "02 00 00 00 00 01  00 b0 52 aa bb cc  88 e1  01  39 a0  11 2a"
        "d0 d1 d2 d3 d4 d5  09  00 00 00  e0 e1 e2 e3 e4 e5  2c 01  00 00  90 01  00 00"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    ASSERT_EQ(first.size(), 60u);
    ASSERT_EQ(second.size(), 60u);
    EXPECT_TRUE(mme::IsFragment(first));
    EXPECT_TRUE(mme::IsFragment(second));

    CFragmentStore store;
    const auto t0 = Clock::now();
    EXPECT_EQ(store.Store(second, t0).outcome, Outcome::Stored);
    const auto r = store.Store(first, t0);
    ASSERT_EQ(r.outcome, Outcome::Complete);
    // The first fragment whole with bytes 17-20 cleared, then the second from byte 19.
    auto expected = first;
    std::fill(expected.begin() + 17, expected.begin() + 21, uint8_t{0});
    expected.insert(expected.end(), second.begin() + 19, second.end());
    EXPECT_EQ(r.joined, expected);
    EXPECT_EQ(r.joined[54], 1);       // one station
    EXPECT_EQ(r.joined[60], 0xD0);    // whose entry begins where the first fragment ended
    EXPECT_EQ(store.Size(), 0u);
}

TEST(CFragmentStoreTest, SendersWithTheSameSequenceStayApart)
{
    CFragmentStore store;
    const auto t0 = Clock::now();
    EXPECT_EQ(store.Store(Fragment(0, 2, 60, 0x11, "00 b0 52 00 00 0a"), t0).outcome, Outcome::Stored);
    EXPECT_EQ(store.Store(Fragment(0, 2, 60, 0x22, "00 b0 52 00 00 0b"), t0).outcome, Outcome::Stored);
    auto a = store.Store(Fragment(1, 2, 60, 0x11, "00 b0 52 00 00 0a"), t0);
    auto b = store.Store(Fragment(1, 2, 60, 0x22, "00 b0 52 00 00 0b"), t0);
    ASSERT_EQ(a.outcome, Outcome::Complete);
    ASSERT_EQ(b.outcome, Outcome::Complete);
    EXPECT_TRUE(std::all_of(a.joined.begin() + 21, a.joined.end(), [](uint8_t v) { return v == 0x11; }));
    EXPECT_TRUE(std::all_of(b.joined.begin() + 21, b.joined.end(), [](uint8_t v) { return v == 0x22; }));
}

TEST(CFragmentStoreTest, RefusesMalformedAndDuplicateFragments)
{
    const auto t0 = Clock::now();
    CFragmentStore store;
    auto whole = Fragment(0, 1, 60, 0);
    EXPECT_EQ(store.Store(whole, t0).outcome, Outcome::NotFragment);

    EXPECT_EQ(store.Store(Fragment(0, 3, 60, 1), t0).outcome, Outcome::Stored);
    // The same fragment again must not count towards completion.
    EXPECT_EQ(store.Store(Fragment(0, 3, 60, 1), t0).outcome, Outcome::Dropped);
    EXPECT_EQ(store.Store(Fragment(1, 3, 60, 1), t0).outcome, Outcome::Stored);
    // Cut before its fragment byte, or disagreeing on the last number.
    auto cut = Fragment(2, 3, 60, 1);
    cut.resize(17);
    EXPECT_EQ(store.Store(cut, t0).outcome, Outcome::NotFragment);
    EXPECT_EQ(store.Store(Fragment(2, 4, 60, 1), t0).outcome, Outcome::Dropped);
    // Own number above the last number.
    auto above = Fragment(0, 2, 60, 1, "00 b0 52 00 00 0c");
    above[17] = 0x13;
    EXPECT_EQ(store.Store(above, t0).outcome, Outcome::Dropped);
    // A first fragment too short to clear its fragment bytes.
    EXPECT_EQ(store.Store(Fragment(0, 2, 20, 1, "00 b0 52 00 00 0d"), t0).outcome, Outcome::Dropped);
    // The real last fragment still completes the message.
    EXPECT_EQ(store.Store(Fragment(2, 3, 60, 1), t0).outcome, Outcome::Complete);
}

TEST(CFragmentStoreTest, IncompleteMessagesExpire)
{
    CFragmentStore store(std::chrono::milliseconds(2000));
    const auto t0 = Clock::now();
    EXPECT_EQ(store.Store(Fragment(0, 2, 60, 1), t0).outcome, Outcome::Stored);
    ASSERT_TRUE(store.NextExpiry());
    EXPECT_EQ(*store.NextExpiry(), t0 + std::chrono::milliseconds(2000));
    store.Expire(t0 + std::chrono::milliseconds(1999));
    EXPECT_EQ(store.Size(), 1u);
    // The second fragment after the window starts a new entry rather than completing a stale one.
    EXPECT_EQ(store.Store(Fragment(1, 2, 60, 1), t0 + std::chrono::milliseconds(2000)).outcome, Outcome::Stored);
    EXPECT_EQ(store.Size(), 1u);
    store.Expire(t0 + std::chrono::milliseconds(4000));
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_FALSE(store.NextExpiry());
}
