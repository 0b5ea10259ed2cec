#pragma once

#include "platform/workspace.h"

#include <string>
#include <vector>

namespace quillon::test {

// Records the addresses it is asked to open and opens nothing.
struct FakeWorkspace final : Workspace {
    std::vector<std::string> opened;

    bool open(const std::string& address) override
    {
        opened.push_back(address);
        return true;
    }
};

} // namespace quillon::test
