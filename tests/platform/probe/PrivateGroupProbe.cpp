// The private-group rule as the device server and its clients apply it, for
// tests that run it over account databases of their own (an /etc overlay):
//
//   PrivateGroupProbe UID [FILE]
//
// prints the name of the group that holds user UID alone ("-" where none),
// then, for FILE, who else can change what its path names with UID allowed,
// in words ("-" where no one).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/PathChanger.h"
#include "platform/PrivateGroup.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: PrivateGroupProbe UID [FILE]\n");
        return 2;
    }
    const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    std::printf("%s\n", PrivateGroupOf(uid, ReadAccounts()).value_or("-").c_str());
    if (argc == 3) {
        const std::string words = PathChangeInWords(WhoElseCanChange(argv[2], uid), argv[2]);
        std::printf("%s\n", words.empty() ? "-" : words.c_str());
    }
    return 0;
}
