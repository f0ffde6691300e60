#pragma once

#include <string>

namespace ks::test {

// A link at `link` to an existing file or folder `target`, made the way another program of the user
// could make one, for one scope. Under Wine it is a Unix symbolic link made by the Unix `ln` (Wine's
// CreateSymbolicLinkW makes nothing, and Windows programs see the Unix link as a reparse point); on
// Windows a symbolic link. The end removes the link itself, never what it leads to.
class path_link {
public:
    path_link(const std::wstring& link, const std::wstring& target);
    ~path_link();
    path_link(const path_link&) = delete;
    path_link& operator=(const path_link&) = delete;

    // Whether the link is there (the constructor also reports a failure to the running test).
    bool made() const noexcept { return made_; }

private:
    std::wstring link_;
    bool made_ = false;
};

} // namespace ks::test
