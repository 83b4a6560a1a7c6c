// The messenger side of a scheduled run: its own thread with a header, the relay of its replies in pieces
// that fit the messenger, and the short report after the run.

#include "runtime/schedules/ScheduleSupervisor.h"

#include "runtime/Runtime.h"

#include "runtime/schedules/ScheduleTimeZone.h"

#include <agent/session/ProjectChat.h>
#include <agent/text/GraphemeText.h>
#include <core/audit/AuditEvent.h>
#include <core/audit/AuditLogger.h>

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

// Gives a scheduled run its messenger thread, relays the session's replies into it and words the
// closing report. connectScheduleSession opens the thread and hooks the session, whose completed
// replies then go through relayScheduleReply, chunkForMessenger and postSchedulePieces. A counter
// per session tracks replies still being posted, and whenScheduleRelaysSettle holds back work
// until it reaches zero, so a report can follow the replies it belongs to. The report has text
// only for a failed run or one with denied tools.
QString ScheduleSupervisor::scheduleThreadHeader(const ScheduleEntry& entry, AgentPermissionMode permission,
                                                 const QDateTime& at)
{
    // The start time is shown in the schedule's own time zone, not in that of the machine.
    const QTimeZone zone = ScheduleTimeZone::resolve(entry.timeZoneID);
    QString header = u"🔁 "_s + entry.name + u" — "_s + ScheduleTimeZone::stamp(at, zone) + u" 실행"_s;
    if (permission == AgentPermissionMode::full)
        header += u" · ⚠️ Full access(확인 없이 실행)"_s;
    header += u"\n이 스레드로 답장하면 이번 회차 세션에 전달됩니다(다음 회차는 새 스레드로 옵니다)."_s;
    return header;
}

// Fills pieces line by line and cuts inside a line only when that line alone is over the limit.
// Empty text gives no pieces, which postSchedulePieces treats as a reply that is already done.
QStringList ScheduleSupervisor::chunkForMessenger(const QString& text, MessengerPlatform platform)
{
    if (text.isEmpty())
        return {};
    const qsizetype limit = platform == MessengerPlatform::telegram ? telegramPieceLimit : slackPieceLimit;
    if (GraphemeText::count(text) <= limit)
        return {text};

    // Counted in user-perceived characters, so a cut never splits an emoji or a surrogate pair.
    QStringList pieces;
    QString current;
    qsizetype currentCount = 0;
    // Ends the piece being filled. An empty one is not added, so it can be called when nothing has
    // been gathered.
    auto close = [&] {
        if (!current.isEmpty())
            pieces.append(current);
        current.clear();
        currentCount = 0;
    };
    for (QString line : GraphemeText::splitLines(text, Qt::KeepEmptyParts)) {
        qsizetype lineCount = GraphemeText::count(line);
        // With a limit of 10, a line of 25 gives two pieces of 10, and the remaining 5 go on as an
        // ordinary line that later lines may join. The open piece is closed first to keep the text
        // in order.
        while (lineCount > limit) {
            close();
            const QString head = GraphemeText::left(line, limit);
            pieces.append(head);
            // head.size() is in UTF-16 units, as mid expects, while lineCount falls by
            // user-perceived characters; the two must not be mixed.
            line = line.mid(head.size());
            lineCount -= limit;
        }
        // The extra 1 is the newline that joins the lines. With a limit of 10 and 4 gathered, a
        // line of 5 makes exactly 10 and fits; a line of 6 makes 11 and starts a new piece.
        const qsizetype candidateCount = current.isEmpty() ? lineCount : currentCount + 1 + lineCount;
        if (candidateCount > limit) {
            close();
            current = line;
            currentCount = lineCount;
        } else {
            // While current is empty a blank line leaves it empty, so blank lines at the start of
            // a piece are dropped.
            current = current.isEmpty() ? line : current + u'\n' + line;
            currentCount = candidateCount;
        }
    }
    close();
    // Dropped blank lines can leave one piece or none even for a text over the limit; a single
    // piece gets no number.
    if (pieces.size() < 2)
        return pieces;
    const QString total = QString::number(pieces.size());
    // Numbering waits until the total is known, so the prefix is not counted in the limit: "(1/3)"
    // and its newline add 6 characters.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        pieces[i] = u"("_s + QString::number(i + 1) + u'/' + total + u")\n"_s + pieces[i];
    return pieces;
}

// done is called on each path, with nullopt when no thread could be opened. It still gets the
// thread when the supervisor or session went away meanwhile, but then nothing is bound.
void ScheduleSupervisor::connectScheduleSession(ProjectChat* session, const ScheduleEntry& entry,
                                                const QString& header,
                                                std::function<void(std::optional<SlackThreadKey>)> done)
{
    const QPointer<ScheduleSupervisor> weak(this);
    const QPointer<ProjectChat> weakSession(session);
    const QString name = entry.name;
    m_runtime.messengerBridge().openThread(
        std::nullopt, header,
        [weak, weakSession, name, done = std::move(done)](std::optional<SlackThreadKey> thread) {
            if (!thread || !weak || !weakSession)
                return done(thread);
            // Binding must come before the hooks below: the error hook wraps the one found on the
            // session at that point.
            weak->m_runtime.messengerBridge().bindSession(weakSession, *thread);
            const SlackThreadKey key = *thread;
            weakSession->onAssistantComplete = [weak, weakSession, key](const QString& text) {
                if (weak)
                    weak->relayScheduleReply(weakSession, key, text);
            };
            // The run's own failure is told by its report, with the reason; a later turn (a reply sent
            // into the thread) that fails is told as any bound session's is, by the binding's own hook,
            // which also keeps quiet about a turn the quit cut and told as such.
            weakSession->onTurnError = [weakSession,
                                        bound = weakSession->onTurnError](const QString& reason) {
                // onRunFinished still being set marks the scheduled run as unfinished, so the
                // error is left to the report.
                if (weakSession && !weakSession->onRunFinished && bound)
                    bound(reason);
            };
            weak->m_runtime.auditLogger().log(
                AuditEvent::info(u"schedule: '"_s + name + u"' 스레드 연결 "_s + key.platform.rawValue()));
            // Called last, so the caller goes on only when the session is bound and its hooks are
            // in place.
            done(thread);
        });
}

