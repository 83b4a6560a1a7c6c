// The main thread's longest stall, offscreen, while the user sends a pasted message of 100 lines full of
// emoji (about 1,200) on a shown chat screen: the composer is emptied and the user's own bubble is added,
// measured and drawn; against the same message with letters in place of the emoji. And while the user sends
// a pasted log of 3,000 lines (some 440 KB), until its bubble holds the whole text. A heartbeat on the main
// thread measures the longest gap.

#include <ui/session/AgentChatScaffoldView.h>

#include "chat_conversation.h"
#include "loop_stall.h"
#include "offscreen_main.h"

#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <ui/kit/PlainTextView.h>
#include <ui/session/ChatBubble.h>
#include <ui/session/ChatTimelineView.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// 100 lines of twelve marks each among Korean words: a pasted checklist.
QString pastedMessage(bool emoji)
{
    const QStringList marks =
        emoji
            ? QStringList{QStringLiteral("✅"), QStringLiteral("🎉"),    QStringLiteral("🚀"),
                          QStringLiteral("🔥"), QStringLiteral("👍"),    QStringLiteral("🐛"),
                          QStringLiteral("📦"), QStringLiteral("🧪"), QStringLiteral("⚠️"),
                          QStringLiteral("💡"), QStringLiteral("🔧"),    QStringLiteral("📝")}
            : QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                          QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
                          QStringLiteral("i"), QStringLiteral("j"), QStringLiteral("k"), QStringLiteral("l")};
    QStringList lines;
    for (int i = 0; i < 100; ++i) {
        QString line = QStringLiteral("항목 %1").arg(i);
        for (int m = 0; m < 12; ++m)
            line += (m % 4 == 0 ? QStringLiteral(" 확인 ") : QString()) + marks[(i + m) % 12];
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// 3,000 lines of a worker's log in Korean, some 440 KB, a line in ten with two emoji.
QString pastedLog()
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral(
                     "%1 | 12-17 09:%2 INFO pool 작업 %1 처리 완료 — 입력 %3건, 출력 %4건, %5 다음 배치를 "
                     "기다리는 중 (shard=%6)")
                     .arg(i)
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i * 7)
                     .arg(i * 3)
                     .arg(i % 10 == 0 ? QStringLiteral("✅ 통과 ⚠️ 경고 1건")
                                      : QStringLiteral("경고 없음,"))
                     .arg(i % 16);
    return lines.join(QLatin1Char('\n'));
}

// The composer holds the paste; the send empties it and adds the user's row. The longest stall from the send
// until the screen has settled (`shown` holds, then 300 ms more; or 1.5 s without `shown`).
qint64 send(ProjectChat& chat, const QString& text, const std::function<bool()>& shown = {})
{
    chat.setComposerInput(text);
    LoopStall::longest([] { return false; }, 300);
    ConversationModel* conversation = chat.conversation();
    QTimer::singleShot(0, [&] {
        chat.setComposerInput({});
        conversation->append(chatRow(ChatMessage::Role::user, text));
    });
    const qint64 longest =
        shown ? LoopStall::until(shown, 300, 30'000) : LoopStall::longest([] { return false; }, 1500);
    conversation->remove(conversation->size() - 1);
    QApplication::processEvents();
    return longest;
}

// A session's screen over one exchange, shown and come to rest before anything is sent.
struct ShownSession {
    ShownSession(const QString& asked, const QString& answered)
    {
        chat.conversation()->replaceAll(
            {chatRow(ChatMessage::Role::user, asked), chatRow(ChatMessage::Role::assistant, answered)});
        view.resize(1000, 900);
        view.show();
        LoopStall::longest([] { return false; }, 500);
    }

    QTemporaryDir folder;
    ProjectChat chat{QUuid::createUuid(), QStringLiteral("bench"), folder.path(), QStringLiteral("Session"),
                     std::nullopt};
    AgentChatScaffoldView view{nullptr, nullptr, &chat, false, {}};
};

void BM_EmojiMessageSent(benchmark::State& state)
{
    ShownSession session(QStringLiteral("정리해 줘"), QStringLiteral("네, 정리했습니다."));
    const QString text = pastedMessage(state.range(0) != 0);
    qint64 longest = 0;
    for (auto _ : state)
        longest = std::max(longest, send(session.chat, text));
    state.counters["send_stall_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_EmojiMessageSent)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LongPasteSent(benchmark::State& state)
{
    ShownSession session(QStringLiteral("로그 좀 봐 줘"), QStringLiteral("네, 붙여 주세요."));
    ProjectChat& chat = session.chat;
    const QString text = pastedLog();
    // The bubble of the last row holds the whole paste.
    const auto whole = [&] {
        const ChatBubble* bubble = session.view.timeline()->bubbleAt(int(chat.conversation()->size()) - 1);
        const auto* shown = bubble ? bubble->findChild<PlainTextView*>() : nullptr;
        return shown && shown->text().size() == text.size();
    };
    qint64 longest = 0;
    for (auto _ : state)
        longest = std::max(longest, send(chat, text, whole));
    state.counters["send_stall_ms"] = double(longest) / 1e6;
    state.counters["paste_kb"] = double(text.toUtf8().size()) / 1024;
}
BENCHMARK(BM_LongPasteSent)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
