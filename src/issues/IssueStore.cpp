#include "IssueStore.h"

#include "IssueFolderPreference.h"
#include "IssueKanban.h"
#include "IssueWrite.h"
#include "NaturalOrder.h"

#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <markdown/MarkdownFileWriter.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> readUtf8(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    auto text = IssueWrite::readText(*path);
    if (!text)
        return std::nullopt;
    return *text;
}

// What a listing parses of a file: all of it, or the head of a file too large to be read whole.
std::optional<MarkdownFileWriter::Head> readListed(const QString& path)
{
    auto head = MarkdownFileWriter::readUtf8Head(path, MarkdownFileWriter::wholeReadLimit,
                                                 MarkdownFileWriter::headReadLimit);
    if (!head)
        return std::nullopt;
    return *head;
}

// The reader keeps a byte-order mark so that writes give it back; parsed, it would hide the first line.
QString withoutByteOrderMark(const QString& text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
}

std::optional<int> listingError(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errno;
    ::closedir(dir);
    // Listing needs search permission too, or every entry's details stay out of reach.
    if (::access(QFile::encodeName(folder).constData(), X_OK) != 0)
        return errno;
    return std::nullopt;
}

IssueFolderState unreadable(const QString& folder, int error)
{
    return IssueFolderState::unreadable(folder, QString::fromLocal8Bit(std::strerror(error)), error);
}

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QList<IssueGraph::Input> inputsOf(const QList<IssueItem>& items)
{
    QList<IssueGraph::Input> inputs;
    inputs.reserve(items.size());
    for (const IssueItem& item : items)
        inputs.append(IssueGraph::Input::from(item.doc));
    return inputs;
}

QList<IssueGraph::BoardRow> boardOnlyRowsOf(const QList<IssueItem>& items, const IssueBoard::Board& board)
{
    QSet<QString> fileIDs;
    for (const IssueItem& item : items)
        fileIDs.insert(item.doc.id.toLower());
    QList<IssueGraph::BoardRow> rows;
    for (const IssueBoard::Row& row : board.rows) {
        if (!fileIDs.contains(row.id.toLower()))
            rows.append({row.id, row.title, row.status.value_or(QString()), row.milestone});
    }
    return rows;
}

} // namespace

IssueStore::IssueStore(const QString& cwd, IssuePrefsStore& prefs, QObject* parent)
    : QObject(parent), m_cwd(cwd), m_prefs(prefs)
{
    reload();
}

const QStringList& IssueStore::reservedNames()
{
    static const QStringList names = {u"board.md"_s, u"readme.md"_s};
    return names;
}

IssueStore::Contents IssueStore::load(const QString& folder)
{
    Contents contents;
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0) {
        // A folder above that cannot be searched hides whether it is there: it is not missing.
        contents.folderState =
            errno == EACCES ? unreadable(folder, EACCES) : IssueFolderState::missing(folder);
        return contents;
    }
    // The folder answers each call however many its files take, and the lane is told so as it goes.
    FolderLanes::heard();
    if (!S_ISDIR(status.st_mode)) {
        contents.folderState = IssueFolderState::missing(folder);
        return contents;
    }
    // A folder that cannot be listed reads as empty to QDir, so the listing is tried first; it is not
    // missing, or a setup would write into it.
    if (const std::optional<int> error = listingError(folder)) {
        contents.folderState = unreadable(folder, *error);
        return contents;
    }
    FolderLanes::heard();
    contents.folderState = IssueFolderState::ready(folder);
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    FolderLanes::heard();

    QStringList issueFiles;
    for (const QString& name : entries) {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (name.startsWith(u'.') || dot < 0 || name.mid(dot + 1).toLower() != u"md")
            continue;
        const QString lower = name.toLower();
        const QString path = folder + u'/' + name;
        if (lower == reservedNames()[0]) {
            if (!contents.boardPath)
                contents.boardPath = path;
        } else if (lower == reservedNames()[1]) {
            if (!contents.readmePath)
                contents.readmePath = path;
        } else {
            issueFiles.append(name);
        }
    }

    contents.items.reserve(issueFiles.size());
    for (const QString& name : issueFiles) {
        const QString path = folder + u'/' + name;
        const std::optional<MarkdownFileWriter::Head> head = readListed(path);
        FolderLanes::heard();
        const QString text = withoutByteOrderMark(head ? head->text : QString());
        contents.items.append({path, IssueDocument::parse(text, name), head && head->isCut()});
    }
    std::ranges::stable_sort(contents.items, [](const IssueItem& a, const IssueItem& b) {
        return NaturalOrder::less(a.doc.id, b.doc.id);
    });

    contents.readmeText = readUtf8(contents.readmePath);
    FolderLanes::heard();
    if (const std::optional<MarkdownFileWriter::Head> head =
            contents.boardPath ? readListed(*contents.boardPath) : std::nullopt) {
        FolderLanes::heard();
        contents.board = IssueBoard::parse(withoutByteOrderMark(head->text));
        contents.boardText = head->isCut() ? readUtf8(contents.boardPath) : std::optional(head->text);
        FolderLanes::heard();
    }
    // Building the graph of a big board takes a while with no call into the folder: no silence of it.
    contents.graph =
        IssueGraph::build(inputsOf(contents.items), boardOnlyRowsOf(contents.items, contents.board),
                          contents.board.milestoneOrder);
    FolderLanes::heard();
    return contents;
}

