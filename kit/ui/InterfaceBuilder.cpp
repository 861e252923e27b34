/*
 * Keeps a process-wide table of interface builders by name and runs them on demand. One mutex
 * guards each access to the table, but load() calls the builder only after releasing it.
 */
#include "kit/ui/InterfaceBuilder.h"

#include "kit/base/Log.h"

#include <map>
#include <mutex>

namespace kit::ui {

namespace {
// Builders are code, not state: they stay registered across test environments.
struct Registry {
    std::mutex mutex;
    std::map<std::string, InterfaceBuilderFn, std::less<>> builders;
};
Registry& registry() {
    // Created on first use, so registrations made by other files' static initialisers find it
    // ready, and never destroyed, so it outlives static destructors.
    static Registry* r = new Registry;
    return *r;
}
} // namespace

void InterfaceBuilder::registerBuilder(std::string name, InterfaceBuilderFn builder) {
    std::lock_guard lock(registry().mutex);
    // Registering a name again replaces its earlier builder.
    registry().builders[std::move(name)] = std::move(builder);
}

bool InterfaceBuilder::has(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    return registry().builders.find(name) != registry().builders.end();
}

InterfaceObjects InterfaceBuilder::load(std::string_view name, const std::shared_ptr<Responder>& owner) {
    // Copied out under the lock: a builder may itself load a nested interface, which would
    // deadlock if the mutex were still held.
    InterfaceBuilderFn fn;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().builders.find(name);
        if (it != registry().builders.end()) fn = it->second;
    }
    if (!fn) {
        kit::logError("ui", "no interface named \"" + std::string(name) + "\"");
        return {};
    }
    return fn(owner);
}

std::shared_ptr<View> InterfaceBuilder::loadFirst(std::string_view name, const std::shared_ptr<Responder>& owner) {
    return load(name, owner).first();
}

std::vector<std::string> InterfaceBuilder::names() {
    std::lock_guard lock(registry().mutex);
    std::vector<std::string> out;
    for (auto& [k, v] : registry().builders) out.push_back(k);
    return out;
}

} // namespace kit::ui
