#pragma once
// Writes a transcript the way the CLI does: one compact JSON record per line, with the CLI's
// envelope keys, in <projects root>/<project folder name>/<session id>.jsonl.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class TranscriptWriter {
public:
    TranscriptWriter(const QString& projectsRoot, const QString& cwd, const QString& sessionId);

    QString path() const { return m_path; }
    QString sessionId() const { return m_sessionId; }

    TranscriptWriter& user(const QString& text, const QDateTime& at = {});
    TranscriptWriter& userBlocks(const QJsonArray& content, const QDateTime& at = {});
    // An expanded skill or command text, as the CLI stores it.
    TranscriptWriter& meta(const QString& text);
    TranscriptWriter& assistant(const QJsonArray& content, const QDateTime& at = {},
                                const QJsonObject& usage = {});
    TranscriptWriter& toolResult(const QString& toolUseId, const QJsonValue& content, bool isError = false,
                                 const QDateTime& at = {});
    TranscriptWriter& aiTitle(const QString& title);
    TranscriptWriter& snapshot();                  // the file-history record that opens most transcripts
    TranscriptWriter& raw(const QByteArray& line); // written as given, plus a line feed

    void setModified(const QDateTime& when) const;

    static QJsonObject text(const QString& text);
    static QJsonObject toolUse(const QString& id, const QString& name, const QJsonObject& input);

private:
    QJsonObject envelope(const QString& type, const QDateTime& at);
    void append(const QJsonObject& record);

    QString m_path;
    QString m_cwd;
    QString m_sessionId;
    QString m_parent;
};
