/*
 * Hands back the two folders given at construction, unchanged for the object's life. Nothing here
 * creates them or checks that they exist.
 */
#pragma once

#include "platform/user_folders.h"

namespace quillon::test {

// User folders wherever the test puts them (usually inside a TempFolder).
class FixedUserFolders final : public UserFolders {
public:
    FixedUserFolders(std::optional<std::filesystem::path> documentsFolder, std::filesystem::path temporaryFolder)
        : m_documents(std::move(documentsFolder))
        , m_temporary(std::move(temporaryFolder))
    {
    }

    // Empty when the test passed nullopt, which plays a user without a documents folder.
    std::optional<std::filesystem::path> documents() const override { return m_documents; }
    std::filesystem::path temporary() const override { return m_temporary; }

private:
    std::optional<std::filesystem::path> m_documents;
    std::filesystem::path m_temporary;
};

} // namespace quillon::test
