#include "platform/linux/avahi_dns_sd.h"

#include "platform/diagnostics.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <netinet/in.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quillon::avahi {
namespace {

// Wait before a new client after a failure, so a bus that is gone for good costs little.
constexpr unsigned kReconnectDelayMs = 1000;
// Renames tried at once when the daemon already holds the name we publish.
constexpr int kMaxLocalRenames = 32;

// Avahi wants names without the final dot of a fully qualified one.
std::string avahiName(std::string name)
{
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// The TXT items of a resolution, read through the same decoder as a record off the wire. The
// client hands them over in wire order, first string first (unlike the lists we build, which
// avahi_string_list_serialize reverses), so the record is rebuilt by walking the list.
TxtItems txtItems(AvahiStringList* list)
{
    std::string record;
    for (AvahiStringList* item = list; item != nullptr; item = avahi_string_list_get_next(item)) {
        const size_t size = std::min<size_t>(avahi_string_list_get_size(item), 255);
        record.push_back(static_cast<char>(size));
        record.append(reinterpret_cast<const char*>(avahi_string_list_get_text(item)), size);
    }
    return decodeTxtRecord(record);
}

AvahiStringList* stringList(const std::vector<std::pair<std::string, std::string>>& items)
{
    // Avahi keeps lists it builds newest first and publishes them in reverse: adding the items in
    // order puts them on the wire in order.
    AvahiStringList* list = nullptr;
    for (const auto& [key, value] : items)
        list = avahi_string_list_add_pair_arbitrary(
            list, key.c_str(), reinterpret_cast<const uint8_t*>(value.data()), value.size());
    return list;
}

} // namespace

class Core;

// One browse, resolution or publication. Its Avahi objects are touched only with the poll's
// lock held; `cancelled` only on the main queue.
class Job : public std::enable_shared_from_this<Job> {
public:
    explicit Job(Core& core) : m_core(core) {}
    virtual ~Job() = default;

    virtual void attach(AvahiClient* client) = 0; // the client runs: create what is missing
    virtual void suspend() {}                     // the daemon renames its host: hold back
    virtual void detach() = 0;                    // the client died and took our objects along
    virtual void release() = 0;                   // stop for good
    virtual void reachable(bool /*now*/) {}       // the daemon came or went

    bool cancelled = false; // main queue only

protected:
    // Runs `task` on the main queue unless the job's handle is gone by then.
    void deliver(std::function<void()> task);

    Core& m_core;
};

class Core {
public:
    explicit Core(Executor& main);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    Executor& main() { return m_main; }

    // Main queue: registers a job and starts it once the daemon runs.
    void add(const std::shared_ptr<Job>& job);
    // Main queue: stops a job for good.
    void remove(Job& job);
    // Lock held: a resolution that ended by itself.
    void forget(Job& job) { m_jobs.erase(&job); }
    // Lock held: whether the daemon can be reached, as far as the client knows.
    bool reachable() const { return m_reachable; }

private:
    class Lock {
    public:
        explicit Lock(AvahiThreadedPoll* poll) : m_poll(poll) { avahi_threaded_poll_lock(m_poll); }
        ~Lock() { avahi_threaded_poll_unlock(m_poll); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        AvahiThreadedPoll* m_poll;
    };

    static void onClientState(AvahiClient* client, AvahiClientState state, void* userdata);
    static void onReconnect(AvahiTimeout* timeout, void* userdata);
    void connect();
    void reconnectLater();
    void setReachable(bool reachable);
    std::vector<std::shared_ptr<Job>> jobs() const;

