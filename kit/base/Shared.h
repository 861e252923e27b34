#pragma once
// Process-wide instances ("sharedInstance") live in one registry, so a test
// environment can drop them all and every test starts from fresh instances.

#include <functional>
#include <memory>
#include <typeindex>

namespace kit {

namespace detail {
std::shared_ptr<void> sharedInstance(std::type_index type, const std::function<std::shared_ptr<void>()>& make);
void setSharedInstance(std::type_index type, std::shared_ptr<void> instance);
} // namespace detail

// The process-wide instance of T, made on first use (thread-safe, once).
template <class T>
std::shared_ptr<T> shared() {
    return std::static_pointer_cast<T>(
        detail::sharedInstance(typeid(T), [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
}

// Replaces (or, with nullptr, drops) the process-wide instance of T.
template <class T>
void setShared(std::shared_ptr<T> instance) {
    detail::setSharedInstance(typeid(T), std::static_pointer_cast<void>(std::move(instance)));
}

// Drops every process-wide instance, newest first.
void resetSharedInstances();

} // namespace kit
