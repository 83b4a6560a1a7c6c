// The main window shown again (from the tray or a second start: closed, it was freed and is built anew with
// every open session as a tab) while a background tab holds a reply of 100 lines full of emoji, against
// the same re-show without that tab, and with the same reply in letters. Compare `emoji_ratio` (the
// emoji tab against none) within one run.

#include <agent/options/ClaudeProjectSettings.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditLogger.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>

#include "offscreen_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

QString hundredLines(bool emoji)
{
    const QStringList marks = emoji ? QStringList{u"✅"_s, u"🎉"_s, u"🚀"_s, u"🔥"_s, u"👍"_s, u"🐛"_s}
                                    : QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s};
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << u"%1 항목 %2 확인 %3 %4 다음 단계 %5%6"_s.arg(marks[i % 6], QString::number(i),
                                                               marks[(i + 1) % 6], marks[(i + 2) % 6],
                                                               marks[(i + 3) % 6], marks[(i + 4) % 6]);
    return lines.join(u'\n');
}

ChatMessage line(ChatMessage::Role role, const QString& text)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

// A home with one registered project, the application's runtime and scenes over it.
struct App {
    QTemporaryDir home;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;
    ProjectCatalogEntry entry;

    App()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + u"/.local/share"_s).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + u"/.config"_s).toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + u"/.cache"_s).toUtf8());
        const QDir support(AppPaths::appSupportDir());
        QDir().mkpath(support.path());
        const QString folder = home.path() + u"/code/web-shop"_s;
        QDir().mkpath(folder);
        entry = ProjectCatalogEntry{u"web-shop"_s, folder, {}, std::nullopt};
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(QJsonArray{entry.toJson()}).toJson());
        catalog.close();
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->start();
        scenes = std::make_unique<DrovikScenes>(*runtime);
    }
    ~App()
    {
        scenes.reset();
        runtime->stop();
    }

    ProjectChat* session(const QList<ChatMessage>& lines)
    {
        ProjectChat* chat = runtime->agentStore()->newSession(entry, false, ClaudeProjectSettings{});
        chat->conversation()->replaceAll(lines);
        return chat;
    }

    // Builds and shows the main window and draws it; then frees it, as closing it does.
    Clock::duration reshow()
    {
        const auto t0 = Clock::now();
        QPointer<QWidget> window = scenes->windows().openWindow(WindowId::main());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        if (window)
            window->repaint();
        const auto spent = Clock::now() - t0;
        delete window.data();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return spent;
    }
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_MainWindowReshowWithAnEmojiTab(benchmark::State& state)
{
    App app;
    const QString ask = u"정리해 줘"_s;
    enum class Background { none, emoji, letters };
    // The window shown again with its sessions as tabs; the front one is opened last, so it is shown.
    const auto reshowWith = [&](Background background) {
        ProjectChat* behind = nullptr;
        if (background != Background::none)
            behind = app.session(
                {line(ChatMessage::Role::user, ask),
                 line(ChatMessage::Role::assistant, hundredLines(background == Background::emoji))});
        ProjectChat* front = app.session(
            {line(ChatMessage::Role::user, ask), line(ChatMessage::Role::assistant, u"네, 보겠습니다."_s)});
        QApplication::processEvents();
        const Clock::duration spent = app.reshow();
        for (ProjectChat* chat : {behind, front})
            if (chat)
                app.runtime->projectService().closeSession(chat);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return spent;
    };
    for (const Background warm : {Background::none, Background::emoji, Background::letters})
        reshowWith(warm);
    Clock::duration none{}, emoji{}, letters{};
    for (auto _ : state) {
        none += reshowWith(Background::none);
        emoji += reshowWith(Background::emoji);
        letters += reshowWith(Background::letters);
    }
    const double n = double(state.iterations());
    state.counters["none_ms"] = ms(none) / n;
    state.counters["emoji_ms"] = ms(emoji) / n;
    state.counters["letters_ms"] = ms(letters) / n;
    state.counters["emoji_ratio"] = ms(emoji) / std::max(ms(none), 1e-9);
    state.counters["letters_ratio"] = ms(letters) / std::max(ms(none), 1e-9);
}
BENCHMARK(BM_MainWindowReshowWithAnEmojiTab)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
