#pragma once

#include <functional>
#include <vector>

namespace quillon {

// The default input device, recorded as float 48 kHz mono.
class MicSource {
public:
    // Receives each block as a fresh vector, on the source's own delivery thread, one block at a
    // time.
    using BlockHandler = std::function<void(std::vector<float> block)>;

    virtual ~MicSource() = default; // stops

    // Starts recording; false when it could not start (nothing runs then).
    virtual bool start(BlockHandler onBlock) = 0;

    // Stops recording. Once it returns the handler is not running and is not called again.
    // Must not be called from the handler.
    virtual void stop() = 0;
};

} // namespace quillon
