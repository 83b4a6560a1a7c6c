// The chat timeline with a few thousand rows, offscreen: the cost of one streamed delta of the last reply
// (model update, that one row measured again, the list laid out and drawn) and of appending a row. Rows
// keep their measured heights, so both should cost about the same at 500 rows as at 3,000.

#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>

#include "chat_conversation.h"
#include "offscreen_main.h"

#include <agent/ConversationModel.h>

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

struct Shown {
    ConversationModel model;
    ChatTimelineView view;
    explicit Shown(int rows)
    {
        model.replaceAll(chatConversation(rows, true));
        view.setConversation(&model);
        view.resize(760, 900);
        view.show();
        settle();
        view.scrollToBottom();
        settle();
    }
    void settle()
    {
        QApplication::processEvents();
        view.doItemsLayout();
        QApplication::processEvents();
    }
};

void BM_StreamDelta(benchmark::State& state)
{
    Shown shown(int(state.range(0)));
    shown.model.append(chatRow(ChatMessage::Role::assistant, {}, true));
    shown.view.scrollToBottom();
    shown.settle();
    const qsizetype last = shown.model.size() - 1;
    const QString delta = QStringLiteral("스트리밍 조각입니다, streaming piece. ");
    const qint64 measuredBefore = shown.view.bubbleDelegate()->measureCount();
    qint64 deltas = 0;
    for (auto _ : state) {
        if (++deltas % 300 == 0) { // a reply of a few thousand characters, then a fresh one
            state.PauseTiming();
            shown.model.update(last, [](ChatMessage& m) { m.text.clear(); });
            QApplication::processEvents();
            state.ResumeTiming();
        }
        shown.model.update(last, [&](ChatMessage& m) { m.text += delta; });
        QApplication::processEvents();
    }
    state.counters["measures/delta"] = double(shown.view.bubbleDelegate()->measureCount() - measuredBefore) /
                                       double(std::max<qint64>(deltas, 1));
}
BENCHMARK(BM_StreamDelta)->Arg(500)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_AppendRow(benchmark::State& state)
{
    Shown shown(int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        shown.model.append(
            chatRow(ChatMessage::Role::user, QStringLiteral("다음 질문 %1: and one more thing.").arg(++n)));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AppendRow)->Arg(500)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
