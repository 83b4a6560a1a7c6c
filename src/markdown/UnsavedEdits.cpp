#include "UnsavedEdits.h"

#include "DocumentPaths.h"
#include "MarkdownFileWriter.h"

#include <core/storage/AppPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace UnsavedEdits {

QStringList folders()
{
    return {AppPaths::appSupportPath() + QStringLiteral("/unsaved"),
            AppPaths::cacheDir() + QStringLiteral("/unsaved"),
            QDir::tempPath() + QStringLiteral("/vorn-unsaved-") + QString::number(::geteuid())};
}

bool prepare(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        if (!QDir().mkpath(folder) || ::lstat(native.constData(), &info) != 0)
            return false;
        ::chmod(native.constData(), 0700);
        info.st_mode = (info.st_mode & ~07777) | 0700;
    }
    // Under the shared temporary folder a link or another user's folder could hand the text to someone
    // else.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

namespace {

// "a.md--1a2b3c4d-2.unsaved" is labelled by "a.md--1a2b3c4d-2.document" and its base is
// "a.md--1a2b3c4d-2.base": no name that reads as a copy.
QString besideCopy(const QString& copyPath, QLatin1StringView suffix)
{
    const QLatin1StringView copy(".unsaved");
    return (copyPath.endsWith(copy) ? copyPath.chopped(copy.size()) : copyPath) + suffix;
}

QString labelPath(const QString& copyPath)
{
    return besideCopy(copyPath, QLatin1StringView(".document"));
}

QString basePath(const QString& copyPath)
{
    return besideCopy(copyPath, QLatin1StringView(".base"));
}

// The document's place relative to its folder: its path below the folder, else its file name.
QString within(const Place& place, const QString& documentPath)
{
    const QString prefix =
        place.folder.endsWith(QLatin1Char('/')) ? place.folder : place.folder + QLatin1Char('/');
    return documentPath.startsWith(prefix) ? documentPath.mid(prefix.size())
                                           : DocumentPaths::lastComponent(documentPath);
}

// A label is the document's path and a line feed, then, for a document with a place, a NUL, its id, a NUL
// and its place within its folder: no path holds a NUL, so neither part can be taken for the other.
struct Label {
    QByteArray path;
    std::optional<std::pair<QString, QString>> place;
};

std::optional<Label> readLabel(const QString& copyPath)
{
    QFile file(labelPath(copyPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(65536);
    const qsizetype end = bytes.indexOf(QByteArrayView("\n\0", 2));
    if (end < 0)
        return Label{bytes, std::nullopt};
    const QList<QByteArray> parts = bytes.mid(end + 2).split('\0');
    Label label{bytes.left(end + 1), std::nullopt};
    if (parts.size() == 2)
        label.place = std::pair{QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])};
    return label;
}

} // namespace

bool label(const QString& copyPath, const QString& documentPath, const QString& base, unsigned permissions,
           const std::optional<Place>& place)
{
    const QString path = labelPath(copyPath);
    const QString kept = basePath(copyPath);
    QFile::remove(path);
    QFile::remove(kept);
    QByteArray text = documentPath.toUtf8() + '\n';
    if (place)
        text += '\0' + place->id.toUtf8() + '\0' + within(*place, documentPath).toUtf8();
    const bool labelled = MarkdownFileWriter::writeNew(path, text, permissions).has_value();
    return MarkdownFileWriter::writeNew(kept, base.toUtf8(), permissions).has_value() && labelled;
}

std::optional<QString> baseOf(const QString& copyPath)
{
    if (auto read = MarkdownFileWriter::readUtf8(basePath(copyPath)))
        return *read;
    return std::nullopt;
}

bool belongsTo(const QString& copyPath, const QString& documentPath, const std::optional<Place>& place)
{
    if (const std::optional<Label> label = readLabel(copyPath)) {
        if (label->path == documentPath.toUtf8() + '\n')
            return true;
        // Kept where the document's folder was before it moved or was pointed elsewhere.
        return place && label->place && !place->id.isEmpty() &&
               label->place->first.compare(place->id, Qt::CaseInsensitive) == 0 &&
               label->place->second == within(*place, documentPath);
    }
    // Before labels, the name was all there was: its stem ends in the document's file name.
    const QString name = QFileInfo(copyPath).fileName();
    const QString tail = DocumentPaths::lastComponent(documentPath) + QStringLiteral("--") +
                         DocumentPaths::pathFingerprint(documentPath);
    const qsizetype at = name.lastIndexOf(tail);
    return at == 0 || (at > 0 && name.at(at - 1) == QLatin1Char('-'));
}

QList<Copy> find(const QString& documentPath, const QStringList& folders, const std::optional<Place>& place)
{
    // By its fingerprint; with a place, any copy, as one kept at the document's earlier path has another.
    const QRegularExpression name(place ? QStringLiteral("^.*\\.unsaved$")
                                        : QStringLiteral("^.*--") +
                                              DocumentPaths::pathFingerprint(documentPath) +
                                              QStringLiteral("(-[0-9]+)?\\.unsaved$"));
    QStringList places = folders;
    places.append(DocumentPaths::folderPart(documentPath));
    QList<Copy> found;
    for (const QString& folder : std::as_const(places)) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            if (!name.match(entry.fileName()).hasMatch() ||
                !belongsTo(entry.absoluteFilePath(), documentPath, place))
                continue;
            auto read = MarkdownFileWriter::readUtf8(entry.absoluteFilePath());
            if (read && !read->isEmpty())
                found.append({entry.absoluteFilePath(), *read, entry.lastModified(),
                              baseOf(entry.absoluteFilePath())});
        }
    }
    std::ranges::stable_sort(found, [](const Copy& a, const Copy& b) { return a.savedAt > b.savedAt; });
    return found;
}

bool remove(const QString& copyPath)
{
    const bool gone = QFile::remove(copyPath) || !QFileInfo::exists(copyPath);
    if (gone) {
        QFile::remove(labelPath(copyPath));
        QFile::remove(basePath(copyPath));
    }
    return gone;
}

} // namespace UnsavedEdits
