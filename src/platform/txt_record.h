#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quillon {

// DNS-SD TXT items: key -> raw value bytes. A key is present exactly when it is in the map; a
// "key" entry without "=" reads as present with an empty value.
using TxtItems = std::map<std::string, std::string>;

// Decodes a TXT record in its DNS form (a sequence of strings, each one length byte followed by
// that many bytes). Entries with an empty key are ignored and only the first occurrence of a
// key counts. A length that runs past the end breaks the record: the result is then empty.
// Keys and values are untrusted bytes and are kept as they are.
TxtItems decodeTxtRecord(std::string_view record);

} // namespace quillon
