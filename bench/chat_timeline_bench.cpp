// The chat timeline with a few thousand rows, offscreen: the cost of one streamed delta of the last reply
// (model update, that one row measured again, the list laid out and drawn) and of appending a row. Rows
// keep their measured heights, so both should cost about the same at 500 rows as at 3,000. A delta into one
// paragraph that has grown to 100,000 characters against the same delta at 10,000.

#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>

#include "chat_conversation.h"
#include "offscreen_main.h"

#include <agent/session/ConversationModel.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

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

// 2,000 deltas of 50 characters into one growing paragraph of a streaming reply that the view follows; the
// median delta around 10,000 characters against the median around 100,000.
void BM_LongParagraphDelta(benchmark::State& state)
{
    Shown shown(200);
    const QString piece = QStringLiteral("스트리밍 조각입니다, a streamed piece of the reply. ").left(50);
    const auto median = [](std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    double early = 0, late = 0;
    for (auto _ : state) {
        shown.model.append(chatRow(ChatMessage::Role::assistant, piece, true));
        shown.view.scrollToBottom();
        shown.settle();
        const qsizetype last = shown.model.size() - 1;
        std::vector<double> times;
        for (int i = 1; i < 2000; ++i) {
            QElapsedTimer timer;
            timer.start();
            shown.model.update(last, [&](ChatMessage& m) { m.text += piece; });
            shown.view.scrollToBottom();
            QApplication::processEvents();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // Deltas 180 to 219 end between 9,000 and 11,000 characters, the last 40 near 100,000.
        early += median({times.begin() + 179, times.begin() + 219});
        late += median({times.end() - 40, times.end()});
        shown.model.remove(last);
        QApplication::processEvents();
    }
    const double n = double(state.iterations());
    state.counters["at10k_ms"] = early / n;
    state.counters["at100k_ms"] = late / n;
    state.counters["ratio"] = late / std::max(early, 1e-9);
}
BENCHMARK(BM_LongParagraphDelta)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
