// One owner per descriptor: every way a CDescriptor gives up its number
// (closed, handed out, moved from, moved over) leaves nothing for its
// destructor to close, so a number another open took meanwhile stays open.

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/CDescriptor.h"

namespace {

bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// A fresh descriptor; the test fails when none could be opened.
int OpenOne()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(CDescriptorTest, ANumberGivenUpAndTakenByAnotherOpenStaysOpenWhenTheOwnerGoes)
{
    // Each path gives up `owner`'s first number.
    const struct
    {
        const char* name;
        std::function<void(CDescriptor& owner)> giveUp;
    } kCases[] = {
        {"Close", [](CDescriptor& owner) {
             owner.Close();
         }},
        {"Close twice", [](CDescriptor& owner) {
             owner.Close();
             owner.Close();
         }},
        {"Release", [](CDescriptor& owner) {
             const int fd = owner.Release();
             ::close(fd);
         }},
        {"moved into a new owner, which goes", [](CDescriptor& owner) {
             CDescriptor other(std::move(owner));
         }},
        {"moved over another owner, which goes", [](CDescriptor& owner) {
             CDescriptor other(OpenOne());
             other = std::move(owner);
         }},
        {"another moved over it", [](CDescriptor& owner) {
             // The old number closes at once; the new one is the owner's now.
             CDescriptor other(OpenOne());
             owner = std::move(other);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const int original = OpenOne();
        const int replacement = OpenOne();
        ASSERT_GE(original, 0);
        ASSERT_GE(replacement, 0);
        {
            CDescriptor owner(original);
            c.giveUp(owner);
            EXPECT_FALSE(IsOpen(original)) << "the number was not given up";
            // As another thread's open might meanwhile: the same number, open again.
            ASSERT_EQ(::dup3(replacement, original, O_CLOEXEC), original);
        }
        EXPECT_TRUE(IsOpen(original)) << "the owner closed a number no longer its own";
        ::close(original);
        ::close(replacement);
    }
}

TEST(CDescriptorTest, AnOwnerMovedOntoItselfKeepsItsDescriptor)
{
    const int fd = OpenOne();
    ASSERT_GE(fd, 0);
    {
        CDescriptor owner(fd);
        CDescriptor& same = owner;
        owner = std::move(same);
        EXPECT_EQ(owner.Get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

} // namespace
