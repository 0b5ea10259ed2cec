#pragma once

#include "platform/dns_sd.h"
#include "platform/executor.h"

#include <memory>

namespace quillon {

namespace avahi {
class Core;
}

// DNS-SD through the Avahi daemon (avahi-client on the system bus).
//
// Threading: Avahi runs on its own AvahiThreadedPoll thread. Calls from the main queue (browse,
// resolve, publish, destroying a handle) take the poll's lock; Avahi's callbacks run on the poll
// thread with that lock held, only record what happened and post a task to the main queue. The
// caller's handlers run in those tasks, so no Avahi lock is held while calling out and handlers
// may start or stop other work freely.
//
// The daemon being away (or the bus) is no crash, and watches hear of it: every browsed name is
// reported removed, pending resolutions fail, publications report failure, and a new client waits
// for the daemon (or is made again each second while the bus is away); once the daemon runs
// again, browsing resumes and services are published again. Resolution time-outs
// run on the main queue, since Avahi's resolver has none we could choose.
class AvahiDnsSd final : public DnsSd {
public:
    explicit AvahiDnsSd(Executor& main); // not owned; outlives this object
    ~AvahiDnsSd() override;

    std::unique_ptr<DnsSdHandle> browse(const std::string& type, const std::string& domain,
                                        BrowseHandlers handlers) override;
    std::unique_ptr<DnsSdHandle> resolve(const std::string& name, const std::string& type,
                                         const std::string& domain,
                                         std::chrono::milliseconds timeout,
                                         ResolveHandler handler) override;
    std::unique_ptr<DnsSdHandle> publish(const DnsSdService& service,
                                         PublishHandlers handlers) override;
    std::unique_ptr<DnsSdHandle> watch(ReachableHandler handler) override;

private:
    std::shared_ptr<avahi::Core> m_core; // handles hold it weakly and may outlive it
};

} // namespace quillon
