/*
 * Works out whether the machine has a network path and tells observers when the answer changes.
 * Every reading goes through currentReachabilityStatus(), which prefers the forced status and
 * otherwise looks at the kernel's routing tables. Mode setters and the poll timer both end in
 * changed(), which compares the reading with last_ and posts only while the notifier runs. Polling
 * needs an object owned by a shared_ptr, because the timer holds it weakly.
 */
#include "kit/net/Reachability.h"

#include "kit/base/Config.h"
#include "kit/base/Shared.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <fstream>
#include <sstream>
#include <string>

namespace kit {

namespace {

// /proc/net/route lists IPv4 routes with hex destination "00000000" for the default;
// /proc/net/ipv6_route has an all-zero destination with prefix length 00.
bool hasDefaultRoute() {
    // A table that cannot be opened yields no lines, so it counts as having no default route.
    std::ifstream v4("/proc/net/route");
    std::string line;
    std::getline(v4, line); // header
    while (std::getline(v4, line)) {
        std::istringstream in(line);
        std::string iface, dest, gateway;
        unsigned flags = 0;
        in >> iface >> dest >> gateway >> std::hex >> flags;
        // The flags column is hexadecimal and its lowest bit marks a route that is up: "eth0
        // 00000000 0102A8C0 0003" gives flags 3, and 3 & 1 is 1, so it counts.
        if (iface != "lo" && dest == "00000000" && (flags & 0x1)) return true;
    }
    std::ifstream v6("/proc/net/ipv6_route");
    while (std::getline(v6, line)) {
        std::istringstream in(line);
        std::string dest, prefix, src, srcPrefix, next, metric, ref, use, flags, iface;
        in >> dest >> prefix >> src >> srcPrefix >> next >> metric >> ref >> use >> flags >> iface;
        // A default entry whose next hop is all zeros is passed over, so an IPv6 route counts only
        // when it names a gateway.
        if (iface != "lo" && !iface.empty() && dest == std::string(32, '0') && prefix == "00" &&
            next != std::string(32, '0'))
            return true;
    }
    return false;
}

} // namespace

Reachability::Reachability() {
    // notifying_ is still false here, so setMode() only stores values; polling or posting would
    // need weak_from_this(), which is empty during construction.
    setMode(Config::current().text("reachability", "wifi"));
    last_ = currentReachabilityStatus();
}

Reachability::~Reachability() {
    if (pollTimer_) pollTimer_->invalidate();
}

std::shared_ptr<Reachability> Reachability::shared() {
    return kit::shared<Reachability>();
}

int Reachability::status() {
    auto r = shared();
    return r ? r->currentReachabilityStatus() : NotReachable;
}

NetworkStatus Reachability::systemStatus() {
    return hasDefaultRoute() ? ReachableViaWiFi : NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    return forced_ ? *forced_ : systemStatus();
}

// Names are matched exactly; an unknown or empty one falls to the last branch and forces Wi-Fi.
void Reachability::setMode(std::string_view mode) {
    if (mode == "auto" || mode == "automatic") {
        setAutomatic();
    } else if (mode == "none") {
        setForcedStatus(NotReachable);
    } else if (mode == "wwan" || mode == "mobile" || mode == "cellular") {
        setForcedStatus(ReachableViaWWAN);
    } else {
        setForcedStatus(ReachableViaWiFi);
    }
}

void Reachability::setForcedStatus(int status) {
    // Clamps to the enum's range: -5 becomes 0, 1 stays 1 and 7 becomes 2.
    forced_ = NetworkStatus(status <= 0 ? 0 : status >= 2 ? 2 : 1);
    changed();
}

void Reachability::setAutomatic() {
    forced_.reset();
    changed();
    // A timer left from before a short forced spell is still running and is kept; a new one is
    // made only when there is none.
    if (notifying_ && !pollTimer_) poll();
}

bool Reachability::startNotifier() {
    if (notifying_) return true;
    notifying_ = true;
    // Takes a fresh baseline, so a change that happened before the start is not reported later as
    // new.
    last_ = currentReachabilityStatus();
    // A forced status changes only through the setters, which call changed() themselves, so it
    // needs no timer.
    if (!forced_) poll();
    return true;
}

void Reachability::stopNotifier() {
    notifying_ = false;
    if (pollTimer_) pollTimer_->invalidate();
    pollTimer_.reset();
}

void Reachability::poll() {
    std::weak_ptr<Reachability> weak = weak_from_this();
    if (weak.expired()) return; // not owned by a shared_ptr: no polling
    if (pollTimer_) pollTimer_->invalidate();
    pollTimer_ = RunLoop::main().schedule(kPollInterval, true, weak, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Forcing a status does not touch the timer; the next tick finds forced_ set and ends the
        // polling here.
        if (self->forced_) {
            self->pollTimer_->invalidate();
            self->pollTimer_.reset();
            return;
        }
        self->changed();
    });
}

void Reachability::changed() {
    auto now = currentReachabilityStatus();
    if (now == last_) return;
    // Stored even while the notifier is off, so last_ follows the mode setters.
    last_ = now;
    if (!notifying_) return;
    // Posted, so the observers run on the main loop whoever changed the status.
    std::weak_ptr<Reachability> weak = weak_from_this();
    // Serves only as the notification's object; the weak check in the posted block runs before it
    // is handed over.
    const void* sender = this;
    RunLoop::main().post([weak, sender, now] {
        if (weak.expired()) return;
        NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, sender,
                                                 Dictionary{{"status", Value(int(now))}});
    });
}

} // namespace kit
