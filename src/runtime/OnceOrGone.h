#pragma once
// Turns a completion into one that runs exactly once: with the answer of the adapter that was asked, or
// with a fallback value when that adapter is destroyed before it answered. An adapter drops its pending
// completions when it goes (a reconnect or stop deletes it), and a caller waiting on one must not hang.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace OnceOrGone {

// The fallback arrives later on `context`'s thread, never from inside the adapter's destructor, and not at
// all once `context` is gone.
template <typename T>
std::function<void(T)> wrap(QObject* adapter, QObject* context, std::function<void(T)> done, T fallback)
{
    struct State {
        std::function<void(T)> done;
        QMetaObject::Connection watch;
    };
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    const QPointer<QObject> guard(context);
    state->watch = QObject::connect(adapter, &QObject::destroyed, context, [state, guard, fallback] {
        std::function<void(T)> pending = std::exchange(state->done, {});
        if (pending && guard)
            QTimer::singleShot(0, guard.data(), [pending, fallback] { pending(fallback); });
    });
    return [state](T value) {
        QObject::disconnect(state->watch);
        if (std::function<void(T)> pending = std::exchange(state->done, {}))
            pending(std::move(value));
    };
}

} // namespace OnceOrGone
