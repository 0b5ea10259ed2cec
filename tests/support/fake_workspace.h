#pragma once

#include "platform/workspace.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::test {

// Records what it is asked to open, reveal or mail, and does none of it.
struct FakeWorkspace final : Workspace {
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::filesystem::path> mailed;

    bool open(const std::string& address) override
    {
        opened.push_back(address);
        return true;
    }

    bool reveal(const std::filesystem::path& file) override
    {
        revealed.push_back(file);
        return true;
    }

    bool mailAttachment(const std::filesystem::path& file) override
    {
        mailed.push_back(file);
        return true;
    }
};

} // namespace quillon::test
