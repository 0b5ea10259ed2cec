// TXT records and service names from the network, through the decoder the Avahi backend uses
// and the phone browser's label rule. Input: one length byte, that many bytes of service name,
// then the TXT record in its DNS form.
#include "eco/mac_discovery.h"
#include "platform/txt_record.h"
#include "wire/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nameLength = std::min<size_t>(static_cast<uint8_t>(input[0]), size - 1);
    const std::string serviceName(input.substr(1, nameLength));

    const quillon::TxtItems items = quillon::decodeTxtRecord(input.substr(1 + nameLength));
    for (const auto& [key, value] : items) {
        if (key.empty() || key.size() > 255 || key.find('=') != std::string::npos)
            __builtin_trap();
    }

    // The label is shown and saved in the settings file: it must always be valid UTF-8.
    const std::string label = quillon::MacDiscovery::label(items, serviceName);
    if (!quillon::isValidUTF8(label))
        __builtin_trap();
    return 0;
}
