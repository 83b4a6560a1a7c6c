#pragma once
// Lets the held mount go after `ms`, should the thread under test be caught in it after all: the test then
// fails on what it measured (a stall) rather than hanging for ever.

#include "support/shims/HangShim.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

struct LetGoAfter {
    explicit LetGoAfter(int ms)
        : watch([ms](std::stop_token stop) {
              std::mutex mutex;
              std::unique_lock lock(mutex);
              std::condition_variable_any().wait_for(lock, stop, std::chrono::milliseconds(ms),
                                                     [] { return false; });
              if (!stop.stop_requested())
                  HangShim::release();
          })
    {}
    std::jthread watch;
};
