#pragma once

#include "platform/mic_source.h"

#include <memory>
#include <vector>

namespace quillon::test {

// A scripted microphone, owned by the test; source() makes the MicSource a capture owns.
// push() hands a block over on the calling thread, which stands for the delivery thread.
struct FakeMic {
    bool startSucceeds = true;
    int starts = 0;
    int stops = 0;
    MicSource::BlockHandler handler; // set while running

    void push(std::vector<float> block)
    {
        if (handler)
            handler(std::move(block));
    }

    std::unique_ptr<MicSource> source()
    {
        class Source final : public MicSource {
        public:
            explicit Source(FakeMic& mic) : m_mic(mic) {}
            ~Source() override { m_mic.handler = nullptr; }
            bool start(BlockHandler onBlock) override
            {
                ++m_mic.starts;
                if (m_mic.startSucceeds)
                    m_mic.handler = std::move(onBlock);
                return m_mic.startSucceeds;
            }
            void stop() override
            {
                ++m_mic.stops;
                m_mic.handler = nullptr;
            }

        private:
            FakeMic& m_mic;
        };
        return std::make_unique<Source>(*this);
    }
};

} // namespace quillon::test
