/*
 * Keeps browses, resolutions, publications and watches in one shared state, and each call that
 * starts one returns a handle whose destruction erases it again. The scripting calls look entries
 * up there and run their handlers before returning. A handler may start or drop entries, so it is
 * copied or moved out of its map before it runs. There are no locks, so everything has to happen
 * on one thread.
 */
#include "fake_dns_sd.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <functional>
#include <utility>
#include <set>

namespace quillon::test {

struct FakeDnsSd::State {
    struct BrowseEntry {
        Browse browse;
        BrowseHandlers handlers;
    };
    struct ResolveEntry {
        std::string name;
        std::chrono::milliseconds timeout;
        ResolveHandler handler;
    };
    struct PublishEntry {
        DnsSdService service;
        PublishHandlers handlers;
    };
    // One counter serves all four maps, so an id belongs to a single entry and erase() can try
    // each map without hitting a stranger.
    int next = 0;
    std::set<std::string> names; // on the network
    std::map<int, BrowseEntry> browses;
    std::map<int, ReachableHandler> watches;
    std::map<int, ResolveEntry> resolutions;
    std::map<int, PublishEntry> publications;

    // Takes the oldest match, as ids rise with each start. The entry is gone before the caller
    // runs the handler, so the handler may resolve the same name again, and each resolution is
    // answered at most once.
    std::optional<ResolveHandler> takeResolution(const std::string& name)
    {
        for (auto it = resolutions.begin(); it != resolutions.end(); ++it) {
            if (it->second.name == name) {
                ResolveHandler handler = std::move(it->second.handler);
                resolutions.erase(it);
                return handler;
            }
        }
        return std::nullopt;
    }

    // A copy of the handlers: calling them may withdraw the publication.
    std::optional<PublishHandlers> publication(const std::string& requestedName) const
    {
        for (const auto& [id, entry] : publications) {
            if (entry.service.name == requestedName)
                return entry.handlers;
        }
        return std::nullopt;
    }

