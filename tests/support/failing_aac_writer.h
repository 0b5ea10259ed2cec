#pragma once

#include "platform/aac_writer.h"

#include <cstddef>
#include <memory>
#include <system_error>

namespace quillon::test {

// When and how a recording's file stops taking blocks, as a filling disk makes it stop.
struct WriteFailure {
    size_t afterAppends = 0; // appends that still succeed
    std::error_code error = std::make_error_code(std::errc::no_space_on_device);
};

// A real writer that fails as the real one does once its disk is full: the append after the
// allowed ones returns the error, the file is closed with what it took before, and every later
// call returns the same error.
class FailingAacWriter final : public AacWriter {
public:
    FailingAacWriter(std::unique_ptr<AacWriter> file, WriteFailure failure)
        : m_file(std::move(file))
        , m_failure(failure)
    {
    }

    std::error_code append(const float* samples, size_t count) override
    {
        if (m_appends++ < m_failure.afterAppends)
            return m_file->append(samples, count);
        m_file->finish();
        return m_failure.error;
    }

    std::error_code finish() override
    {
        return m_appends > m_failure.afterAppends ? m_failure.error : m_file->finish();
    }

private:
    std::unique_ptr<AacWriter> m_file;
    const WriteFailure m_failure;
    size_t m_appends = 0;
};

} // namespace quillon::test
