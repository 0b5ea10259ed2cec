#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace quillon {

// What an AAC file is made of: the rate and channel count of the float samples handed in (and
// of the file), and the encoder's bit rate.
struct AacFormat {
    int sampleRate = 48000;
    int channels = 1;
    int bitRate = 96000;
};

// An AAC file (MPEG-4 audio, ".m4a") being written from 32-bit float samples. Not thread-safe:
// one thread (the owner's queue) at a time.
class AacWriter {
public:
    // Finishes the file when finish() was not called.
    virtual ~AacWriter() = default;

    // Appends interleaved samples (plain samples for mono). An error when the block could not be
    // encoded or written (std::errc::no_space_on_device for a full disk): the file then keeps
    // what reached the disk whole, is closed, and every later call returns that error. When
    // nothing whole had reached the disk, the file is removed instead.
    virtual std::error_code append(const float* samples, size_t count) = 0;

    // Encodes what is buffered, writes the rest and closes the file; a file that was given no
    // samples is removed, since it would not play. Later calls return the same result; appends
    // after a finish that went well give std::errc::bad_file_descriptor.
    virtual std::error_code finish() = 0;
};

// Creates a new AAC file at `path`. Never replaces an existing file: then the result is null and
// `error` is std::errc::file_exists; other failures give null and another error.
using AacWriterFactory = std::function<std::unique_ptr<AacWriter>(
    const std::filesystem::path& path, const AacFormat& format, std::error_code& error)>;

} // namespace quillon
