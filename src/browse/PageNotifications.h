#pragma once
// The notifications a browsing page follows while it is shown: each name runs one of the
// page's operations, for as long as the page lives. Observing again replaces what the page
// observed before; stopping is NotificationCenter::removeObserver(page).

#include "kit/runtime/NotificationCenter.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace qelu {

template <class Page>
void observeWhileShown(const std::shared_ptr<Page>& page,
                       std::initializer_list<std::pair<const char*, void (Page::*)()>> handlers) {
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(static_cast<const void*>(page.get()));
    std::weak_ptr<Page> weak = page;
    std::weak_ptr<const void> owner = std::static_pointer_cast<const void>(page);
    for (const auto& [name, handler] : handlers)
        center.addObserver(owner, name, nullptr, [weak, handler](const kit::Notification&) {
            if (auto p = weak.lock()) ((*p).*handler)();
        });
}

} // namespace qelu
