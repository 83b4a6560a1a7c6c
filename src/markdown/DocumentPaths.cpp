#include "DocumentPaths.h"

#include <QFile>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <cstring>
#include <sys/stat.h>

namespace DocumentPaths {

QString folderPart(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

bool fileExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<QString> nearestExistingAncestor(const QString& path)
{
    QString folder = folderPart(path);
    if (folder.isEmpty())
        return std::nullopt;
    while (true) {
        if (isFolder(folder))
            return folder;
        const QString up = folderPart(folder);
        if (up == folder || up.isEmpty())
            return std::nullopt;
        folder = up;
    }
}

QString describeErrno(int error)
{
    const char* message = error > 0 ? ::strerrordesc_np(error) : nullptr;
    return QStringLiteral("errno ") + QString::number(error) + QLatin1Char(' ') +
           (message ? QString::fromLocal8Bit(message) : QStringLiteral("알 수 없는 오류"));
}

std::optional<quint64> inodeOfDirectory(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return quint64(st.st_ino);
}

int ancestorDistance(const QString& from, const QString& to)
{
    if (from == to)
        return 0;
    int steps = 0;
    QString current = from;
    while (true) {
        if (current == to)
            return steps;
        const QString up = folderPart(current);
        if (up == current || up.isEmpty())
            return steps;
        ++steps;
        current = up;
    }
}

QString pathFingerprint(const QString& path)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : path.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(quint32(hash >> 32), 8, 16, QLatin1Char('0'));
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

namespace {

// How many characters from `a` and `b` on, stepping by `step` (1 forwards, -1 backwards), are the same, up
// to `limit`; compared a block at a time, so a long common stretch costs about a memcmp.
qsizetype commonLength(const QChar* a, const QChar* b, qsizetype limit, int step)
{
    constexpr qsizetype block = 1024;
    qsizetype done = 0;
    while (done + block <= limit) {
        const qsizetype offset = step > 0 ? done : -(done + block - 1);
        if (std::memcmp(a + offset, b + offset, block * sizeof(QChar)) != 0)
            break;
        done += block;
    }
    while (done < limit && a[step * done] == b[step * done])
        ++done;
    return done;
}

} // namespace

bool sameText(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // A text is never the normal form of nothing: a buffer before its first read is not normalised whole.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Only the stretch that differs is normalised, widened to begin and end before an ASCII character: an
    // ASCII character is a starter and never the second part of a composition, so normalisation does not
    // reach across it. A keystroke in a large document then costs a comparison, not two normalisations.
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype start = commonLength(a.constData(), b.constData(), shorter, 1);
    qsizetype tail = start == shorter ? 0
                                      : commonLength(a.constData() + a.size() - 1,
                                                     b.constData() + b.size() - 1, shorter - start, -1);
    while (start > 0 && !(start < shorter && ascii(a[start]) && ascii(b[start])))
        --start;
    while (tail > 0 && !ascii(a[a.size() - tail]))
        --tail;
    const QString left = a.sliced(start, a.size() - tail - start);
    const QString right = b.sliced(start, b.size() - tail - start);
    return left.normalized(QString::NormalizationForm_C) == right.normalized(QString::NormalizationForm_C);
}

} // namespace DocumentPaths
