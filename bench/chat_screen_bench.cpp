// The chat screen offscreen, each figure a ratio taken within one run so the machine's speed cancels out:
// a keystroke in the composer with 10,000 rows open against the same keystroke with none; a 20,000-character
// reply streamed in 400 deltas into a visible timeline of 2,000 rows against an empty one; and switching
// between two tabs of 5,000 rows against painting one timeline viewport (the floor of any screen change);
// opening and first painting a screen of 50,000 rows against one of 500; switching to a tab whose reply is
// full of emoji against one whose reply has letters in their place.

#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/SendKeyTextView.h>

#include "chat_conversation.h"
#include "offscreen_main.h"

#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void settle(QWidget& widget)
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    widget.repaint();
}

// One session with `rows` rows on its chat screen, shown in a window of its own.
struct Screen {
    Screen(const QString& folder, int rows)
        : chat(QUuid::createUuid(), QStringLiteral("bench"), folder, QStringLiteral("Session 1"),
               std::nullopt)
    {
        chat.conversation()->replaceAll(chatConversation(rows, false));
        // Not the active pane: its context gauge measures nothing in the background.
        view =
            std::make_unique<AgentChatScaffoldView>(nullptr, nullptr, &chat, false, std::function<void()>{});
        view->resize(1000, 900);
        view->show();
        settle(*view);
    }
    ~Screen() { view.reset(); }
    void key(QChar c)
    {
        QWidget* field = view->composer()->editor()->textView();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
        QApplication::processEvents();
    }
    ProjectChat chat;
    std::unique_ptr<AgentChatScaffoldView> view;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_KeystrokeRatio(benchmark::State& state)
{
    QTemporaryDir folder;
    Screen empty(folder.path(), 0);
    Screen full(folder.path(), 10'000);
    Clock::duration inEmpty{}, inFull{};
    int typed = 0;
    for (auto _ : state) {
        const QChar c = QChar(u'a' + typed % 26);
        if (++typed % 200 == 0) {
            state.PauseTiming();
            empty.chat.setComposerInput({});
            full.chat.setComposerInput({});
            QApplication::processEvents();
            state.ResumeTiming();
        }
        auto t0 = Clock::now();
        empty.key(c);
        auto t1 = Clock::now();
        full.key(c);
        auto t2 = Clock::now();
        inEmpty += t1 - t0;
        inFull += t2 - t1;
    }
    state.counters["empty_us"] = seconds(inEmpty) * 1e6 / double(typed);
    state.counters["full_us"] = seconds(inFull) * 1e6 / double(typed);
    state.counters["ratio"] = seconds(inFull) / std::max(seconds(inEmpty), 1e-12);
}
BENCHMARK(BM_KeystrokeRatio)->Unit(benchmark::kMicrosecond)->Iterations(600);

// 400 deltas of 50 characters into a new streaming reply at the end of the screen's timeline.
Clock::duration stream(Screen& screen)
{
    const QString piece = QStringLiteral("스트리밍 조각입니다, a streamed piece of the reply. ").left(50);
    screen.chat.conversation()->append(chatRow(ChatMessage::Role::assistant, {}, true));
    const qsizetype last = screen.chat.conversation()->size() - 1;
    QApplication::processEvents();
    const auto start = Clock::now();
    for (int i = 0; i < 400; ++i) {
        screen.chat.conversation()->update(last, [&](ChatMessage& m) { m.text += piece; });
        QApplication::processEvents();
    }
    screen.chat.conversation()->update(last, [](ChatMessage& m) { m.streaming = false; });
    QApplication::processEvents();
    const auto spent = Clock::now() - start;
    screen.chat.conversation()->remove(last);
    QApplication::processEvents();
    return spent;
}

void BM_StreamRatio(benchmark::State& state)
{
    QTemporaryDir folder;
    Screen empty(folder.path(), 1);
    Screen full(folder.path(), 2'000);
    Clock::duration inEmpty{}, inFull{};
    for (auto _ : state) {
        inEmpty += stream(empty);
        inFull += stream(full);
    }
    state.counters["empty_ms"] = seconds(inEmpty) * 1e3 / double(state.iterations());
    state.counters["full_ms"] = seconds(inFull) * 1e3 / double(state.iterations());
    state.counters["ratio"] = seconds(inFull) / std::max(seconds(inEmpty), 1e-12);
}
BENCHMARK(BM_StreamRatio)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_TabSwitchRatio(benchmark::State& state)
{
    QTemporaryDir folder;
    ProjectChat first(QUuid::createUuid(), QStringLiteral("bench"), folder.path(), QStringLiteral("A"),
                      std::nullopt);
    ProjectChat second(QUuid::createUuid(), QStringLiteral("bench"), folder.path(), QStringLiteral("B"),
                       std::nullopt);
    first.conversation()->replaceAll(chatConversation(5'000, false));
    second.conversation()->replaceAll(chatConversation(5'000, false));
    QStackedWidget tabs;
    tabs.addWidget(new AgentChatScaffoldView(nullptr, nullptr, &first, false, {}));
    tabs.addWidget(new AgentChatScaffoldView(nullptr, nullptr, &second, false, {}));
    tabs.resize(1000, 900);
    tabs.show();
    settle(tabs);
    tabs.setCurrentIndex(1);
    settle(tabs);
    tabs.setCurrentIndex(0);
    settle(tabs);

    const auto measured = [&] {
        qint64 sum = 0;
        for (int i = 0; i < tabs.count(); ++i)
            sum += static_cast<AgentChatScaffoldView*>(tabs.widget(i))
                       ->timeline()
                       ->bubbleDelegate()
                       ->measureCount();
        return sum;
    };
    const qint64 measuredBefore = measured();
    // The timelines' paints, so a switch is known to have drawn the screen it shows.
    struct PaintCount : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
        qint64 paints = 0;
    } paintCount;
    for (int i = 0; i < tabs.count(); ++i)
        static_cast<AgentChatScaffoldView*>(tabs.widget(i))
            ->timeline()
            ->viewport()
            ->installEventFilter(&paintCount);

    Clock::duration switching{}, floor{}, window{};
    qint64 switchPaints = 0;
    int switches = 0;
    for (auto _ : state) {
        // A switch: the other tab is shown and the event loop draws it, as a click on a tab does.
        const qint64 before = paintCount.paints;
        auto t0 = Clock::now();
        tabs.setCurrentIndex(1 - tabs.currentIndex());
        QApplication::processEvents();
        auto t1 = Clock::now();
        switchPaints += paintCount.paints - before;
        // The floor: the shown timeline's viewport painted once more, nothing else changed.
        auto* screen = static_cast<AgentChatScaffoldView*>(tabs.currentWidget());
        screen->timeline()->viewport()->repaint();
        auto t2 = Clock::now();
        // The whole window painted again without a switch, for comparison.
        tabs.repaint();
        auto t3 = Clock::now();
        switching += t1 - t0;
        floor += t2 - t1;
        window += t3 - t2;
        ++switches;
    }
    state.counters["switch_us"] = seconds(switching) * 1e6 / double(switches);
    state.counters["floor_us"] = seconds(floor) * 1e6 / double(switches);
    state.counters["window_us"] = seconds(window) * 1e6 / double(switches);
    state.counters["ratio"] = seconds(switching) / std::max(seconds(floor), 1e-12);
    state.counters["timeline_paints_per_switch"] = double(switchPaints) / double(switches);
    // Rows measured again by switching; a switch that keeps the width keeps every height.
    state.counters["rows_measured"] = double(measured() - measuredBefore) / double(switches);
}
BENCHMARK(BM_TabSwitchRatio)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A reply of 100 lines full of emoji against the same reply with letters in their place: switching to the
// tab that holds it, as a click on the tab does, the screen drawn once the event loop has run.
void BM_SwitchToAnEmojiReplyRatio(benchmark::State& state)
{
    QTemporaryDir folder;
    std::vector<std::unique_ptr<ProjectChat>> chats;
    for (const bool emoji : {false, true, false}) {
        chats.push_back(std::make_unique<ProjectChat>(QUuid::createUuid(), QStringLiteral("bench"),
                                                      folder.path(), QStringLiteral("Session"),
                                                      std::nullopt));
        chats.back()->conversation()->replaceAll(
            {chatRow(ChatMessage::Role::user, QStringLiteral("정리해 줘")),
             chatRow(ChatMessage::Role::assistant, hundredLines(emoji))});
    }
    // Tab 0 is where each switch starts; tab 1 holds the emoji reply, tab 2 the same reply in letters.
    QStackedWidget tabs;
    for (const auto& chat : chats)
        tabs.addWidget(new AgentChatScaffoldView(nullptr, nullptr, chat.get(), false, {}));
    tabs.resize(1000, 900);
    tabs.show();
    for (int i : {1, 2, 0}) {
        tabs.setCurrentIndex(i);
        settle(tabs);
    }
    Clock::duration toEmoji{}, toLetters{};
    for (auto _ : state) {
        for (const int target : {1, 2}) {
            tabs.setCurrentIndex(0);
            settle(tabs);
            const auto t0 = Clock::now();
            tabs.setCurrentIndex(target);
            QApplication::processEvents();
            (target == 1 ? toEmoji : toLetters) += Clock::now() - t0;
        }
    }
    const double n = double(state.iterations());
    state.counters["emoji_ms"] = seconds(toEmoji) * 1e3 / n;
    state.counters["letters_ms"] = seconds(toLetters) * 1e3 / n;
    state.counters["ratio"] = seconds(toEmoji) / std::max(seconds(toLetters), 1e-12);
}
BENCHMARK(BM_SwitchToAnEmojiReplyRatio)->Unit(benchmark::kMillisecond)->Iterations(20);

// A screen built for a session whose conversation is already loaded, shown and drawn: what a tab that opens,
// a session moved to another pane or a window reopened from the tray costs, once per session.
Clock::duration openScreen(ProjectChat& chat)
{
    const auto start = Clock::now();
    AgentChatScaffoldView view(nullptr, nullptr, &chat, false, {});
    view.resize(1000, 900);
    view.show();
    settle(view);
    const auto spent = Clock::now() - start;
    if (view.timeline()->liveBubbleCount() == 0)
        std::abort();
    return spent;
}

void BM_OpenScreenRatio(benchmark::State& state)
{
    QTemporaryDir folder;
    const QList<int> sizes = {500, 5'000, 50'000};
    std::vector<std::unique_ptr<ProjectChat>> chats;
    for (int rows : sizes) {
        chats.push_back(std::make_unique<ProjectChat>(QUuid::createUuid(), QStringLiteral("bench"),
                                                      folder.path(), QStringLiteral("Session"),
                                                      std::nullopt));
        chats.back()->conversation()->replaceAll(chatConversation(rows, false));
    }
    std::vector<Clock::duration> spent(sizes.size());
    for (auto _ : state) {
        for (qsizetype i = 0; i < sizes.size(); ++i)
            spent[i] += openScreen(*chats[i]);
    }
    const double n = double(state.iterations());
    for (qsizetype i = 0; i < sizes.size(); ++i)
        state.counters["rows" + std::to_string(sizes[i]) + "_ms"] = seconds(spent[i]) * 1e3 / n;
    state.counters["ratio"] = seconds(spent.back()) / std::max(seconds(spent.front()), 1e-12);
}
BENCHMARK(BM_OpenScreenRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
