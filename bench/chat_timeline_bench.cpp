// The chat timeline with a few thousand rows, offscreen: the cost of one streamed delta of the last reply
// (model update, that one row measured again, the list laid out and drawn) and of appending a row. Rows
// keep their measured heights, so both should cost about the same at 500 rows as at 3,000.

#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>

#include <agent/ConversationModel.h>

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

ChatMessage row(ChatMessage::Role role, const QString& text, bool streaming = false)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.streaming = streaming;
    return m;
}

QList<ChatMessage> conversation(int rows)
{
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    QList<ChatMessage> list;
    for (int i = 0; list.size() < rows; ++i) {
        ChatMessage ask =
            row(ChatMessage::Role::user, QStringLiteral("테스트 %1번이 왜 실패하지? Check the log.").arg(i));
        ask.attachments = {QStringLiteral("/home/me/logs/run-%1.log").arg(i)};
        ChatMessage tools = row(ChatMessage::Role::tools, {});
        ToolActivity call;
        call.id = QStringLiteral("t%1").arg(i);
        call.name = QStringLiteral("Bash");
        call.summary = QStringLiteral("Bash · go test ./...");
        call.output = QStringLiteral("--- FAIL: TestLogin\n    토큰이 만료되었습니다\nFAIL");
        call.outcome = ToolActivity::Outcome::failed;
        call.startedAt = start;
        call.finishedAt = start.addMSecs(2300);
        tools.tools = {call};
        const QString reply =
            QStringLiteral("원인은 **만료된 토큰**입니다.\n\n```go\nclock := fake.At(t0)\n```\n\n"
                           "| 파일 | 상태 |\n|---|---|\n| auth.go | 완료 |\n");
        list += {ask, tools, row(ChatMessage::Role::assistant, reply)};
    }
    list.resize(rows);
    return list;
}

struct Shown {
    ConversationModel model;
    ChatTimelineView view;
    explicit Shown(int rows)
    {
        model.replaceAll(conversation(rows));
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
    shown.model.append(row(ChatMessage::Role::assistant, {}, true));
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
            row(ChatMessage::Role::user, QStringLiteral("다음 질문 %1: and one more thing.").arg(++n)));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AppendRow)->Arg(500)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