void IssueStore::reload()
{
    const quint64 asked = ++m_asked;
    const std::optional<QString> folder = IssueFolderPreference::folder(m_cwd, m_prefs);
    if (!folder) {
        // Nothing to read: publishing now also outdates any load still out.
        publish({}, asked);
        return;
    }
    // A folder not read yet says so while its first load is out, never what another folder held.
    if (m_contents.folderState.path != *folder) {
        Contents reading;
        reading.folderState = IssueFolderState::reading(*folder);
        hold(std::move(reading));
    }
    // One load of a folder at a time: reloads asked while it is out are one more load after it, so a
    // folder that does not answer holds one load, however often the window asks.
    if (const auto out = m_loadsOut.find(*folder); out != m_loadsOut.end()) {
        *out = true;
        return;
    }
    startLoad(*folder);
}

void IssueStore::reloadThen(QObject* context, std::function<void()> then)
{
    reload();
    if (!isLoading()) {
        then();
        return;
    }
    m_waiting.append({m_asked, context, std::move(then)});
}

void IssueStore::startLoad(const QString& folder)
{
    m_loadsOut.insert(folder, false);
    const quint64 covers = m_asked;
    // Held by the store: a load finishing after the store is gone reaches nobody.
    FutureOnOwner::onFinished(this, FolderLanes::run(folder, [folder] { return load(folder); }),
                              [this, folder, covers](const Contents& contents) {
                                  const bool again = m_loadsOut.take(folder);
                                  if (IssueFolderPreference::folder(m_cwd, m_prefs) != folder)
                                      return;
                                  // What was read is shown while the reading asked meanwhile is out.
                                  if (again)
                                      startLoad(folder);
                                  publish(contents, covers);
                              });
}

void IssueStore::publish(Contents contents, quint64 covers)
{
    m_covered = std::max(m_covered, covers);
    hold(std::move(contents));
    emit loaded();
    // After the window has followed the list: what waited for a reading at least this new runs now.
    QList<Waiting> due;
    for (qsizetype i = 0; i < m_waiting.size();) {
        if (m_waiting[i].asked <= m_covered)
            due.append(m_waiting.takeAt(i));
        else
            ++i;
    }
    for (const Waiting& waiting : std::as_const(due))
        if (waiting.context)
            waiting.then();
}

void IssueStore::hold(Contents contents)
{
    const Contents old = std::exchange(m_contents, std::move(contents));
    if (old.folderState != m_contents.folderState)
        emit folderStateChanged();
    if (old.boardPath != m_contents.boardPath)
        emit boardPathChanged();
    if (old.readmePath != m_contents.readmePath)
        emit readmePathChanged();
    if (old.items != m_contents.items)
        emit itemsChanged();
    if (old.board != m_contents.board)
        emit boardChanged();
    if (old.graph != m_contents.graph)
        emit graphChanged();
}

std::optional<IssueItem> IssueStore::itemAtPath(const QString& path) const
{
    const QString wanted = QDir::cleanPath(path);
    for (const IssueItem& item : m_contents.items) {
        if (QDir::cleanPath(item.path) == wanted)
            return item;
    }
    return std::nullopt;
}

std::optional<IssueItem> IssueStore::itemWithID(const QString& id) const
{
    for (const IssueItem& item : m_contents.items) {
        if (item.doc.id.compare(id, Qt::CaseInsensitive) == 0)
            return item;
    }
    return std::nullopt;
}

QList<IssueStatus> IssueStore::statusesSeen() const
{
    QList<IssueStatus> seen;
    for (const IssueItem& item : m_contents.items) {
        const IssueStatus status = IssueStatus::parse(item.doc.status());
        if (!seen.contains(status))
            seen.append(status);
    }
    std::ranges::stable_sort(seen, std::less{}, [](const IssueStatus& s) { return IssueKanban::rank(s); });
    return seen;
}

QSet<QString> IssueStore::fileNames() const
{
    QSet<QString> names(reservedNames().begin(), reservedNames().end());
    for (const IssueItem& item : m_contents.items)
        names.insert(fileName(item.path).toLower());
    return names;
}

IssueNumbering::Survey IssueStore::numbering() const
{
    QStringList fileIDs;
    for (const IssueItem& item : m_contents.items)
        fileIDs.append(item.doc.id);
    QStringList boardIDs;
    for (const IssueBoard::Row& row : m_contents.board.rows)
        boardIDs.append(row.id);
    return IssueNumbering::survey(fileIDs, boardIDs, referenceTexts());
}

QStringList IssueStore::referenceTexts() const
{
    QStringList texts;
    for (const std::optional<QString>& text : {readmeText(), boardText()}) {
        if (text)
            texts.append(*text);
    }
    return texts;
}

QList<IssueGraph::Input> IssueStore::graphInputs() const
{
    return inputsOf(m_contents.items);
}

QList<IssueBoardSync::Entry> IssueStore::boardEntries() const
{
    const auto nonEmpty = [](const std::optional<QString>& value) -> std::optional<QString> {
        if (!value || value->isEmpty())
            return std::nullopt;
        return value;
    };
    QList<IssueBoardSync::Entry> entries;
    for (const IssueItem& item : m_contents.items) {
        const IssueDocument& doc = item.doc;
        entries.append({doc.id, doc.title, doc.status().value_or(QString()),
                        doc.value(IssueDocument::milestoneKeys()).value_or(QString()),
                        nonEmpty(doc.value(IssueDocument::areaKeys())),
                        nonEmpty(doc.value(IssueDocument::priorityKeys())),
                        nonEmpty(doc.value(IssueDocument::estimateKeys())), fileName(item.path)});
    }
    return entries;
}

QList<IssueGraph::BoardRow> IssueStore::boardOnlyRows() const
{
    return boardOnlyRowsOf(m_contents.items, m_contents.board);
}
