#include "ClaudeSessionHistory.h"

#include "agent/session/ProjectChatLaunch.h"
#include "agent/session/ToolActivity.h"
#include "agent/stream/InternetDateTime.h"
#include "agent/text/GraphemeText.h"

#include <core/process/Clock.h>
#include <core/storage/AppPaths.h>
#include <core/text/HorizontalSpace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kChunk = 65536;
constexpr int kQuickTitleLines = 600;
constexpr int kTitleLength = 60;

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

bool blankIgnoringLineBreaks(const QString& text)
{
    return std::all_of(text.begin(), text.end(), HorizontalSpace::isSpace);
}

std::optional<QJsonObject> parseObject(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Expanded skill and command texts are stored as user records but are not the user's words.
bool isMeta(const QJsonObject& record)
{
    return record.value(QLatin1String("isMeta")).toBool(false);
}

std::optional<QString> textOfContent(const QJsonValue& content, bool acceptString)
{
    if (content.isString())
        return acceptString ? std::optional(content.toString()) : std::nullopt;
    if (!content.isArray())
        return std::nullopt;
    QStringList parts;
    for (const QJsonValue& block : content.toArray()) {
        const QJsonObject o = block.toObject();
        if (o.value(QLatin1String("type")).toString() == QLatin1String("text") &&
            o.value(QLatin1String("text")).isString())
            parts.append(o.value(QLatin1String("text")).toString());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'\n');
}

std::optional<QString> userText(const QJsonObject& record)
{
    return textOfContent(record.value(QLatin1String("message")).toObject().value(QLatin1String("content")),
                         true);
}

QString taggedValue(const QString& text, QLatin1StringView tag)
{
    const QString open = QStringLiteral("<") + tag + u'>';
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(QStringLiteral("</") + tag + u'>', from);
    return end < 0 ? QString() : text.mid(from, end - from).trimmed();
}

// The end of a background task, which the CLI hands the agent as a user turn and records as one: the
// user did not write it, so it is told as what it is. Newer CLIs name its origin; older ones only wrap
// it in its tag.
std::optional<QString> taskNotification(const QJsonObject& record, const QString& text)
{
    const QJsonValue origin = record.value(QLatin1String("origin"));
    const bool marked =
        origin.toObject().value(QLatin1String("kind")).toString() == QLatin1String("task-notification");
    if (!marked &&
        (!origin.isUndefined() || !text.trimmed().startsWith(QLatin1String("<task-notification>"))))
        return std::nullopt;
    QString note = QStringLiteral("ℹ️ 백그라운드 작업 알림");
    const QString summary = taggedValue(text, "summary"_L1);
    const QString status = taggedValue(text, "status"_L1);
    if (!summary.isEmpty())
        note += QStringLiteral(" — ") + summary;
    else if (status == QLatin1String("completed"))
        note += QStringLiteral(" — 완료");
    else if (status == QLatin1String("failed"))
        note += QStringLiteral(" — 실패");
    else if (status == QLatin1String("killed") || status == QLatin1String("stopped"))
        note += QStringLiteral(" — 중단");
    return note;
}

// The title a user record gives: its text trimmed (the words the user wrote, not the list of files the
// application added to them), line breaks turned into blanks, 60 characters.
std::optional<QString> userTitle(const QJsonObject& record)
{
    if (record.value(QLatin1String("type")).toString() != QLatin1String("user") || isMeta(record))
        return std::nullopt;
    const std::optional<QString> text = userText(record);
    if (!text || taskNotification(record, *text))
        return std::nullopt;
    QString trimmed = ProjectChatLaunch::titleSource(text->trimmed()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return GraphemeText::left(trimmed.replace(u'\n', u' '), kTitleLength);
}

std::optional<QString> generatedTitle(const QJsonObject& record)
{
    const QJsonValue value = record.value(QLatin1String("aiTitle"));
    if (!value.isString() || blankIgnoringLineBreaks(value.toString()))
        return std::nullopt;
    return GraphemeText::left(value.toString(), kTitleLength);
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Reads up to `length` bytes at `offset` into `out`; short only at the end of the file or on an error.
qint64 readInto(int fd, qint64 offset, char* out, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Where `needle` first occurs in `data` at or after `from`, or -1.
qsizetype find(QByteArrayView data, qsizetype from, QByteArrayView needle)
{
    if (from >= data.size())
        return -1;
    const void* hit =
        ::memmem(data.data() + from, size_t(data.size() - from), needle.data(), size_t(needle.size()));
    return hit ? static_cast<const char*>(hit) - data.data() : -1;
}

// The whole line around `pos` (complete lines only, so a line feed follows).
QByteArrayView lineAround(QByteArrayView lines, qsizetype pos, qsizetype* next)
{
    const char* base = lines.data();
    const void* before = ::memrchr(base, '\n', size_t(pos));
    const qsizetype start = before ? static_cast<const char*>(before) - base + 1 : 0;
    const qsizetype end =
        static_cast<const char*>(::memchr(base + pos, '\n', size_t(lines.size() - pos))) - base;
    *next = end + 1;
    return lines.sliced(start, end - start);
}

// A record the CLI resumes a conversation from; a transcript without one is refused by it ("No conversation
// found"), whatever else the file holds.
std::optional<QString> conversationRecord(const QJsonObject& record)
{
    const QString type = record.value(QLatin1String("type")).toString();
    const bool message = (type == QLatin1String("user") || type == QLatin1String("assistant")) &&
                         record.value(QLatin1String("message")).isObject();
    if (message || type == QLatin1String("system"))
        return type;
    return std::nullopt;
}

// The title scan of one transcript. Whole stretches of complete lines are searched for the few
// byte patterns that can matter, and only the lines holding them are parsed as JSON, so listing
// large transcripts costs little more than reading them.
class TitleScan {
public:
    std::optional<QString> aiTitle;
    std::optional<QString> fallback;
    int examined = 0;
    // Whether an examined line is a record the conversation can be resumed from.
    bool conversation = false;

    // `lines` holds complete lines only. The first usable generated title wins; the first user text
    // of the head is the fallback.
    void examine(QByteArrayView lines, bool head)
    {
        if (!conversation)
            conversation = firstMatch(lines, "\"type\"", conversationRecord).has_value();
        aiTitle = firstMatch(lines, "\"aiTitle\"", generatedTitle);
        if (head && !aiTitle && !fallback)
            fallback = firstMatch(lines, "\"user\"", userTitle);
        // The line count only matters while no title is known.
        if (head && !aiTitle && !fallback)
            examined += countLines(lines);
    }

private:
    static int countLines(QByteArrayView lines)
    {
        int n = 0;
        for (const char *p = lines.data(), *end = p + lines.size();
             (p = static_cast<const char*>(::memchr(p, '\n', size_t(end - p)))); ++p)
            ++n;
        return n;
    }

    template <typename Read>
    static std::optional<QString> firstMatch(QByteArrayView lines, QByteArrayView needle, Read read)
    {
        for (qsizetype pos = 0; (pos = find(lines, pos, needle)) >= 0;) {
            const QByteArrayView line = lineAround(lines, pos, &pos);
            if (const auto record = parseObject(line)) {
                if (auto text = read(*record))
                    return text;
            }
        }
        return std::nullopt;
    }
};

// Length of the complete lines at the front of `data`.
qsizetype completeLength(QByteArrayView data)
{
    const void* last = ::memrchr(data.data(), '\n', size_t(data.size()));
    return last ? static_cast<const char*>(last) - data.data() + 1 : 0;
}

// Head chunks until a title is known (at most 600 lines), then the last 64 KiB, where the CLI
// appends its later records, for a generated title. `conversation` tells whether the lines read held a
// record to resume from.
std::optional<QString> quickTitle(int fd, qint64 size, QByteArray& buffer, bool& conversation)
{
    const auto done = [&](const TitleScan& scan, std::optional<QString> title) {
        conversation = scan.conversation;
        return title;
    };
    TitleScan scan;
    qsizetype kept = 0; // an unfinished line carried over to the next chunk
    qint64 pos = 0;
    bool atEnd = false;
    while (true) {
        buffer.resize(kept + kChunk);
        const qint64 n = readInto(fd, pos, buffer.data() + kept, kChunk);
        if (n <= 0) {
            atEnd = true;
            break;
        }
        pos += n;
        const QByteArrayView data(buffer.constData(), kept + n);
        // The carried bytes hold no line feed, so only the new ones are searched.
        const qsizetype fresh = completeLength(data.sliced(kept));
        const qsizetype whole = fresh > 0 ? kept + fresh : 0;
        scan.examine(data.first(whole), true);
        if (scan.aiTitle)
            return done(scan, scan.aiTitle);
        kept = data.size() - whole;
        if (whole > 0)
            std::memmove(buffer.data(), buffer.constData() + whole, size_t(kept));
        // A line longer than any transcript read whole (a binary file, a damaged one) ends the head.
        if (scan.fallback || scan.examined >= kQuickTitleLines || kept > ClaudeSessionHistory::kMaxReadBytes)
            break;
    }
    if (!atEnd && size > pos) {
        const qint64 tailStart = std::max(pos, size - kChunk);
        QByteArrayView tail;
        if (tailStart == pos) {
            buffer.resize(kept + (size - pos));
            tail = QByteArrayView(buffer.constData(),
                                  kept + readInto(fd, pos, buffer.data() + kept, size - pos));
        } else {
            buffer.resize(size - tailStart + 1);
            tail =
                QByteArrayView(buffer.constData(), readInto(fd, tailStart - 1, buffer.data(), buffer.size()));
            tail = tail.sliced(tail.indexOf('\n') + 1); // the cut line before the tail is not whole
        }
        scan.examine(tail.first(completeLength(tail)), false);
    }
    return done(scan, scan.aiTitle ? scan.aiTitle : scan.fallback);
}

// Whether any line of the file, the last one included when no line feed ends it, is a record to resume
// from. A file too large to read whole is taken to hold one: what cannot be checked is still offered.
bool holdsConversation(int fd, qint64 size, QByteArray& buffer)
{
    if (size > ClaudeSessionHistory::kMaxReadBytes)
        return true;
    buffer.resize(size + 1);
    qint64 n = readInto(fd, 0, buffer.data(), size);
    if (n > 0 && buffer.at(n - 1) != '\n')
        buffer[n++] = '\n';
    TitleScan scan;
    scan.examine(QByteArrayView(buffer.constData(), n), false);
    return scan.conversation;
}

std::optional<QString> assistantText(const QJsonObject& record)
{
    return textOfContent(record.value(QLatin1String("message")).toObject().value(QLatin1String("content")),
                         false);
}

QJsonArray contentBlocks(const QJsonObject& record)
{
    const QJsonValue content =
        record.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    QJsonArray blocks;
    for (const QJsonValue& v : content.toArray()) {
        if (v.isObject())
            blocks.append(v);
    }
    return blocks;
}

std::optional<QDateTime> recordTime(const QJsonObject& record)
{
    return InternetDateTime::parse(record.value(QLatin1String("timestamp")).toString());
}

bool hasBlock(const QJsonArray& blocks, QLatin1StringView kind)
{
    return std::any_of(blocks.cbegin(), blocks.cend(), [kind](const QJsonValue& block) {
        return block.toObject().value(QLatin1String("type")).toString() == kind;
    });
}

ChatMessage row(ChatMessage::Role role, const QString& text)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

// Rebuilds tool rows while a transcript is read: consecutive calls gather in one row until a text
// row follows, and each result finds its call by id.
class ToolRestore {
public:
    QList<ChatMessage> messages;

    void appendText(ChatMessage::Role role, const QString& text)
    {
        messages.append(row(role, text));
        m_groupIndex.reset();
    }

    void recordUses(const QJsonArray& blocks, const std::optional<QDateTime>& at)
    {
        for (const QJsonValue& v : blocks) {
            const QJsonObject block = v.toObject();
            if (block.value(QLatin1String("type")).toString() != QLatin1String("tool_use"))
                continue;
            const QJsonValue idValue = block.value(QLatin1String("id"));
            const QString id =
                idValue.isString() ? idValue.toString() : QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QJsonValue nameValue = block.value(QLatin1String("name"));
            const QString name = ToolActivity::nameOrFallback(
                nameValue.isString() ? std::optional(nameValue.toString()) : std::nullopt);
            const QJsonObject input = block.value(QLatin1String("input")).toObject();
            ToolActivity call;
            call.id = id;
            call.name = name;
            call.summary =
                ToolActivity::summaryLine(name, [&input](const QString& key) -> std::optional<QString> {
                    const QJsonValue value = input.value(key);
                    return value.isString() ? std::optional(value.toString()) : std::nullopt;
                });
            call.startedAt = at.value_or(Clock::now());
            if (at)
                m_startedAt.insert(id, *at);
            if (!m_groupIndex) {
                messages.append(row(ChatMessage::Role::tools, QString()));
                m_groupIndex = messages.size() - 1;
            }
            QList<ToolActivity>& tools = messages[*m_groupIndex].tools;
            tools.append(call);
            m_slot.insert(id, {*m_groupIndex, tools.size() - 1});
        }
    }

    void fillResults(const QJsonArray& blocks, const std::optional<QDateTime>& at)
    {
        for (const QJsonValue& v : blocks) {
            const QJsonObject block = v.toObject();
            if (block.value(QLatin1String("type")).toString() != QLatin1String("tool_result"))
                continue;
            const QJsonValue idValue = block.value(QLatin1String("tool_use_id"));
            const auto slot = m_slot.constFind(idValue.toString());
            if (!idValue.isString() || slot == m_slot.constEnd() || slot->first >= messages.size() ||
                slot->second >= messages[slot->first].tools.size())
                continue;
            ToolActivity& call = messages[slot->first].tools[slot->second];
            const QJsonValue isError = block.value(QLatin1String("is_error"));
            call.finish(resultText(block), isError.isBool() && isError.toBool(), at.value_or(call.startedAt));
            // No duration is shown for a call whose start or end the file does not tell.
            if (!at || !m_startedAt.contains(call.id))
                call.finishedAt.reset();
        }
    }

private:
    static std::optional<QString> resultText(const QJsonObject& block)
    {
        const QJsonValue content = block.value(QLatin1String("content"));
        if (content.isString())
            return content.toString();
        if (!content.isArray())
            return std::nullopt;
        QStringList parts;
        for (const QJsonValue& v : content.toArray()) {
            const QJsonValue text = v.toObject().value(QLatin1String("text"));
            if (text.isString())
                parts.append(text.toString());
        }
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(u'\n');
    }

    std::optional<qsizetype> m_groupIndex;
    QHash<QString, std::pair<qsizetype, qsizetype>> m_slot;
    QHash<QString, QDateTime> m_startedAt;
};

bool isTextRow(const ChatMessage& m)
{
    return m.role == ChatMessage::Role::user || m.role == ChatMessage::Role::assistant;
}

// The last `cap` text rows and every row after the first of them.
QList<ChatMessage> trimmed(const QList<ChatMessage>& messages, int cap)
{
    QList<qsizetype> textRows;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (isTextRow(messages[i]))
            textRows.append(i);
    }
    if (textRows.size() <= cap)
        return messages;
    return messages.mid(textRows[textRows.size() - cap]);
}

struct TranscriptBytes {
    QByteArray bytes;
    bool olderLeftOut = false;
};

// The whole file, or for a file over the cap its newest whole lines that fit.
std::optional<TranscriptBytes> readForLoading(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= ClaudeSessionHistory::kMaxReadBytes) {
        // Read by the size, not the cap: read(n) reserves n bytes up front, the whole cap for a small file.
        TranscriptBytes out{file.read(size), false};
        return out;
    }
    // One byte more, so that a line starting right at the window is known to be whole.
    if (!file.seek(size - ClaudeSessionHistory::kMaxReadBytes - 1))
        return std::nullopt;
    QByteArray bytes = file.read(ClaudeSessionHistory::kMaxReadBytes + 1);
    bytes.remove(0, bytes.indexOf('\n') + 1);
    return TranscriptBytes{bytes, true};
}

struct Entry {
    QString name;
    QString path;
};

QList<Entry> transcriptEntries(const QString& folder)
{
    QList<Entry> entries;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    while (const dirent* ent = ::readdir(dir)) {
        const QString name = QFile::decodeName(ent->d_name);
        if (name.startsWith(u'.') || !name.endsWith(QLatin1String(".jsonl")))
            continue;
        entries.append({name, folder + u'/' + name});
    }
    ::closedir(dir);
    return entries;
}

QDateTime modified(const struct stat& st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

// One listed transcript, or nothing for an entry known not to be a regular file.
std::optional<ResumableSession> describe(const Entry& entry, const QString& alias, const QString& cwd,
                                         QByteArray& scratch)
{
    ResumableSession s{entry.name.chopped(6), cwd, alias, QString(), distantPast(), entry.path};
    std::optional<QString> title;
    const QByteArray native = QFile::encodeName(entry.path);
    // No following of links, and no blocking on a named pipe that wears a transcript's name.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        if (known && !S_ISREG(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        if (known) {
            s.lastModified = modified(st);
            bool conversation = false;
            title = quickTitle(fd, st.st_size, scratch, conversation);
            s.damaged = !conversation && !holdsConversation(fd, st.st_size, scratch);
        }
        ::close(fd);
    } else {
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return std::nullopt;
            s.lastModified = modified(st);
        }
    }
    if (!title)
        title = ClaudeSessionHistory::firstUserMessage(entry.path);
    s.title = title.value_or(ClaudeSessionHistory::kUntitled.toString());
    return s;
}

} // namespace