    Executor& m_main; // not owned
    AvahiThreadedPoll* m_poll = nullptr;
    AvahiTimeout* m_reconnect = nullptr;
    // Guarded by the poll's lock:
    AvahiClient* m_client = nullptr;
    bool m_running = false;
    // Taken as reachable until the client says otherwise, as watches start out.
    bool m_reachable = true;
    std::map<Job*, std::shared_ptr<Job>> m_jobs;
};

void Job::deliver(std::function<void()> task)
{
    m_core.main().post([self = shared_from_this(), task = std::move(task)] {
        if (!self->cancelled)
            task();
    });
}

namespace {

class BrowseJob final : public Job {
public:
    BrowseJob(Core& core, std::string type, std::string domain, DnsSd::BrowseHandlers handlers)
        : Job(core), m_type(avahiName(std::move(type))), m_domain(avahiName(std::move(domain))),
          m_handlers(std::move(handlers))
    {
    }

    void attach(AvahiClient* client) override
    {
        if (m_browser != nullptr)
            return;
        m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              m_type.c_str(), m_domain.c_str(), AvahiLookupFlags(0),
                                              &BrowseJob::onEvent, this);
        if (m_browser == nullptr)
            diag("dns-sd: cannot browse %s: %s", m_type.c_str(),
                 avahi_strerror(avahi_client_errno(client)));
    }

    void detach() override
    {
        m_browser = nullptr;
        removeAll();
    }

    void release() override
    {
        if (m_browser != nullptr)
            avahi_service_browser_free(m_browser);
        m_browser = nullptr;
    }

private:
    using Instance = std::pair<AvahiIfIndex, AvahiProtocol>;

    static void onEvent(AvahiServiceBrowser* /*browser*/, AvahiIfIndex interface,
                        AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                        const char* /*type*/, const char* /*domain*/,
                        AvahiLookupResultFlags /*flags*/, void* userdata)
    {
        auto& job = *static_cast<BrowseJob*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            job.added(name, { interface, protocol });
            break;
        case AVAHI_BROWSER_REMOVE:
            job.removed(name, { interface, protocol });
            break;
        case AVAHI_BROWSER_FAILURE:
            diag("dns-sd: browsing %s failed", job.m_type.c_str());
            job.removeAll();
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    // A service comes once per interface and protocol; the caller hears of the name once.
    void added(const std::string& name, Instance instance)
    {
        auto& instances = m_instances[name];
        if (instances.insert(instance).second && instances.size() == 1)
            deliver([this, name] { m_handlers.found(name); });
    }

    void removed(const std::string& name, Instance instance)
    {
        const auto it = m_instances.find(name);
        if (it == m_instances.end() || it->second.erase(instance) == 0 || !it->second.empty())
            return;
        m_instances.erase(it);
        deliver([this, name] { m_handlers.removed(name); });
    }

    void removeAll()
    {
        for (const auto& [name, instances] : m_instances)
            deliver([this, name = name] { m_handlers.removed(name); });
        m_instances.clear();
    }

    const std::string m_type;
    const std::string m_domain;
    const DnsSd::BrowseHandlers m_handlers; // main queue
    // Guarded by the poll's lock:
    AvahiServiceBrowser* m_browser = nullptr;
    std::map<std::string, std::set<Instance>> m_instances;
};

class ResolveJob final : public Job {
public:
    ResolveJob(Core& core, std::string name, std::string type, std::string domain,
               DnsSd::ResolveHandler handler)
        : Job(core), m_name(std::move(name)), m_type(avahiName(std::move(type))),
          m_domain(avahiName(std::move(domain))), m_handler(std::move(handler))
    {
    }

    void attach(AvahiClient* client) override
    {
        if (m_resolver != nullptr)
            return;
        // IPv4 queries for IPv4 addresses: daemons do not publish A records over IPv6 by default.
        m_resolver = avahi_service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                m_name.c_str(), m_type.c_str(), m_domain.c_str(),
                                                AVAHI_PROTO_INET, AvahiLookupFlags(0),
                                                &ResolveJob::onEvent, this);
        if (m_resolver == nullptr)
            end(std::nullopt);
    }

    void detach() override
    {
        m_resolver = nullptr;
        end(std::nullopt);
    }

    void release() override
    {
        if (m_resolver != nullptr)
            avahi_service_resolver_free(m_resolver);
        m_resolver = nullptr;
    }

