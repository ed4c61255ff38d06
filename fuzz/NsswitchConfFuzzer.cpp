// nsswitch.conf as the private-group rule reads it: whether every source it
// names for the user and group databases lists them whole.
//
// Input: one byte (its low bit: the local files hold "+" entries), then the
// rest as the file's text.
// Oracles, by rules of their own: "+" entries never make the sources list
// whole where they did not; a passwd line naming sss, added, always makes
// them not whole; comments and other databases' lines, added, change
// nothing; without "+" entries, lines naming the local files alone, added,
// change nothing. A file text holding no "+" holds no "+" entry.

#include <string>

#include "common/FuzzInput.h"
#include "platform/PrivateGroup.h"

using fuzz::TextOf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const bool plusEntries = in.Bool();
    const std::string conf = TextOf(in.Rest());

    const bool whole = AccountSourcesListWhole(conf, plusEntries);
    FUZZ_CHECK(!whole || AccountSourcesListWhole(conf, false), "+ entries made the sources list whole");
    FUZZ_CHECK(!AccountSourcesListWhole(conf + "\npasswd: files sss\n", plusEntries), "sss taken as listing whole");
    FUZZ_CHECK(AccountSourcesListWhole(conf + "\n# passwd: sss\nhosts: files ldap\n  \n", plusEntries) == whole,
               "a comment or another database's line changed the answer");
    if (!plusEntries) {
        FUZZ_CHECK(AccountSourcesListWhole(conf + "\npasswd: files\ngroup: files systemd\n", false) == whole,
                   "the local files, added, changed the answer");
    }
    if (conf.find('+') == std::string::npos) {
        FUZZ_CHECK(!HoldsPlusEntry(conf), "a + entry found where there is no +");
    }
    FUZZ_CHECK(HoldsPlusEntry(conf + "\n +::::::"), "a + entry missed");
    return 0;
}