namespace ClaudeSessionHistory {

QString projectFolderName(const QString& cwd)
{
    QString name = cwd;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!keep)
            c = u'-';
    }
    return name;
}

QStringList projectFolderNames(const QString& cwd, const QString& realCwd)
{
    QStringList names;
    // A folder that could not be resolved (gone, unreadable, not asked yet) is named as given.
    if (!realCwd.isEmpty())
        names.append(projectFolderName(realCwd));
    if (const QString own = projectFolderName(cwd); !names.contains(own))
        names.append(own);
    return names;
}

QString transcriptPath(const QString& projectsRoot, const QString& cwd, const QString& realCwd,
                       const QString& sessionId)
{
    const QStringList folders = projectFolderNames(cwd, realCwd);
    const auto path = [&](const QString& folder) {
        return projectsRoot + u'/' + folder + u'/' + sessionId + u".jsonl"_s;
    };
    for (const QString& folder : folders)
        if (QFileInfo::exists(path(folder)))
            return path(folder);
    return path(folders.first());
}

QString projectsRoot(const std::optional<QString>& configDir)
{
    return QDir::cleanPath(AppPaths::claudeConfigDir(configDir) + QStringLiteral("/projects"));
}

QList<ResumableSession> sessions(const QString& alias, const QString& cwd, const QString& realCwd,
                                 const QString& projectsRoot)
{
    QList<ResumableSession> result;
    QByteArray scratch;
    QSet<QString> listed;
    for (const QString& folder : projectFolderNames(cwd, realCwd))
        for (const Entry& entry : transcriptEntries(projectsRoot + u'/' + folder)) {
            if (listed.contains(entry.name))
                continue;
            if (auto session = describe(entry, alias, cwd, scratch)) {
                listed.insert(entry.name);
                result.append(std::move(*session));
            }
        }
    std::stable_sort(result.begin(), result.end(), [](const ResumableSession& a, const ResumableSession& b) {
        return a.lastModified > b.lastModified;
    });
    return result;
}

