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

// A label is the document's path and a line feed, then, for a document with a place, a NUL, its id, a NUL,
// its place within its folder and, when its project is known, a NUL and the project, and when the project's
// folder is known, a NUL and that folder: no path holds a NUL, so no part can be taken for another.
struct Label {
    QByteArray path;
    std::optional<std::pair<QString, QString>> place;
    std::optional<QString> project;
    std::optional<QString> projectFolder;
};

QString withoutTrailingSlash(const QString& folder)
{
    return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

std::optional<Label> readLabel(const QString& copyPath)
{
    QFile file(labelPath(copyPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(65536);
    const qsizetype end = bytes.indexOf(QByteArrayView("\n\0", 2));
    if (end < 0)
        return Label{bytes, std::nullopt, std::nullopt, std::nullopt};
    const QList<QByteArray> parts = bytes.mid(end + 2).split('\0');
    Label label{bytes.left(end + 1), std::nullopt, std::nullopt, std::nullopt};
    if (parts.size() >= 2 && parts.size() <= 4)
        label.place = std::pair{QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])};
    if ((parts.size() == 3 || parts.size() == 4) && !parts[2].isEmpty())
        label.project = QString::fromUtf8(parts[2]);
    if (parts.size() == 4 && !parts[3].isEmpty())
        label.projectFolder = QString::fromUtf8(parts[3]);
    return label;
}

// How a copy is the document's, when it is.
struct Match {
    QString keptFor;
    std::optional<QString> project;
    QStringList mustBeGone;
};

std::optional<Match> match(const QString& copyPath, const QString& documentPath,
                           const std::optional<Place>& place)
{
    if (const std::optional<Label> label = readLabel(copyPath)) {
        Match found{
            QString::fromUtf8(label->path.chopped(label->path.endsWith('\n') ? 1 : 0)), label->project, {}};
        const bool samePath = label->path == documentPath.toUtf8() + '\n';
        const bool samePlace = place && label->place && !place->id.isEmpty() &&
                               label->place->first.compare(place->id, Qt::CaseInsensitive) == 0 &&
                               label->place->second == within(*place, documentPath);
        if (label->project || label->projectFolder) {
            // Kept in a known project: only ever that project's, and by id and place only once the path it
            // was kept for is gone (its folder moved, or was pointed elsewhere). The project is known by its
            // alias, or by its folder once it was added again under another alias; a copy kept before labels
            // named the folder, by its own path in the project's folder.
            if (!place || (place->project.isEmpty() && place->projectFolder.isEmpty()))
                return samePath ? std::optional(found) : std::nullopt;
            const bool sameAlias = label->project && *label->project == place->project;
            const bool sameFolder =
                label->projectFolder && !place->projectFolder.isEmpty() &&
                withoutTrailingSlash(*label->projectFolder) == withoutTrailingSlash(place->projectFolder);
            const bool olderInThisFolder =
                !label->projectFolder && samePath && !place->projectFolder.isEmpty();
            if (!sameAlias && !sameFolder && !olderInThisFolder)
                return std::nullopt;
            if (samePath)
                return found;
            if (!samePlace)
                return std::nullopt;
            found.mustBeGone = {found.keptFor};
            return found;
        }
        // Kept before copies named their project: by its path, or by id and place where that path is gone
        // and no other project has a document at the same place.
        if (samePath)
            return found;
        if (!samePlace)
            return std::nullopt;
        found.mustBeGone = {found.keptFor};
        const QString at = within(*place, documentPath);
        for (const QString& other : place->others)
            if (!other.isEmpty())
                found.mustBeGone.append(
                    (other.endsWith(QLatin1Char('/')) ? other : other + QLatin1Char('/')) + at);
        return found;
    }
    // Before labels, the name was all there was: its stem ends in the document's file name.
    const QString name = QFileInfo(copyPath).fileName();
    const QString tail = DocumentPaths::lastComponent(documentPath) + QStringLiteral("--") +
                         DocumentPaths::pathFingerprint(documentPath);
    const qsizetype at = name.lastIndexOf(tail);
    if (at == 0 || (at > 0 && name.at(at - 1) == QLatin1Char('-')))
        return Match{};
    return std::nullopt;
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
    if (place) {
        text += '\0' + place->id.toUtf8() + '\0' + within(*place, documentPath).toUtf8();
        if (!place->project.isEmpty() || !place->projectFolder.isEmpty())
            text += '\0' + place->project.toUtf8();
        if (!place->projectFolder.isEmpty())
            text += '\0' + place->projectFolder.toUtf8();
    }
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
    return match(copyPath, documentPath, place).has_value();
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
            if (!name.match(entry.fileName()).hasMatch())
                continue;
            const std::optional<Match> matched = match(entry.absoluteFilePath(), documentPath, place);
            if (!matched)
                continue;
            auto read = MarkdownFileWriter::readUtf8(entry.absoluteFilePath());
            if (read && !read->isEmpty())
                found.append({entry.absoluteFilePath(), *read, entry.lastModified(),
                              baseOf(entry.absoluteFilePath()), matched->keptFor, matched->project,
                              matched->mustBeGone});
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
