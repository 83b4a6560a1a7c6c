#include "ShellSeams.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/session/ChatTimelineView.h"

#include <agent/ProjectChat.h>

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace ShellSeams {

SessionScreenFactory& sessionScreen()
{
    // Until the chat screen lands: the session's timeline.
    static SessionScreenFactory factory = [](Runtime&, ProjectChat& chat, std::function<void()>,
                                             QWidget* parent) {
        auto* timeline = new ChatTimelineView(parent);
        timeline->setConversation(chat.conversation());
        return SessionScreen{timeline, {}};
    };
    return factory;
}

ResumePanelFactory& resumePanel()
{
    static ResumePanelFactory factory = [](Runtime&, const std::optional<QString>& filterAlias,
                                           std::function<void(ProjectChat*)>, QWidget* parent) -> QWidget* {
        const QString scope = filterAlias ? *filterAlias : u"모든 프로젝트"_s;
        return new ContentUnavailableView(u"이전 세션"_s, u"clock.arrow.circlepath"_s, scope, parent);
    };
    return factory;
}

BackgroundPanelFactory& backgroundPanel()
{
    static BackgroundPanelFactory factory = [](Runtime&, ProjectChat& chat, QWidget* parent) -> QWidget* {
        return new ContentUnavailableView(u"백그라운드"_s, u"square.stack.3d.up"_s, chat.title(), parent);
    };
    return factory;
}

StatusAreaFactory& statusArea()
{
    // Until the status views land: the status bar's home and messenger buttons alone.
    static StatusAreaFactory factory = [](Runtime&, std::function<void()> onHome,
                                          std::function<void(SettingsTab)> onOpenSettings,
                                          QWidget* parent) -> QWidget* {
        auto* area = new QWidget(parent);
        area->setObjectName(u"statusArea"_s);
        area->setFixedHeight(36);
        auto* row = new QHBoxLayout(area);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        row->addStretch(1);
        auto button = [area, row](const QString& symbol, const QString& label, std::function<void()> action) {
            auto* b = new QToolButton(area);
            b->setAutoRaise(true);
            b->setFixedSize(22, 22);
            b->setIcon(SymbolIcon::icon(symbol, ViewStyle::tint(ViewStyle::TintRole::secondary)));
            b->setToolTip(label);
            b->setAccessibleName(label);
            b->setCursor(Qt::PointingHandCursor);
            QObject::connect(b, &QToolButton::clicked, area, std::move(action));
            row->addWidget(b);
        };
        button(u"house"_s, u"홈"_s, [onHome] { onHome(); });
        button(u"bubble.left.and.bubble.right"_s, u"Connect Remote Messenger"_s,
               [onOpenSettings] { onOpenSettings(SettingsTab::slack); });
        return area;
    };
    return factory;
}

} // namespace ShellSeams