    // Main queue: the one report, unless the time-out or the handle came first.
    void complete(const std::optional<DnsSdResolved>& result)
    {
        if (cancelled || m_completed)
            return;
        m_completed = true;
        m_handler(result);
    }

private:
    static void onEvent(AvahiServiceResolver* /*resolver*/, AvahiIfIndex /*interface*/,
                        AvahiProtocol /*protocol*/, AvahiResolverEvent event,
                        const char* /*name*/, const char* /*type*/, const char* /*domain*/,
                        const char* /*hostName*/, const AvahiAddress* address, uint16_t port,
                        AvahiStringList* txt, AvahiLookupResultFlags /*flags*/, void* userdata)
    {
        auto& job = *static_cast<ResolveJob*>(userdata);
        std::optional<DnsSdResolved> result;
        if (event == AVAHI_RESOLVER_FOUND) {
            result.emplace();
            if (address != nullptr && address->proto == AVAHI_PROTO_INET) {
                sockaddr_storage storage {};
                auto& in = reinterpret_cast<sockaddr_in&>(storage);
                in.sin_family = AF_INET;
                in.sin_port = htons(port);
                in.sin_addr.s_addr = address->data.ipv4.address;
                result->addresses.push_back(storage);
            }
            result->port = port;
            result->txt = txtItems(txt);
        }
        job.release();
        job.end(std::move(result));
    }

    // Lock held: hands the result to the main queue and leaves the registry.
    void end(std::optional<DnsSdResolved> result)
    {
        auto self = std::static_pointer_cast<ResolveJob>(shared_from_this());
        deliver([self, result = std::move(result)] { self->complete(result); });
        m_core.forget(*this);
    }

    const std::string m_name;
    const std::string m_type;
    const std::string m_domain;
    const DnsSd::ResolveHandler m_handler; // main queue
    bool m_completed = false;              // main queue
    AvahiServiceResolver* m_resolver = nullptr; // guarded by the poll's lock
};

class PublishJob final : public Job {
public:
    PublishJob(Core& core, const DnsSdService& service, DnsSd::PublishHandlers handlers)
        : Job(core), m_service(service), m_handlers(std::move(handlers))
    {
        m_service.type = avahiName(m_service.type);
        m_service.domain = avahiName(m_service.domain);
    }

    void attach(AvahiClient* client) override
    {
        if (m_group == nullptr)
            m_group = avahi_entry_group_new(client, &PublishJob::onState, this);
        if (m_group == nullptr) {
            diag("dns-sd: no entry group: %s", avahi_strerror(avahi_client_errno(client)));
            fail();
            return;
        }
        if (avahi_entry_group_is_empty(m_group))
            commit(m_group);
    }

    void suspend() override
    {
        if (m_group != nullptr)
            avahi_entry_group_reset(m_group);
    }

    void detach() override
    {
        m_group = nullptr;
        fail();
    }

    void release() override
    {
        if (m_group != nullptr)
            avahi_entry_group_free(m_group); // withdraws the service
        m_group = nullptr;
    }

private:
    static void onState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata)
    {
        auto& job = *static_cast<PublishJob*>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            job.deliver([&job, name = job.m_service.name] { job.m_handlers.published(name); });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Someone on the network holds the name: take the next one and tell the owner.
            job.rename();
            avahi_entry_group_reset(group);
            job.commit(group);
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            diag("dns-sd: publishing %s failed", job.m_service.name.c_str());
            job.fail();
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    void commit(AvahiEntryGroup* group)
    {
        AvahiStringList* txt = stringList(m_service.txt);
        int error = AVAHI_ERR_COLLISION;
        for (int attempt = 0; error == AVAHI_ERR_COLLISION && attempt < kMaxLocalRenames;
             ++attempt) {
            error = avahi_entry_group_add_service_strlst(
                group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                m_service.name.c_str(), m_service.type.c_str(), m_service.domain.c_str(), nullptr,
                static_cast<uint16_t>(m_service.port), txt);
            if (error == AVAHI_ERR_COLLISION)
                rename();
        }
        avahi_string_list_free(txt);
        if (error >= 0)
            error = avahi_entry_group_commit(group);
        if (error < 0) {
            diag("dns-sd: cannot publish %s: %s", m_service.name.c_str(), avahi_strerror(error));
            fail();
        }
    }

    void rename()
    {
        char* next = avahi_alternative_service_name(m_service.name.c_str());
        if (next != nullptr)
            m_service.name = next;
        avahi_free(next);
    }

    void fail()
    {
        deliver([this] { m_handlers.failed(); });
    }

    DnsSdService m_service;                 // the name is guarded by the poll's lock
    const DnsSd::PublishHandlers m_handlers; // main queue
    AvahiEntryGroup* m_group = nullptr;      // guarded by the poll's lock
};

class WatchJob final : public Job {
public:
    WatchJob(Core& core, DnsSd::ReachableHandler handler) : Job(core), m_handler(std::move(handler)) {}

