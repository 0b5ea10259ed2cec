#pragma once

#include "platform/workspace.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quillon::test {

// Records what it is asked to open, reveal or mail, and does none of it. Settings programs are
// installed for the panes in `installed`.
struct FakeWorkspace final : Workspace {
    std::set<SettingsPane> installed { SettingsPane::sound, SettingsPane::firewall };
    std::vector<SettingsPane> openedSettings;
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

    bool hasSettings(SettingsPane pane) const override { return installed.contains(pane); }

    bool openSettings(SettingsPane pane) override
    {
        if (!hasSettings(pane))
            return false;
        openedSettings.push_back(pane);
        return true;
    }
};

} // namespace quillon::test