    // Erasing an absent id does nothing, so a handle may outlive a resolution that has already
    // finished.
    void erase(int id)
    {
        browses.erase(id);
        resolutions.erase(id);
        publications.erase(id);
        watches.erase(id);
    }
};

namespace {

class FakeHandle final : public DnsSdHandle {
public:
    explicit FakeHandle(std::function<void()> onDestroy) : m_onDestroy(std::move(onDestroy)) {}
    ~FakeHandle() override { m_onDestroy(); }

private:
    std::function<void()> m_onDestroy;
};

} // namespace

DnsSdResolved resolvedAt(const std::string& ipv4, int port, TxtItems txt)
{
    DnsSdResolved resolved;
    sockaddr_storage storage {};
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    // The address carries the port in network byte order and only its low 16 bits; `resolved.port`
    // below keeps the plain int.
    in.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton returns 1 only for valid dotted IPv4. Other text leaves `addresses` empty, while
    // port and txt are still filled in.
    if (inet_pton(AF_INET, ipv4.c_str(), &in.sin_addr) == 1)
        resolved.addresses.push_back(storage);
    resolved.port = port;
    resolved.txt = std::move(txt);
    return resolved;
}

FakeDnsSd::FakeDnsSd() : m_state(std::make_shared<State>()) {}

std::unique_ptr<DnsSdHandle> FakeDnsSd::handle(int id) const
{
    // The weak pointer lets a handle outlive the fake: once the state is gone, lock() yields null
    // and there is nothing to erase.
    return std::make_unique<FakeHandle>([weak = std::weak_ptr(m_state), id] {
        if (const auto state = weak.lock())
            state->erase(id);
    });
}

FakeDnsSd::~FakeDnsSd() = default;

std::unique_ptr<DnsSdHandle> FakeDnsSd::browse(const std::string& type, const std::string& domain,
                                               BrowseHandlers handlers)
{
    const int id = m_state->next++;
    m_state->browses[id] = { { type, domain }, std::move(handlers) };
    return handle(id);
}

std::unique_ptr<DnsSdHandle> FakeDnsSd::resolve(const std::string& name, const std::string&,
                                                const std::string&,
                                                std::chrono::milliseconds timeout,
                                                ResolveHandler handler)
{
    const int id = m_state->next++;
    m_state->resolutions[id] = { name, timeout, std::move(handler) };
    return handle(id);
}

std::unique_ptr<DnsSdHandle> FakeDnsSd::publish(const DnsSdService& service,
                                                PublishHandlers handlers)
{
    const int id = m_state->next++;
    m_state->publications[id] = { service, std::move(handlers) };
    return handle(id);
}

std::unique_ptr<DnsSdHandle> FakeDnsSd::watch(ReachableHandler handler)
{
    const int id = m_state->next++;
    m_state->watches[id] = std::move(handler);
    return handle(id);
}

void FakeDnsSd::setReachable(bool reachable)
{
    // Copies throughout: a handler may start or stop any of them.
    for (const auto& [id, handler] : std::map(m_state->watches))
        handler(reachable);
    // Coming back only informs the watches; no name is found again and no publication is confirmed
    // by it.
    if (reachable)
        return;
    // The set is emptied before any handler runs, so a name that a handler makes appear again is
    // kept. Two names and two browses give four removed() calls.
    for (const std::string& name : std::exchange(m_state->names, {}))
        for (const auto& [id, entry] : std::map(m_state->browses))
            entry.handlers.removed(name);
    // Copied only now, so publications withdrawn by the handlers above are not failed. One
    // withdrawn during this loop still hears failed().
    for (const auto& [id, entry] : std::map(m_state->publications))
        entry.handlers.failed();
}

void FakeDnsSd::appear(const std::string& name)
{
    m_state->names.insert(name);
    // Copies: a handler may start or stop browsing.
    for (const auto& [id, entry] : std::map(m_state->browses))
        entry.handlers.found(name);
}

void FakeDnsSd::disappear(const std::string& name)
{
    // The browses are told even if the name was not in the set.
    m_state->names.erase(name);
    for (const auto& [id, entry] : std::map(m_state->browses))
        entry.handlers.removed(name);
}

bool FakeDnsSd::resolveSucceeds(const std::string& name, DnsSdResolved service)
{
    auto handler = m_state->takeResolution(name);
    if (handler)
        (*handler)(std::move(service));
    return handler.has_value();
}

bool FakeDnsSd::resolveFails(const std::string& name)
{
    // With two resolutions of one name running, this fails the older; a second call is needed for
    // the other.
    auto handler = m_state->takeResolution(name);
    if (handler)
        (*handler)(std::nullopt);
    return handler.has_value();
}

std::vector<FakeDnsSd::Browse> FakeDnsSd::browses() const
{
    std::vector<Browse> all;
    for (const auto& [id, entry] : m_state->browses)
        all.push_back(entry.browse);
    return all;
}

std::map<std::string, std::chrono::milliseconds> FakeDnsSd::resolving() const
{
    std::map<std::string, std::chrono::milliseconds> all;
    // emplace keeps the first entry of a name, so of two resolutions with time-outs 100 and 200
    // ms, started in that order, the map shows 100.
    for (const auto& [id, entry] : m_state->resolutions)
        all.emplace(entry.name, entry.timeout);
    return all;
}

std::vector<DnsSdService> FakeDnsSd::publications() const
{
    std::vector<DnsSdService> all;
    for (const auto& [id, entry] : m_state->publications)
        all.push_back(entry.service);
    return all;
}

bool FakeDnsSd::confirmPublication(const std::string& requestedName, const std::string& finalName)
{
    // The entry stays and keeps its requested name. A publication asked for as "A" and confirmed
    // as "A (2)" is still found under "A", and can be failed later.
    const auto handlers = m_state->publication(requestedName);
    if (handlers)
        handlers->published(finalName);
    return handlers.has_value();
}

bool FakeDnsSd::failPublication(const std::string& requestedName)
{
    const auto handlers = m_state->publication(requestedName);
    if (handlers)
        handlers->failed();
    return handlers.has_value();
}

} // namespace quillon::test
