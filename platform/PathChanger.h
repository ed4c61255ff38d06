#pragma once
// Who besides root (and one allowed user) can change what a path names:
// write the file, or rename or replace it or a folder on the path. The
// device server judges its own file so before it names it in a command for
// root; a client judges a server's file so, with itself allowed, before it
// starts it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

#include "PrivateGroup.h"

struct sPathChanger {
    enum class eWho {
        Nobody,       // only root (and the allowed user)
        Owner,        // `path` is user `id`'s
        Group,        // the members of group `id` may write `path`
        Acl,          // an access ACL lets users or groups the mode does not show write `path`
        EveryUser,    // every user may write `path`
        Link,         // `path` is no folder (nor, for the file, a plain file): a symbolic link, say
    };
    eWho who = eWho::Nobody;
    std::string path;
    std::uint32_t id = 0;
    // Group, judged for an allowed user where nsswitch.conf names a source
    // that may not list whole: a directory service may give the gid to
    // other users unseen, so no group counts as his.
    bool directoryMayShare = false;
};

// Who besides root and `allowed` can change what `file` names: its owner
// when neither; users who may write it (its group where that is not root's,
// through the group bits or, with an access ACL, its group:: entry and the
// mask; a user or group an access ACL names with write that the mask lets
// through, other than root, `allowed`, root's group and his own; or every
// user); and the same for its folder and each one above, where a folder
// every user may write passes only above the file's own folder, with the
// sticky bit that keeps each entry to its owner and an entry below that is
// root's or `allowed`'s. A symbolic link at the file or a folder is
// refused. A group that holds `allowed` alone (HoldsUserAlone:
// his private group, which a umask of 002 leaves his folders writable by)
// is him; `accounts` reads the account databases for that, once, and only
// where such a group may write an entry on the path. Where they name a
// source that may not list whole, no group is his (directoryMayShare).
[[nodiscard]] sPathChanger WhoElseCanChange(const std::string& file, std::optional<uid_t> allowed = std::nullopt,
                                            const std::function<sAccounts()>& accounts = [] { return ReadAccounts(); });

// How a user or group without a name is named: by its bare number, as the
// server's texts name one elsewhere, or by its number in words.
enum class eNameless { Number, InWords };

// Who that is, in words, escaped where a terminal would act on a name: "its
// owner, bob", "the members of its group, staff", "users an ACL on it
// names", "every user"; a user or group without a name as `nameless` says
// ("its owner, 1234", or "its owner, the user with uid 1234"), and why a
// group is not his where a directory service may share it. "root alone"
// for Nobody and Link.
[[nodiscard]] std::string WhoCanChangeInWords(const sPathChanger& changer, eNameless nameless = eNameless::Number);

// What `changer` found on the path of `file`, in words, escaped: "<path>
// can be changed by <who>", or "<path> is not a folder (a symbolic link,
// say) and may lead anywhere" ("is not a plain file" for `file` itself).
// Empty for Nobody.
[[nodiscard]] std::string PathChangeInWords(const sPathChanger& changer, const std::string& file,
                                            eNameless nameless = eNameless::Number);
