#pragma once
// What the issue window's detail area shows, and the window's two modes.

#include <QString>

struct IssueDetail {
    enum class Kind { empty, issue, reference };
    Kind kind = Kind::empty;
    QString path; // issue: the issue file; reference: README.md or BOARD.md
    bool operator==(const IssueDetail&) const = default;

    static IssueDetail empty() { return {}; }
    static IssueDetail issue(const QString& path) { return {Kind::issue, path}; }
    static IssueDetail reference(const QString& path) { return {Kind::reference, path}; }
};

enum class IssueViewMode { list, graph };
