#include "kit/base/Shared.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kit {
namespace {
// Both live until the process ends and are never destroyed: an instance's destructor that
// asks for another instance must find the registry whole, even during exit.
std::recursive_mutex& registryMutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
std::vector<std::pair<std::type_index, std::shared_ptr<void>>>& registry() {
    static auto* r = new std::vector<std::pair<std::type_index, std::shared_ptr<void>>>;
    return *r;
}
} // namespace

namespace detail {
std::shared_ptr<void> sharedInstance(std::type_index type, const std::function<std::shared_ptr<void>()>& make) {
    std::lock_guard lock(registryMutex());
    for (auto& [t, p] : registry())
        if (t == type) return p;
    // Constructors may ask for other shared instances: the mutex is recursive.
    auto made = make();
    for (auto& [t, p] : registry())
        if (t == type) return p;
    registry().emplace_back(type, made);
    return made;
}

void setSharedInstance(std::type_index type, std::shared_ptr<void> instance) {
    std::shared_ptr<void> old;
    {
        std::lock_guard lock(registryMutex());
        auto& r = registry();
        for (auto it = r.begin(); it != r.end(); ++it) {
            if (it->first == type) {
                old = std::move(it->second);
                r.erase(it);
                break;
            }
        }
        if (instance) r.emplace_back(type, std::move(instance));
    }
    // `old` dies here, outside the lock: its destructor may use the registry.
}
} // namespace detail

void resetSharedInstances() {
    for (;;) {
        std::shared_ptr<void> victim;
        {
            std::lock_guard lock(registryMutex());
            auto& r = registry();
            if (r.empty()) return;
            victim = std::move(r.back().second);
            r.pop_back();
        }
    }
}

} // namespace kit