    // Makes nothing in the daemon; it only hears of the daemon coming and going.
    void attach(AvahiClient* /*client*/) override {}
    void detach() override {}
    void release() override {}
    void reachable(bool now) override
    {
        deliver([this, now] { m_handler(now); });
    }

private:
    const DnsSd::ReachableHandler m_handler; // main queue
};

class Handle final : public DnsSdHandle {
public:
    Handle(std::weak_ptr<Core> core, std::shared_ptr<Job> job)
        : m_core(std::move(core)), m_job(std::move(job))
    {
    }
    ~Handle() override
    {
        m_job->cancelled = true;
        if (const auto core = m_core.lock())
            core->remove(*m_job);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

private:
    std::weak_ptr<Core> m_core;
    std::shared_ptr<Job> m_job;
};

} // namespace

Core::Core(Executor& main) : m_main(main), m_poll(avahi_threaded_poll_new())
{
    if (m_poll == nullptr) {
        diag("dns-sd: no Avahi poll");
        return;
    }
    const AvahiPoll* api = avahi_threaded_poll_get(m_poll);
    m_reconnect = api->timeout_new(api, nullptr, &Core::onReconnect, this);
    connect(); // before the poll thread starts, so no lock is needed yet
    if (avahi_threaded_poll_start(m_poll) < 0)
        diag("dns-sd: cannot start the Avahi poll thread");
}

Core::~Core()
{
    if (m_poll == nullptr)
        return;
    avahi_threaded_poll_stop(m_poll); // joins the poll thread: no callback runs from here on
    if (m_client != nullptr)
        avahi_client_free(m_client); // also frees every browser, resolver and entry group
    if (m_reconnect != nullptr)
        avahi_threaded_poll_get(m_poll)->timeout_free(m_reconnect);
    avahi_threaded_poll_free(m_poll);
}

void Core::add(const std::shared_ptr<Job>& job)
{
    if (m_poll == nullptr) {
        job->reachable(false); // no poll, no daemon: nothing will ever run
        return;
    }
    Lock lock(m_poll);
    m_jobs.emplace(job.get(), job);
    if (m_running)
        job->attach(m_client);
    // A new watch takes the daemon as reachable.
    if (!m_reachable)
        job->reachable(false);
}

void Core::remove(Job& job)
{
    if (m_poll == nullptr)
        return;
    Lock lock(m_poll);
    job.release();
    m_jobs.erase(&job);
}

std::vector<std::shared_ptr<Job>> Core::jobs() const
{
    std::vector<std::shared_ptr<Job>> all;
    for (const auto& [key, job] : m_jobs)
        all.push_back(job);
    return all;
}

void Core::connect()
{
    int error = 0;
    // NO_FAIL: a missing daemon is waited for instead of failing the client.
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                           &Core::onClientState, this, &error);
    if (client == nullptr) {
        diag("dns-sd: no Avahi client: %s", avahi_strerror(error));
        setReachable(false);
        reconnectLater();
    }
    m_client = client;
}

void Core::setReachable(bool reachable)
{
    if (reachable == m_reachable)
        return;
    m_reachable = reachable;
    for (const auto& job : jobs())
        job->reachable(reachable);
}

void Core::reconnectLater()
{
    timeval when {};
    avahi_elapse_time(&when, kReconnectDelayMs, 0);
    avahi_threaded_poll_get(m_poll)->timeout_update(m_reconnect, &when);
}

// Poll thread, lock held. Also called from inside avahi_client_new, before it returns the client.
void Core::onClientState(AvahiClient* client, AvahiClientState state, void* userdata)
{
    auto& core = *static_cast<Core*>(userdata);
    core.m_client = client;
    core.m_running = state == AVAHI_CLIENT_S_RUNNING;
    // While the daemon registers its host name it runs; it just holds our services back.
    core.setReachable(state != AVAHI_CLIENT_CONNECTING && state != AVAHI_CLIENT_FAILURE);
    // Work on a copy: jobs may leave the registry while they react.
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        for (const auto& job : core.jobs())
            job->attach(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        for (const auto& job : core.jobs())
            job->suspend();
        break;
    case AVAHI_CLIENT_FAILURE:
        diag("dns-sd: Avahi client failed: %s", avahi_strerror(avahi_client_errno(client)));
        for (const auto& job : core.jobs())
            job->detach();
        // The dead client is freed outside its own callback.
        core.reconnectLater();
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void Core::onReconnect(AvahiTimeout* timeout, void* userdata)
{
    auto& core = *static_cast<Core*>(userdata);
    avahi_threaded_poll_get(core.m_poll)->timeout_update(timeout, nullptr);
    if (core.m_client != nullptr)
        avahi_client_free(core.m_client);
    core.m_client = nullptr;
    core.connect();
}

} // namespace quillon::avahi

namespace quillon {

using avahi::BrowseJob;
using avahi::Handle;
using avahi::PublishJob;
using avahi::ResolveJob;
using avahi::WatchJob;

AvahiDnsSd::AvahiDnsSd(Executor& main) : m_core(std::make_shared<avahi::Core>(main)) {}

AvahiDnsSd::~AvahiDnsSd() = default;

std::unique_ptr<DnsSdHandle> AvahiDnsSd::browse(const std::string& type, const std::string& domain,
                                                BrowseHandlers handlers)
{
    auto job = std::make_shared<BrowseJob>(*m_core, type, domain, std::move(handlers));
    m_core->add(job);
    return std::make_unique<Handle>(m_core, job);
}

std::unique_ptr<DnsSdHandle> AvahiDnsSd::resolve(const std::string& name, const std::string& type,
                                                 const std::string& domain,
                                                 std::chrono::milliseconds timeout,
                                                 ResolveHandler handler)
{
    auto job = std::make_shared<ResolveJob>(*m_core, name, type, domain, std::move(handler));
    m_core->add(job);
    m_core->main().postAfter(timeout, [weakJob = std::weak_ptr<ResolveJob>(job),
                                       weakCore = std::weak_ptr<avahi::Core>(m_core)] {
        const auto job = weakJob.lock();
        if (!job)
            return;
        if (const auto core = weakCore.lock())
            core->remove(*job);
        job->complete(std::nullopt);
    });
    return std::make_unique<Handle>(m_core, job);
}

std::unique_ptr<DnsSdHandle> AvahiDnsSd::publish(const DnsSdService& service,
                                                 PublishHandlers handlers)
{
    auto job = std::make_shared<PublishJob>(*m_core, service, std::move(handlers));
    m_core->add(job);
    return std::make_unique<Handle>(m_core, job);
}

std::unique_ptr<DnsSdHandle> AvahiDnsSd::watch(ReachableHandler handler)
{
    auto job = std::make_shared<WatchJob>(*m_core, std::move(handler));
    m_core->add(job);
    return std::make_unique<Handle>(m_core, job);
}

} // namespace quillon
