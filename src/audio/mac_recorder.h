#pragma once

#include "audio/audio_format.h"
#include "platform/aac_writer.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/serial_queue.h"
#include "platform/user_folders.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quillon {

// Writes what one phone plays on the Mac to an AAC file in the recordings folder. Appending
// runs on the recorder's own serial queue, so neither the network queue nor the mixer's lock
// waits for the disk. Shared: the mixer keeps a reference while it hands over a block.
class MacRecorder {
public:
    // What creating a recorder needs. Not owned; must outlive every recorder made with it.
    struct Services {
        const UserFolders& folders;
        AacWriterFactory createWriter;
        const Clock& clock; // wall time names the file
        Dispatch& dispatch; // makes each recorder's queue
    };

    // The samples handed in and the file: 32-bit float, 48 kHz mono, encoded at 96 kb/s.
    static constexpr AacFormat kFormat { AudioFormat::kSampleRate, 1, 96000 };

    // "Recordings" in the user's Documents, or in the temporary folder when there is no
    // Documents folder. Created with its parents when missing; a failure is ignored here.
    static std::filesystem::path folder(const UserFolders& folders);

    // Told once, on the recorder's queue, when the file could not be written (a full disk gives
    // std::errc::no_space_on_device). By then the file is closed and keeps every whole second
    // that reached the disk; later blocks are dropped.
    using FailureHandler = std::function<void(const std::filesystem::path& url, std::error_code error)>;

    // Creates the recording file for a phone name; null when the file cannot be created.
    // Never replaces a file: when the name is taken, " 2", " 3", … go before ".m4a".
    static std::shared_ptr<MacRecorder> create(const Services& services, const std::string& name,
                                               FailureHandler onFailure = {});

    // Finishes every recording still open in this process, each after the blocks queued before.
    // For the end of the program (normal exit, or a termination signal handled on the main
    // loop), so that the last second, still gathered in memory, reaches the file. Not for a
    // signal handler itself.
    static void closeAllOpen();

    // Closes the file when closeAndWait() was not called.
    ~MacRecorder();
    MacRecorder(const MacRecorder&) = delete;
    MacRecorder& operator=(const MacRecorder&) = delete;

    const std::filesystem::path& url() const { return m_url; }

    // Queues the samples for appending and returns at once. Does nothing once closed or failed.
    void write(std::vector<float> samples);

    // Finishes the file on the recorder's queue after every block queued before and waits for
    // it. Must not be called from that queue.
    void closeAndWait();

private:
    MacRecorder(std::filesystem::path url, std::unique_ptr<AacWriter> file,
                std::unique_ptr<SerialQueue> queue, FailureHandler onFailure);

    const std::filesystem::path m_url;
    const FailureHandler m_onFailure;
    std::unique_ptr<AacWriter> m_file;    // touched only on m_queue; null once closed
    std::unique_ptr<SerialQueue> m_queue; // "quillon.recorder"; destroyed before m_file
};

} // namespace quillon
