#pragma once

#include <cstdint>
#include <string_view>

namespace quillon::Eco {

// The CRC-32 of ISO-HDLC, IEEE 802.3 and zlib (reflected, polynomial 0xEDB88320): 0 for no
// bytes, 0xCBF43926 for "123456789". Callable from any thread.
uint32_t crc32(std::string_view bytes);

} // namespace quillon::Eco
