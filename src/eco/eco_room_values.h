#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The value rules that every room text rests on: room codes, member names, IPv4 addresses,
// owner and song ids, the roster digest. Pure functions, callable from any thread.
namespace quillon::EcoRoom {

// Crockford's Base32: digits and upper-case letters without I, L, O and U.
inline constexpr std::string_view codeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr size_t kCodeLength = 6;
// Role letters a member declares when it joins; "x" marks a removal in a member record.
inline constexpr std::string_view roles = "rcd";
inline constexpr char kRemovedRole = 'x';
// Queue operations: add at the end, play next, remove.
inline constexpr std::string_view queueOps = "anr";
// Names on the wire (join, member record, announcement) have at most this many UTF-8 bytes.
inline constexpr size_t kMaxNameBytes = 24;

bool isRole(char letter);
bool isQueueOp(char letter);

// A code from the low 30 bits: six groups of 5 bits, the highest first.
std::string makeCode(uint64_t randomBits);

// Exactly six characters of the alphabet: the form of a code on the wire.
bool isValidCode(std::string_view text);

// The text without its white space and line breaks at both ends (whole characters, the
// Unicode White_Space property). Ill-formed UTF-8 is repaired first.
std::string trimWhiteSpace(std::string_view text);

// Nothing but spaces and tabs (also when empty). Ill-formed UTF-8 is repaired first.
bool isBlank(std::string_view text);

// The code a person typed: white space trimmed, "-" and " " skipped, letters upper-cased, O read
// as 0 and I and L as 1; nothing unless exactly six characters of the alphabet remain.
std::optional<std::string> normalizeCode(std::string_view typed);

// A name fit for a room text: "|", "," and control characters removed, space separators trimmed
// at both ends, then cut on whole characters to `limitBytes`. Ill-formed UTF-8 is repaired first.
std::string sanitizeName(std::string_view text, size_t limitBytes);

// Dotted quad of 1 to 3 ASCII digits per part, each at most 255; leading zeros allowed.
bool isValidIPv4(std::string_view text);

// Four lower-case base-36 characters: a device id, or an id derived by ownerId.
bool isOwnerId(std::string_view text);

// Exactly six characters of 0-9 and a-f.
bool isValidSongId(std::string_view text);

// The owner id of a phone that is not in the sync layer: "x" and three base-36 digits from a
// 31-multiplier hash of the text's UTF-16 units.
std::string ownerId(std::string_view text);

// A 30-bit summary of a roster's ids, whatever their order (FNV-1a over the sorted ids, each
// followed by "|").
int64_t rosterDigest(std::vector<std::string_view> ids);

// A name field as received: at most kMaxNameBytes bytes, used unchanged.
bool isNameField(std::string_view text);

// The "index/total" field of member records and queue chunks: two parts of 1 or 2 base-36 digits.
std::optional<std::pair<int, int>> parseIndexAndTotal(std::string_view text);

} // namespace quillon::EcoRoom
