#pragma once

#include "wire/control_type.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// Sends control datagrams to phones, as the receiver model needs to answer them.
class ControlSender {
public:
    virtual ~ControlSender() = default;

    // One control datagram in `copies` copies: the first at once, the others 0.3 s apart.
    virtual void sendToPhone(ControlType type, std::string_view text, const std::string& host, uint16_t port,
                             int copies) = 0;
};

} // namespace quillon
