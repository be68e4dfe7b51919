#pragma once
// A global observer list for one call signature. Callbacks are never removed: the objects that
// register live as long as the application. No lock; see Actions.h for who calls from where.
#include <functional>
#include <utility>
#include <vector>

namespace gm {

template <typename... Args>
class ActionT {
public:
    using Callback = std::function<void(Args...)>;

    void registerCallback(Callback callback) { mCallbacks.push_back(std::move(callback)); }

    // Calls every callback once, in registration order, with the same arguments.
    void invoke(Args... args) const {
        for (const Callback& callback : mCallbacks)
            callback(args...);
    }
    void operator()(Args... args) const { invoke(args...); }

    size_t size() const { return mCallbacks.size(); }

private:
    std::vector<Callback> mCallbacks;
};

} // namespace gm
