// The main thread's longest stall, offscreen, while a reply of 100 lines full of emoji arrives on a shown
// chat screen: streamed in pieces of 60 characters as the CLI sends them, then ended, and whole in one
// message, against the same reply with letters in place of the emoji. A heartbeat on the main thread measures
// the longest gap.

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

#include <memory>

namespace {

// The reply streamed into a new row of the screen, a piece per turn of the loop, then ended; the longest
// stall of the streaming and of the end.
std::pair<qint64, qint64> arrive(ProjectChat& chat, const QString& reply)
{
    ConversationModel* conversation = chat.conversation();
    conversation->append(chatRow(ChatMessage::Role::assistant, {}, true));
    const qsizetype row = conversation->size() - 1;
    qsizetype sent = 0;
    QTimer pieces;
    QObject::connect(&pieces, &QTimer::timeout, [&] {
        if (sent >= reply.size())
            return;
        const QString piece = reply.mid(sent, 60);
        sent += piece.size();
        conversation->update(row, [&](ChatMessage& m) { m.text += piece; });
    });
    pieces.start(5);
    const qint64 streaming = LoopStall::until([&] { return sent >= reply.size(); }, 300, 60'000);
    pieces.stop();
    QTimer::singleShot(0, [&] { conversation->update(row, [](ChatMessage& m) { m.streaming = false; }); });
    const qint64 ending = LoopStall::longest([] { return false; }, 1500);
    conversation->remove(row);
    QApplication::processEvents();
    return {streaming, ending};
}

// The reply arriving whole, as one message, the way the CLI sends it without partial messages.
qint64 arriveWhole(ProjectChat& chat, const QString& reply)
{
    ConversationModel* conversation = chat.conversation();
    QTimer::singleShot(0, [&] { conversation->append(chatRow(ChatMessage::Role::assistant, reply)); });
    const qint64 longest = LoopStall::longest([] { return false; }, 1500);
    conversation->remove(conversation->size() - 1);
    QApplication::processEvents();
    return longest;
}

void BM_EmojiReplyArrives(benchmark::State& state)
{
    QTemporaryDir folder;
    ProjectChat chat(QUuid::createUuid(), QStringLiteral("bench"), folder.path(), QStringLiteral("Session"),
                     std::nullopt);
    chat.conversation()->replaceAll({chatRow(ChatMessage::Role::user, QStringLiteral("정리해 줘"))});
    AgentChatScaffoldView view(nullptr, nullptr, &chat, false, {});
    view.resize(1000, 900);
    view.show();
    LoopStall::longest([] { return false; }, 500);
    const bool emoji = state.range(0) != 0;
    qint64 streaming = 0;
    qint64 ending = 0;
    qint64 whole = 0;
    for (auto _ : state) {
        const auto [s, e] = arrive(chat, hundredLines(emoji));
        streaming = std::max(streaming, s);
        ending = std::max(ending, e);
        whole = std::max(whole, arriveWhole(chat, hundredLines(emoji)));
    }
    state.counters["streaming_stall_ms"] = double(streaming) / 1e6;
    state.counters["ending_stall_ms"] = double(ending) / 1e6;
    state.counters["whole_stall_ms"] = double(whole) / 1e6;
}
BENCHMARK(BM_EmojiReplyArrives)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
