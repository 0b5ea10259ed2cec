#include "eco/mac_discovery.h"

#include "wire/utf8_text.h"
#include "wire/phone_port.h"

#include <unicode/coll.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillon {
namespace {

constexpr std::chrono::milliseconds kResolveTimeout { 5000 };

// A TXT value as text: absent, or its UTF-8 text, or "" when the bytes are not UTF-8.
std::optional<std::string> itemText(const TxtItems& items, const std::string& key)
{
    const auto it = items.find(key);
    if (it == items.end())
        return std::nullopt;
    return isValidUTF8(it->second) ? it->second : std::string();
}

// Nothing left once space separators and tabs are trimmed; line breaks count as content.
bool isBlank(const std::string& text)
{
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    for (int32_t at = 0; at < unicode.length(); at = unicode.moveIndex32(at, 1)) {
        const UChar32 c = unicode.char32At(at);
        if (c != u'\t' && u_charType(c) != U_SPACE_SEPARATOR)
            return false;
    }
    return true;
}

// A model-number-like name ("SM-G991B" has a letter after the dash, so it is not one).
bool looksLikeModelNumber(const icu::UnicodeString& text)
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UParseError parseError {};
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString(u"^[A-Za-z]{1,5}-?\\d[\\w-]*$"), 0, parseError, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (!pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    // The whole text: a search would also match before a final line break.
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

} // namespace

MacDiscovery::MacDiscovery(DnsSd& dnsSd) : m_dnsSd(dnsSd)
{
    // The C and POSIX locales come out as en_US_POSIX, whose collation orders ASCII by code
    // point and so would put every capital first: take the root order there.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getName(), "en_US_POSIX") == 0)
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status))
        m_collator.reset();
    else
        m_collator->setStrength(icu::Collator::SECONDARY); // ignores case, keeps accents
}

MacDiscovery::~MacDiscovery() = default;

void MacDiscovery::start()
{
    stop();
    m_browser = m_dnsSd.browse(
        kServiceType, kDomain,
        { [this](const std::string& name) { resolve(name); },
          [this](const std::string& name) { forget(name); } });
    m_watch = m_dnsSd.watch([this](bool reachable) {
        m_reachable = reachable;
        changed();
    });
}

void MacDiscovery::stop()
{
    m_browser.reset();
    m_watch.reset();
    m_reachable = true;
    m_resolving.clear();
    m_found.clear();
    m_devices.clear();
    m_platforms.clear();
    m_platformOf.clear();
    changed();
}

void MacDiscovery::setOwnServiceName(std::string name)
{
    m_ownServiceName = std::move(name);
    m_resolving.erase(m_ownServiceName);
    if (m_found.erase(m_ownServiceName) > 0)
        publish();
}

void MacDiscovery::resolve(const std::string& name)
{
    if (m_resolving.contains(name) || name == m_ownServiceName)
        return;
    m_resolving[name] = m_dnsSd.resolve(
        name, kServiceType, kDomain, kResolveTimeout,
        [this, name](std::optional<DnsSdResolved> service) {
            // A copy: finishing removes the resolution, and with it this handler.
            const std::string serviceName = name;
            if (service)
                addResolved(serviceName, *service);
            else
                endResolution(serviceName);
        });
}

void MacDiscovery::forget(const std::string& name)
{
    m_found.erase(name);
    m_resolving.erase(name);
    publish();
}

void MacDiscovery::endResolution(const std::string& name)
{
    // A phone listed before stays listed: only a removal takes it off.
    m_resolving.erase(name);
}

void MacDiscovery::addResolved(const std::string& name, const DnsSdResolved& service)
{
    if (const std::optional<std::string> host = firstIPv4(service.addresses)) {
        const std::optional<std::string> platform = itemText(service.txt, "platform");
        if (platform && !platform->empty())
            m_platformOf[*host] = lowercased(*platform);
        m_found[name] = DiscoveredDevice { name, *host, service.port,
                                           itemText(service.txt, "role").value_or(""),
                                           label(service.txt, name) };
        publish();
    }
    m_resolving.erase(name);
}

void MacDiscovery::publish()
{
    // m_found is ordered by service name, so the first device of a host is the one whose name
    // sorts first; only a device on the preferred port takes its place.
    std::vector<DiscoveredDevice> kept;
    std::map<std::string, size_t> slotOfHost;
    for (const auto& [name, device] : m_found) {
        const auto [slot, isNew] = slotOfHost.try_emplace(device.host, kept.size());
        if (isNew)
            kept.push_back(device);
        else if (device.port == kPhonePort && kept[slot->second].port != kPhonePort)
            kept[slot->second] = device;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [this](const DiscoveredDevice& a, const DiscoveredDevice& b) {
                         if (!m_collator)
                             return a.device < b.device;
                         UErrorCode status = U_ZERO_ERROR;
                         return m_collator->compareUTF8(a.device, b.device, status) == UCOL_LESS;
                     });

    std::map<std::string, std::string> platforms;
    for (const DiscoveredDevice& device : kept) {
        const auto it = m_platformOf.find(device.host);
        if (it != m_platformOf.end())
            platforms[device.host] = it->second;
    }
    m_devices = std::move(kept);
    m_platforms = std::move(platforms);
    changed();
}

std::optional<std::string> MacDiscovery::firstIPv4(const std::vector<sockaddr_storage>& addresses)
{
    for (const sockaddr_storage& address : addresses) {
        if (address.ss_family != AF_INET)
            continue;
        char host[NI_MAXHOST];
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in), host,
                        sizeof host, nullptr, 0, NI_NUMERICHOST)
            == 0)
            return std::string(host);
    }
    return std::nullopt;
}

std::string MacDiscovery::label(const TxtItems& items, const std::string& serviceName)
{
    if (const std::optional<std::string> name = itemText(items, "name"); name && !isBlank(*name))
        return *name;
    // Through UTF-16 and back: valid text is unchanged, a broken service name gets U+FFFD, so the
    // label (saved in the settings) is always valid UTF-8.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        itemText(items, "device").value_or(serviceName));
    for (const char16_t* prefix : { u"UnifiedRouter_", u"Host_", u"Client_" }) {
        const icu::UnicodeString unicodePrefix(prefix);
        if (text.startsWith(unicodePrefix))
            text.remove(0, unicodePrefix.length());
    }
    std::string result;
    text.toUTF8String(result);
    return looksLikeModelNumber(text) ? "Phone (" + result + ")" : result;
}

} // namespace quillon