QString olderHistoryOmittedNote()
{
    return QStringLiteral(
        "ℹ️ 대화 기록이 8 MiB를 넘어 최근 부분만 불러왔습니다. 그보다 앞의 "
        "대화는 "
        "빠져 "
        "있습니다.");
}

QList<ChatMessage> loadMessages(const QString& path, int cap, bool includeTools)
{
    const std::optional<TranscriptBytes> read = readForLoading(path);
    if (!read || !decodeUtf8(read->bytes))
        return {};
    const QByteArray& bytes = read->bytes;
    ToolRestore restore;
    // The last record asked the agent for an answer that never came: a prompt or a tool's result with
    // nothing after it, or a tool call whose result never came. The CLI writes a reply only as it comes, so
    // a turn whose child was ended ends so.
    bool answerOwed = false;
    // Line feeds only: a record may hold U+2028 or a lone CR inside a string.
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const std::optional<QJsonObject> record =
            parseObject(QByteArrayView(bytes).sliced(start, end - start));
        start = end + 1;
        if (!record || isMeta(*record))
            continue;
        const QString type = record->value(QLatin1String("type")).toString();
        if (type == QLatin1String("user")) {
            if (const auto text = userText(*record); text && !text->trimmed().isEmpty()) {
                if (const std::optional<QString> notice = taskNotification(*record, *text)) {
                    restore.appendText(ChatMessage::Role::activity, *notice);
                } else {
                    restore.appendText(ChatMessage::Role::user, text->trimmed());
                    answerOwed = true;
                }
            }
            const QJsonArray blocks = contentBlocks(*record);
            if (hasBlock(blocks, "tool_result"_L1))
                answerOwed = true;
            if (includeTools)
                restore.fillResults(blocks, recordTime(*record));
        } else if (type == QLatin1String("assistant")) {
            const QJsonArray blocks = contentBlocks(*record);
            if (const auto text = assistantText(*record); text && !text->trimmed().isEmpty()) {
                restore.appendText(ChatMessage::Role::assistant, text->trimmed());
                answerOwed = false;
            }
            if (hasBlock(blocks, "tool_use"_L1))
                answerOwed = true;
            if (includeTools)
                restore.recordUses(blocks, recordTime(*record));
        }
    }
    QList<ChatMessage> messages = trimmed(restore.messages, std::max(cap, 1));
    // Said as the chat says it of a turn the user stopped.
    if (answerOwed)
        messages.append(row(ChatMessage::Role::activity, ChatMessage::stoppedTurnText()));
    if (read->olderLeftOut)
        messages.prepend(row(ChatMessage::Role::activity, olderHistoryOmittedNote()));
    return messages;
}

std::optional<QString> firstUserMessage(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > kMaxReadBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxReadBytes + 1);
    if (bytes.size() > kMaxReadBytes || !decodeUtf8(bytes))
        return std::nullopt;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        start = end + 1;
        if (!line.contains("\"user\""))
            continue;
        if (const auto record = parseObject(line)) {
            if (auto title = userTitle(*record))
                return title;
        }
    }
    return std::nullopt;
}

bool isDeletableSessionFile(const QString& path, const QString& root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(clean);
    if (info.suffix() != QLatin1String("jsonl") || !info.exists() || info.isDir())
        return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(clean).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return false;
    QString resolvedRoot = QFileInfo(root).canonicalFilePath();
    const QString resolvedFile = info.canonicalFilePath();
    if (resolvedRoot.isEmpty() || resolvedFile.isEmpty())
        return false;
    if (!resolvedRoot.endsWith(u'/'))
        resolvedRoot += u'/';
    return resolvedFile.startsWith(resolvedRoot);
}

bool deleteFile(const QString& path, const QString& root)
{
    if (!isDeletableSessionFile(path, root))
        return false;
    return QFile::moveToTrash(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace ClaudeSessionHistory