void ScheduleSupervisor::relayScheduleReply(const QPointer<ProjectChat>& session,
                                            const SlackThreadKey& thread, const QString& text)
{
    if (!session)
        return;
    // Only the id is kept from here on, so posting can finish after the session object is gone.
    const QUuid sessionId = session->id();
    // Counted at once: the run's end, reported right after this reply, waits for these posts.
    ++m_scheduleRelaysInFlight[sessionId];
    QTimer::singleShot(0, this, [this, sessionId, thread, text] {
        postSchedulePieces(sessionId, thread, chunkForMessenger(text, thread.platform), false);
    });
}

// Posts one piece, then calls itself with the rest from the callback, so the pieces arrive in
// order. A refused piece does not stop the others; delivered becomes true once one was sent: sent,
// refused, sent ends as true.
void ScheduleSupervisor::postSchedulePieces(QUuid sessionId, SlackThreadKey thread, QStringList pieces,
                                            bool delivered)
{
    if (pieces.isEmpty()) {
        if (delivered)
            m_schedulePostedSomething.insert(sessionId);
        // With two replies in flight, the first to finish takes the count from 2 to 1 and returns;
        // the second brings it to 0 and releases the waiters.
        if (--m_scheduleRelaysInFlight[sessionId] > 0)
            return;
        // The count is removed and the waiters taken out before they run, so each runs once, and
        // one that asks whenScheduleRelaysSettle again is served at once.
        m_scheduleRelaysInFlight.remove(sessionId);
        for (const std::function<void()>& waiter : m_scheduleRelayWaiters.take(sessionId))
            waiter();
        return;
    }
    const QString piece = pieces.takeFirst();
    const QPointer<ScheduleSupervisor> weak(this);
    // postToThread audits a refused piece and skips a missing adapter silently.
    m_runtime.messengerBridge().postToThread(
        thread, piece, [weak, sessionId, thread, pieces, delivered](bool sent) {
            if (weak)
                weak->postSchedulePieces(sessionId, thread, pieces, delivered || sent);
        });
}

// Runs then immediately, inside this call, when nothing is in flight; callers must be ready for
// both timings. value() is used so that asking does not create a counter.
void ScheduleSupervisor::whenScheduleRelaysSettle(const QUuid& sessionId, std::function<void()> then)
{
    if (m_scheduleRelaysInFlight.value(sessionId) <= 0) {
        then();
        return;
    }
    m_scheduleRelayWaiters[sessionId].append(std::move(then));
}

// Gives nullopt for a successful run without denials, which needs no message. A failure is
// reported with its reason only, leaving out any denials.
std::optional<QString> ScheduleSupervisor::scheduleReportText(const QString& name, bool success,
                                                              qint64 denials, const QString& tally,
                                                              qint64 loadedFileDenials,
                                                              const std::optional<QString>& reason)
{
    if (!success)
        return u"❌ "_s + name + u" — 이번 회차가 실패했습니다."_s + (reason ? u"\n"_s + *reason : QString());
    if (denials < 1)
        return std::nullopt;
    const QString head = u"⚠️ "_s + name + u" — 도구 "_s + QString::number(denials) +
                         u"건이 거부됐습니다"_s + (tally.isEmpty() ? QString() : u"("_s + tally + u")"_s) +
                         u". "_s;
    const QString addAdvice = u"스케줄 편집기의 \"허용 도구\"에 추가하세요."_s;
    // An allowed tool never re-opens these writes: pointing to the allowed tools would not help.
    const QString files = u"이후 세션이 읽어 들이는 파일(설정·훅·CLAUDE.md·.mcp.json·.git)"_s;
    if (loadedFileDenials < 1)
        return head + addAdvice;
    // With 5 denials, 2 of them for loaded files, both explanations are given. With 5 of 5 the
    // advice to allow more tools is left out, since it would change nothing.
    if (loadedFileDenials >= denials)
        return head + u"사람이 지켜보지 않는 회차와 원격 세션은 "_s + files + u"을 바꿀 수 없습니다."_s;
    return head + u"그중 "_s + QString::number(loadedFileDenials) + u"건은 "_s + files +
           u"을 바꾸려던 것이라 막혔습니다(사람이 지켜보지 않는 회차와 원격 세션은 바꿀 수 없음). 나머지는 "_s +
           addAdvice;
}

// This post is not counted among the relays, so it follows the replies only if the caller waited
// through whenScheduleRelaysSettle.
void ScheduleSupervisor::postScheduleReport(const ScheduleEntry& entry, const SlackThreadKey& thread,
                                            bool success, qint64 denials, const QString& tally,
                                            qint64 loadedFileDenials, const std::optional<QString>& reason)
{
    if (const std::optional<QString> text =
            scheduleReportText(entry.name, success, denials, tally, loadedFileDenials, reason))
        m_runtime.messengerBridge().postToThread(thread, *text);
}
