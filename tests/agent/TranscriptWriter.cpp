/*
 * Builds a transcript file one record at a time, so that tests can lay out a conversation on disk.
 * The constructor works out the path and leaves an empty file there. Each builder then assembles a
 * JSON object and hands it through append() to raw(), which opens the file, adds one line and
 * closes it again. Conversation records go through envelope(), which links each to the one before
 * by way of m_parent; title and snapshot records do not, so they leave that chain as it was. The
 * order of calls is therefore both the order of the lines and the order of the chain.
 */
#include "TranscriptWriter.h"

#include <agent/transcripts/ClaudeSessionHistory.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

namespace {
QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

TranscriptWriter::TranscriptWriter(const QString& projectsRoot, const QString& cwd, const QString& sessionId)
    : m_path(projectsRoot + u'/' + ClaudeSessionHistory::projectFolderName(cwd) + u'/' + sessionId +
             QStringLiteral(".jsonl")),
      m_cwd(cwd), m_sessionId(sessionId)
{
    // Opening a file for writing creates the file but not its folders, so the folder has to exist
    // first.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    // The file is closed at once and stays empty, so a transcript without records exists too. A
    // second writer made with the same arguments starts the file over.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// Makes the new record the parent of the next one, so call it once for each record and append in
// the same order. Three calls in a row give the parents null, the first id and the second id.
QJsonObject TranscriptWriter::envelope(const QString& type, const QDateTime& at)
{
    const QString id = uuid();
    // The first record needs a JSON null here; an empty m_parent passed on as it is would be
    // written as an empty string.
    QJsonObject o{{QStringLiteral("parentUuid"), m_parent.isEmpty() ? QJsonValue() : QJsonValue(m_parent)},
                  {QStringLiteral("isSidechain"), false},
                  {QStringLiteral("userType"), QStringLiteral("external")},
                  {QStringLiteral("cwd"), m_cwd},
                  {QStringLiteral("sessionId"), m_sessionId},
                  {QStringLiteral("version"), QStringLiteral("2.1.346")},
                  {QStringLiteral("gitBranch"), QStringLiteral("main")},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("uuid"), id}};
    // A default QDateTime is invalid, so a caller that gives no time gets a record without the
    // timestamp key. A given time is written in UTC: 14:00 at UTC+2 becomes 12:00:00.000Z.
    if (at.isValid())
        o.insert(QStringLiteral("timestamp"), at.toUTC().toString(Qt::ISODateWithMs));
    m_parent = id;
    return o;
}

void TranscriptWriter::append(const QJsonObject& record)
{
    // Compact output keeps the record on one line. Line breaks inside a text are escaped by the
    // JSON writer, so they do not split it.
    raw(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

TranscriptWriter& TranscriptWriter::raw(const QByteArray& line)
{
    // The file closes on return, so a reader sees the line before the next call. The bytes are not
    // checked as JSON, which lets a test write a damaged line, and m_parent stays as it was.
    QFile file(m_path);
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.write(line + '\n');
    return *this;
}

TranscriptWriter& TranscriptWriter::user(const QString& text, const QDateTime& at)
{
    QJsonObject o = envelope(QStringLiteral("user"), at);
    o.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                    {QStringLiteral("content"), text}});
    o.insert(QStringLiteral("permissionMode"), QStringLiteral("default"));
    append(o);
    return *this;
}

TranscriptWriter& TranscriptWriter::userBlocks(const QJsonArray& content, const QDateTime& at)
{
    QJsonObject o = envelope(QStringLiteral("user"), at);
    o.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                    {QStringLiteral("content"), content}});
    append(o);
    return *this;
}

TranscriptWriter& TranscriptWriter::meta(const QString& body)
{
    // Stamped with the present time, as there is no parameter for it. The record has the user type
    // and role, and isMeta is what sets it apart from typed text.
    QJsonObject o = envelope(QStringLiteral("user"), QDateTime::currentDateTimeUtc());
    o.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                    {QStringLiteral("content"), QJsonArray{text(body)}}});
    o.insert(QStringLiteral("isMeta"), true);
    append(o);
    return *this;
}

