#pragma once
// Holds the lane of a folder until let go (at the latest when it goes out of scope): what is put on that
// lane waits behind it, as behind a folder slow to answer.

#include <core/projects/FolderLanes.h>

#include <QFuture>
#include <QSemaphore>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

class HeldLane {
public:
    explicit HeldLane(const QString& folder)
        : m_gate(std::make_shared<QSemaphore>()),
          m_held(FolderLanes::run(folder, [gate = m_gate] { gate->acquire(); }))
    {}
    ~HeldLane() { letGo(); }
    HeldLane(const HeldLane&) = delete;
    HeldLane& operator=(const HeldLane&) = delete;
    void letGo()
    {
        if (!std::exchange(m_released, true))
            m_gate->release();
    }
    // Lets go after `ms` from another thread, while this one is busy.
    std::jthread letGoAfter(int ms)
    {
        m_released = true;
        return std::jthread([gate = m_gate, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            gate->release();
        });
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
    QFuture<void> m_held;
    bool m_released = false;
};
