/*
 * Decodes the lines of a child's stream and routes each record by its kind to the session's
 * handlers. Streamed text takes a slower path: it is collected per row and written to the
 * conversation by a single-shot timer, by settle or ahead of a control request. Undecodable lines,
 * unknown kinds and stderr lines feed one StreamObservation, whose counts go on after the notes
 * about them have stopped. Nothing here resets the counts, so the note limits and the single
 * warning span all turns.
 */
#include "ProjectChatDispatch.h"

#include "ProjectChat.h"

#include <core/secrets/SecretText.h>

#include <QTimer>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDecodeFailureNoteLimit = 3;
constexpr int kStderrNoteLimit = 20;

} // namespace

// The chat owns the timer as its parent, while the callback captures this object, so this object
// must not go away while the chat's timer can still fire.
ProjectChatDispatch::ProjectChatDispatch(ProjectChat& chat) : m_chat(chat), m_flushTimer(new QTimer(&chat))
{
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kDeltaFlushMs);
    QObject::connect(m_flushTimer, &QTimer::timeout, &chat, [this] { flushPendingDeltas(); });
}

void ProjectChatDispatch::settle()
{
    flushPendingDeltas();
    m_flushTimer->stop();
}

void ProjectChatDispatch::countLine()
{
    ++m_observation.totalLines;
    emit m_chat.streamObservationChanged();
}

void ProjectChatDispatch::handleLine(const QString& line)
{
    // Counted before decoding, so totalLines includes the lines that fail to decode.
    countLine();
    const auto decoded = StreamLine::decode(line);
    if (!decoded) {
        noteDecodeFailure(line);
        return;
    }
    const StreamLine& record = *decoded;
    switch (record.kind()) {
    case StreamLine::Kind::controlRequest:
        // Text held back so far was printed before this request, so it is written to its row
        // before the request is handled.
        flushPendingDeltas();
        m_chat.handleControlRequest(line);
        return;
    case StreamLine::Kind::rateLimitEvent:
        if (record.rateLimitInfo)
            m_chat.applyRateLimit(*record.rateLimitInfo);
        return;
    case StreamLine::Kind::systemTask:
        m_chat.updateBackgroundTask(record);
        return;
    case StreamLine::Kind::subagentActivity:
        // Relies on this kind being given only to records that carry a parentToolUseId.
        m_chat.recordSubagentActivity(*record.parentToolUseId, record);
        return;
    case StreamLine::Kind::systemInit:
        m_chat.handleSystemInit(record);
        return;
    case StreamLine::Kind::streamEvent:
        m_chat.handleStreamEvent(record);
        return;
    case StreamLine::Kind::assistant:
        m_chat.handleAssistant(record);
        return;
    case StreamLine::Kind::user:
        m_chat.handleUser(record);
        return;
    case StreamLine::Kind::result:
        m_chat.handleResult(record);
        return;
    case StreamLine::Kind::systemPermissionDenied:
        m_chat.handlePermissionDenied(record);
        return;
    case StreamLine::Kind::systemApiRetry:
        m_chat.handleApiRetry(record);
        return;
    // These kinds are recognised but need no action. They count in totalLines and stay out of the
    // unknown counts.
    case StreamLine::Kind::systemStatus:
    case StreamLine::Kind::controlResponse:
    case StreamLine::Kind::systemThinkingTokens:
    case StreamLine::Kind::systemBackgroundTasks:
    case StreamLine::Kind::systemHook:
    case StreamLine::Kind::keepAlive:
        return;
    case StreamLine::Kind::controlCancelRequest:
        m_chat.handleControlCancel(line);
        return;
    case StreamLine::Kind::unknown:
        noteUnknown(record.type, record.subtype);
        return;
    }
}

void ProjectChatDispatch::holdStreamedText(const QString& text, const QUuid& row)
{
    m_pendingDelta[row] += text;
    // A running timer is not restarted, so a steady stream is still written about every 50 ms
    // instead of waiting for a pause. Deltas at 0, 20 and 40 ms end up in one update at about 50
    // ms.
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void ProjectChatDispatch::flushPendingDeltas()
{
    if (m_pendingDelta.isEmpty())
        return;
    // The member is emptied before any row changes, so text held back during an update goes into a
    // fresh map and not into the one being iterated.
    const QHash<QUuid, QString> pending = std::exchange(m_pendingDelta, {});
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it.value().isEmpty())
            continue;
        // A row that can no longer be found is skipped and its held text is dropped.
        if (const auto row = m_chat.index(it.key()))
            m_chat.m_conversation->update(*row, [&](ChatMessage& m) { m.text += it.value(); });
    }
}

void ProjectChatDispatch::note(const QString& text)
{
    if (m_chat.onStreamNote)
        m_chat.onStreamNote(u'[' + m_chat.alias() + u"] "_s + text);
}

void ProjectChatDispatch::handleStderrLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    const qint64 n = ++m_observation.stderrLines;
    emit m_chat.streamObservationChanged();
    if (n <= kStderrNoteLimit)
        note(u"claude stderr: "_s + StreamObservation::rawPreview(SecretText::masked(trimmed)));
    else if (n == kStderrNoteLimit + 1)
        note(u"claude stderr가 "_s + QString::number(kStderrNoteLimit) + u"줄을 넘었습니다 — "_s +
             u"이후로는 내용 없이 개수만 셉니다"_s);
}

void ProjectChatDispatch::noteDecodeFailure(const QString& line)
{
    const qint64 n = ++m_observation.decodeFailures;
    emit m_chat.streamObservationChanged();
    // Failures 1 to 3 quote the line, the fourth announces that only the count continues, and
    // later ones are silent.
    if (n <= kDecodeFailureNoteLimit)
        note(u"스트림 디코드 실패 #"_s + QString::number(n) + u": "_s + StreamObservation::rawPreview(line));
    else if (n == kDecodeFailureNoteLimit + 1)
        note(u"스트림 디코드 실패가 "_s + QString::number(kDecodeFailureNoteLimit) + u"건을 넘었습니다 — "_s +
             u"이후로는 원문 없이 개수만 셉니다"_s);
    warnAboutDropsIfNeeded();
}

void ProjectChatDispatch::noteUnknown(const QString& type, const std::optional<QString>& subtype)
{
    const QString name = StreamObservation::name(type, subtype);
    const bool wasKnown = m_observation.unknownCounts.contains(name);
    m_observation.noteUnknown(name);
    emit m_chat.streamObservationChanged();
    // The name is looked up again after counting, so a note appears only when this call really
    // added it. A repeated name, or one that the observation did not store, gives none.
    if (!wasKnown && m_observation.unknownCounts.contains(name))
        note(u"모르는 스트림 이벤트 "_s + name);
    warnAboutDropsIfNeeded();
}

void ProjectChatDispatch::warnAboutDropsIfNeeded()
{
    if (m_didWarnAboutDrops)
        return;
    const std::optional<QString> warning = m_observation.warningLine();
    if (!warning)
        return;
    // Set before the warning is passed on, so anything that leads back here meanwhile cannot
    // repeat it.
    m_didWarnAboutDrops = true;
    m_chat.appendSystemNote(*warning);
    note(*warning);
}
