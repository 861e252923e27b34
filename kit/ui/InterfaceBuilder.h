#pragma once
// Interface files become builder functions registered by the file's name. A builder makes the
// views with their frames, colours, fonts and pictures, and connects outlets and actions to the
// owner it is given (a controller, a view, or nothing).

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit::ui {

struct InterfaceObjects {
    std::vector<std::shared_ptr<View>> views; // top-level objects in file order
    [[nodiscard]] std::shared_ptr<View> first() const { return views.empty() ? nullptr : views.front(); }
};

using InterfaceBuilderFn = std::function<InterfaceObjects(const std::shared_ptr<Responder>& owner)>;

class InterfaceBuilder {
public:
    static void registerBuilder(std::string name, InterfaceBuilderFn builder);
    // Typed owner: the builder runs with the owner cast to Owner (nullptr when it is not one).
    template <class Owner>
    static void registerFor(std::string name,
                            std::function<InterfaceObjects(const std::shared_ptr<Owner>& owner)> builder) {
        registerBuilder(std::move(name), [builder = std::move(builder)](const std::shared_ptr<Responder>& owner) {
            return builder(std::dynamic_pointer_cast<Owner>(owner));
        });
    }
    [[nodiscard]] static bool has(std::string_view name);
    // Builds the named interface; unknown names log and give no objects.
    [[nodiscard]] static InterfaceObjects load(std::string_view name, const std::shared_ptr<Responder>& owner);
    [[nodiscard]] static std::shared_ptr<View> loadFirst(std::string_view name,
                                                         const std::shared_ptr<Responder>& owner);
    [[nodiscard]] static std::vector<std::string> names();
};

// Registers a builder at start-up: `static InterfaceRegistration reg("NavView", buildNavView);`
struct InterfaceRegistration {
    InterfaceRegistration(std::string name, InterfaceBuilderFn builder) {
        InterfaceBuilder::registerBuilder(std::move(name), std::move(builder));
    }
};

} // namespace kit::ui
