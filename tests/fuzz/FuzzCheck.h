#pragma once
// Shared pieces of the fuzzing harnesses: a property that fails stops the run with its reason, so
// libFuzzer keeps the input and the corpus replay in ctest fails on it; and a private scratch folder
// for readers that take a path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace FuzzCheck {

[[noreturn]] inline void fail(const std::string& what)
{
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::abort();
}

inline void require(bool holds, const std::string& what)
{
    if (!holds)
        fail(what);
}

// One folder per process, emptied by the caller's own writes.
inline const QString& scratch()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

inline QString writeScratch(const QString& relative, const QByteArray& bytes)
{
    const QString path = scratch() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("scratch file not writable");
    file.write(bytes);
    return path;
}

} // namespace FuzzCheck
