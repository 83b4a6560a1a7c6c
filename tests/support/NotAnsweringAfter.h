#pragma once
// The shared measure of a folder that does not answer, shortened for a test while this lives.

#include <core/projects/ProjectFolder.h>

#include <utility>

struct NotAnsweringAfter {
    explicit NotAnsweringAfter(int ms) : before(std::exchange(ProjectFolder::notAnsweringAfterMs(), ms)) {}
    ~NotAnsweringAfter() { ProjectFolder::notAnsweringAfterMs() = before; }
    NotAnsweringAfter(const NotAnsweringAfter&) = delete;
    NotAnsweringAfter& operator=(const NotAnsweringAfter&) = delete;
    const int before;
};