TranscriptWriter& TranscriptWriter::assistant(const QJsonArray& content, const QDateTime& at,
                                              const QJsonObject& usage)
{
    QJsonObject o = envelope(QStringLiteral("assistant"), at);
    QJsonObject use = usage;
    // An empty usage selects these figures, so a record with an empty usage object has to be
    // written through raw().
    if (use.isEmpty())
        use = {{QStringLiteral("input_tokens"), 3},
               {QStringLiteral("cache_creation_input_tokens"), 1200},
               {QStringLiteral("cache_read_input_tokens"), 9000},
               {QStringLiteral("output_tokens"), 40},
               {QStringLiteral("service_tier"), QStringLiteral("standard")}};
    // The message id and the request id are new on each call, so two calls never look like parts
    // of one message. The two stop keys are present with a JSON null.
    o.insert(QStringLiteral("message"),
             QJsonObject{{QStringLiteral("model"), QStringLiteral("claude-sonnet-5-5")},
                         {QStringLiteral("id"), QStringLiteral("msg_") + uuid().remove(u'-')},
                         {QStringLiteral("type"), QStringLiteral("message")},
                         {QStringLiteral("role"), QStringLiteral("assistant")},
                         {QStringLiteral("content"), content},
                         {QStringLiteral("stop_reason"), QJsonValue()},
                         {QStringLiteral("stop_sequence"), QJsonValue()},
                         {QStringLiteral("usage"), use}});
    o.insert(QStringLiteral("requestId"), QStringLiteral("req_") + uuid().remove(u'-'));
    append(o);
    return *this;
}

TranscriptWriter& TranscriptWriter::toolResult(const QString& toolUseId, const QJsonValue& content,
                                               bool isError, const QDateTime& at)
{
    // toolUseId is not checked against earlier records; pass the id given to toolUse() to pair the
    // two.
    QJsonObject block{{QStringLiteral("tool_use_id"), toolUseId},
                      {QStringLiteral("type"), QStringLiteral("tool_result")},
                      {QStringLiteral("content"), content}};
    // A successful result leaves the key out rather than writing false.
    if (isError)
        block.insert(QStringLiteral("is_error"), true);
    QJsonObject o = envelope(QStringLiteral("user"), at);
    o.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                    {QStringLiteral("content"), QJsonArray{block}}});
    // Only string content is repeated as stdout. An array of blocks appears in the message alone,
    // and stdout is then an empty string.
    o.insert(QStringLiteral("toolUseResult"),
             QJsonObject{{QStringLiteral("stdout"), content.isString() ? content.toString() : QString()},
                         {QStringLiteral("stderr"), QString()},
                         {QStringLiteral("interrupted"), false}});
    append(o);
    return *this;
}

TranscriptWriter& TranscriptWriter::aiTitle(const QString& title)
{
    // Without an envelope the record has no uuid of its own: after user(), aiTitle(), assistant(),
    // the assistant record still names the user record as its parent.
    append(QJsonObject{{QStringLiteral("type"), QStringLiteral("ai-title")},
                       {QStringLiteral("aiTitle"), title},
                       {QStringLiteral("sessionId"), m_sessionId}});
    return *this;
}

TranscriptWriter& TranscriptWriter::snapshot()
{
    append(QJsonObject{{QStringLiteral("type"), QStringLiteral("file-history-snapshot")},
                       {QStringLiteral("messageId"), uuid()},
                       {QStringLiteral("snapshot"),
                        QJsonObject{{QStringLiteral("messageId"), uuid()},
                                    {QStringLiteral("trackedFileBackups"), QJsonObject{}},
                                    {QStringLiteral("timestamp"),
                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}}},
                       {QStringLiteral("isSnapshotUpdate"), false}});
    return *this;
}

// Call this last, since any later record moves the modification time on again.
void TranscriptWriter::setModified(const QDateTime& when) const
{
    QFile file(m_path);
    // The time can only be set on an open file, and ReadWrite keeps the content where WriteOnly
    // alone would empty it.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

QJsonObject TranscriptWriter::text(const QString& body)
{
    return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), body}};
}

// Only builds the content block; nothing is written until the block is passed on in an array, for
// example to assistant().
QJsonObject TranscriptWriter::toolUse(const QString& id, const QString& name, const QJsonObject& input)
{
    return {{QStringLiteral("type"), QStringLiteral("tool_use")},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("input"), input}};
}
