// MAC claims as the kernel keeps them, inside a test namespace: one holder
// per MAC in a namespace, whichever user it runs as, until its descriptor
// closes or it is killed; claims of other namespaces never meet; no claim
// without a descriptor.

#include "DeviceServerModule/CMacClaims.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DeviceServerModule/FakePcapWrapper.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

namespace {

const _MacAddress kMac = Mac({0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10});
const _MacAddress kOther = Mac({0x02, 0x1B, 0x21, 0x0A, 0x00, 0x11});

// Another user's process in this thread's namespace binding a MAC's claim
// name, as a second server or a squatter would, and holding it until killed.
class OtherUsersHolder {
public:
    static constexpr uid_t kNobody = 65534;

    explicit OtherUsersHolder(const _MacAddress& mac)
    {
        // Made before the fork: the child only makes system calls.
        const std::string name = CMacClaims::ClaimName(mac);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            int result = 0;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0) {
                result = -1;
            } else {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                result = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
            }
            (void)!::write(report[1], &result, sizeof result);
            for (;;) {
                ::pause();
            }
        }
        ::close(report[1]);
        pollfd ready{report[0], POLLIN, 0};
        int result = 0;
        if (m_pid > 0 && ::poll(&ready, 1, 10000) == 1 && ::read(report[0], &result, sizeof result) == sizeof result) {
            m_bindResult = result;
        }
        ::close(report[0]);
    }
    ~OtherUsersHolder() { Kill(); }
    OtherUsersHolder(const OtherUsersHolder&) = delete;
    OtherUsersHolder& operator=(const OtherUsersHolder&) = delete;

    // 0 when it holds the name, else bind()'s errno; -1 when it could not
    // become the other user, nothing when it never told.
    [[nodiscard]] std::optional<int> BindResult() const { return m_bindResult; }
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_bindResult;
};

class MacClaimsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        // This thread, and the processes it forks, in the namespace of the test.
        m_inside.emplace(m_network->DutNamespace());
        ASSERT_TRUE(m_inside->Entered());
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    std::optional<netns::CScopedNamespace> m_inside;   // left before the network goes
    CMacClaims claims;
};

TEST_F(MacClaimsTest, OneHolderPerMacInTheNamespaceUntilItLetsGo)
{
    auto held = claims.Take(kMac);
    ASSERT_NE(held.claim, nullptr) << std::strerror(held.error);
    const auto again = claims.Take(kMac);
    EXPECT_EQ(again.claim, nullptr);
    EXPECT_EQ(again.error, EADDRINUSE);
    EXPECT_NE(claims.Take(kOther).claim, nullptr);

    // Another namespace has claims of its own.
    std::unique_ptr<CBaseMacClaims::Claim> elsewhere;
    ASSERT_TRUE(m_network->RunInNamespace(m_network->PeerNamespace(), [&] { elsewhere = claims.Take(kMac).claim; }));
    EXPECT_NE(elsewhere, nullptr);

    held.claim.reset();
    EXPECT_NE(claims.Take(kMac).claim, nullptr);
}

// Claims are shared across users: another user's holder keeps a MAC from
// this one and this one's from it, and its MAC is free once it is killed.
TEST_F(MacClaimsTest, AnotherUsersHolderCountsUntilItIsKilled)
{
    {
        const auto ours = claims.Take(kMac);
        ASSERT_NE(ours.claim, nullptr);
        OtherUsersHolder other(kMac);
        EXPECT_EQ(other.BindResult(), EADDRINUSE);
    }
    OtherUsersHolder other(kMac);
    ASSERT_EQ(other.BindResult(), 0);
    const auto refused = claims.Take(kMac);
    EXPECT_EQ(refused.claim, nullptr);
    EXPECT_EQ(refused.error, EADDRINUSE);
    other.Kill();
    EXPECT_NE(claims.Take(kMac).claim, nullptr);
}

// With no descriptor left there is no claim, and the failure says why.
TEST_F(MacClaimsTest, NoClaimWithoutADescriptor)
{
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    const rlimit none{static_cast<rlim_t>(lowestFree), kept.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const auto attempt = claims.Take(kMac);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &kept), 0);
    EXPECT_EQ(attempt.claim, nullptr);
    EXPECT_EQ(attempt.error, EMFILE);
    EXPECT_NE(claims.Take(kMac).claim, nullptr);
}

} // namespace
