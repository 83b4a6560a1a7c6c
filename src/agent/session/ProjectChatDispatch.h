#pragma once
// The stream side of a session: every line its current child prints arrives here. It decodes the line,
// keeps the stream's health (line counts, the notes about undecodable, unknown and stderr lines, the one
// warning about dropped lines) and the streamed text held back until its next flush, and hands each record
// to the session's turn machine. Lines may be fed here directly, with or without a child.

#include "agent/stream/StreamObservation.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>

class ProjectChat;
class QTimer;

class ProjectChatDispatch {
public:
    // How long streamed text is held back, so a burst of deltas changes its row once.
    static constexpr int kDeltaFlushMs = 50;

    explicit ProjectChatDispatch(ProjectChat& chat);

    void handleLine(const QString& line);
    void handleStderrLine(const QString& line);
    // Writes the text held back since the last flush into its rows.
    void flushPendingDeltas();
    // Flushes and stops waiting: nothing held back outlives the end of a turn.
    void settle();
    // Holds back streamed text for `row` until the next flush.
    void holdStreamedText(const QString& text, const QUuid& row);

    const StreamObservation& observation() const { return m_observation; }

private:
    void countLine();
    void noteDecodeFailure(const QString& line);
    void noteUnknown(const QString& type, const std::optional<QString>& subtype);
    void warnAboutDropsIfNeeded();
    void note(const QString& text);

    ProjectChat& m_chat;
    QTimer* m_flushTimer = nullptr;
    QHash<QUuid, QString> m_pendingDelta;
    StreamObservation m_observation;
    bool m_didWarnAboutDrops = false;
};
