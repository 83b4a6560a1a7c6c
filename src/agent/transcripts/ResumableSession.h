#pragma once
// An earlier conversation found in the CLI's transcript folder of a project, offered for resuming.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

struct ResumableSession {
    QString id;  // transcript file name without ".jsonl"; the CLI resumes by it
    QString cwd; // project folder the listing was made for
    QString alias;
    QString title;
    QDateTime lastModified; // distant past when unknown
    QString path;
    // The file holds no record the CLI could resume the conversation from (junk, or no message at all).
    bool damaged = false;

    bool operator==(const ResumableSession&) const = default;
};

inline size_t qHash(const ResumableSession& s, size_t seed = 0)
{
    return qHashMulti(seed, s.id, s.cwd, s.alias, s.title, s.lastModified, s.path, s.damaged);
}
