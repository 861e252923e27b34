#pragma once
// Synchronous notifications by name. Observers tied to an owner go away with it;
// adding, removing and posting from inside a handler is safe.

#include "kit/base/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kit {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity
    Dictionary userInfo;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    // The process-wide centre (a kit::shared instance, so test environments reset it).
    static NotificationCenter& defaultCenter();

    // Delivers notifications called `name` (and, when `sender` is set, only those from it)
    // for as long as `owner` lives. Returns an id for removeObserver(id).
    std::uint64_t addObserver(std::weak_ptr<const void> owner, std::string name, const void* sender,
                              std::function<void(const Notification&)> handler);
    void removeObserver(std::uint64_t id);
    void removeObserver(const void* owner);                        // every observation of the owner
    void removeObserver(const void* owner, std::string_view name); // the owner's observations of name
    void post(std::string name, const void* sender = nullptr, Dictionary userInfo = {});
    void post(const Notification& n);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kit
