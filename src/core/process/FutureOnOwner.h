#pragma once
// Runs a handler with a future's result on the owner's thread, or never when the owner is gone first.
// A QFuture continuation bound to a context object must not outlive it; a watcher that is the owner's child
// dies with it instead.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <utility>

namespace FutureOnOwner {

template <typename T, typename F> void onFinished(QObject* owner, const QFuture<T>& future, F&& handler)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, handler = std::forward<F>(handler)]() mutable {
                         watcher->deleteLater();
                         if (watcher->future().isValid() && watcher->future().resultCount() > 0)
                             handler(watcher->future().result());
                     });
    watcher->setFuture(future);
}

} // namespace FutureOnOwner
