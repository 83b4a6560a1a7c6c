// The main thread's longest stall, offscreen, while the user sends a pasted message of 100 lines full of
// emoji (about 1,200) on a shown chat screen: the composer is emptied and the user's own bubble is added,
// measured and drawn; against the same message with letters in place of the emoji. A heartbeat on the main
// thread measures the longest gap.

#include <ui/session/AgentChatScaffoldView.h>

#include "chat_conversation.h"
#include "loop_stall.h"
#include "offscreen_main.h"

#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>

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

// The composer holds the paste; the send empties it and adds the user's row. The longest stall from the send
// until the screen has settled.
qint64 send(ProjectChat& chat, const QString& text)
{
    chat.setComposerInput(text);
    LoopStall::longest([] { return false; }, 300);
    ConversationModel* conversation = chat.conversation();
    QTimer::singleShot(0, [&] {
        chat.setComposerInput({});
        conversation->append(chatRow(ChatMessage::Role::user, text));
    });
    const qint64 longest = LoopStall::longest([] { return false; }, 1500);
    conversation->remove(conversation->size() - 1);
    QApplication::processEvents();
    return longest;
}

void BM_EmojiMessageSent(benchmark::State& state)
{
    QTemporaryDir folder;
    ProjectChat chat(QUuid::createUuid(), QStringLiteral("bench"), folder.path(), QStringLiteral("Session"),
                     std::nullopt);
    chat.conversation()->replaceAll(
        {chatRow(ChatMessage::Role::user, QStringLiteral("정리해 줘")),
         chatRow(ChatMessage::Role::assistant, QStringLiteral("네, 정리했습니다."))});
    AgentChatScaffoldView view(nullptr, nullptr, &chat, false, {});
    view.resize(1000, 900);
    view.show();
    LoopStall::longest([] { return false; }, 500);
    const QString text = pastedMessage(state.range(0) != 0);
    qint64 longest = 0;
    for (auto _ : state)
        longest = std::max(longest, send(chat, text));
    state.counters["send_stall_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_EmojiMessageSent)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
