#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Calls to make on an event, each while its owner lives: an owner that goes
// first forgets itself. A call may make its owner, or another, forget itself
// meanwhile, as a window that closes does; it is then not called.
template <class... Arguments>
class Listeners {
public:
    void Add(const void* owner, std::function<void(Arguments...)> listener)
    {
        listeners_.emplace_back(owner, std::move(listener));
    }

    void Forget(const void* owner)
    {
        std::erase_if(listeners_, [owner](const auto& listener) { return listener.first == owner; });
    }

    void Tell(Arguments... arguments) const
    {
        const auto listeners = listeners_;
        for (const auto& [owner, listener] : listeners)
            if (std::any_of(listeners_.begin(), listeners_.end(), [o = owner](const auto& kept) { return kept.first == o; }))
                listener(arguments...);
    }

private:
    std::vector<std::pair<const void*, std::function<void(Arguments...)>>> listeners_;
};
