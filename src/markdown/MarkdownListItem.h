#pragma once
// One item of a markdown list: its nesting depth, its marker and its (still inline-markdown) text.

#include <QString>

struct MarkdownListItem {
    struct Marker {
        enum class Kind { task, bullet, ordered };
        Kind kind = Kind::bullet;
        bool checked = false; // meaningful for task only; false for the other kinds
        bool operator==(const Marker&) const = default;

        static Marker task(bool checked) { return {Kind::task, checked}; }
        static Marker bullet() { return {Kind::bullet, false}; }
        static Marker ordered() { return {Kind::ordered, false}; }
    };

    int depth = 0;
    Marker marker;
    QString text;
    bool operator==(const MarkdownListItem&) const = default;
};
