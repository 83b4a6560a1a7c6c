/*
 * Describes Slack to the shared settings pane: slackContent() fills in the texts and a set of
 * callbacks, and the constructor hands them to the base class. The callbacks receive the bridge as
 * an argument and capture nothing, so the pane can keep and call them at any time.
 */
#include "SlackSettingsView.h"

#include "SlackConnectWizardView.h"

#include <runtime/MessengerBridge.h>

using namespace Qt::StringLiterals;

namespace {

MessengerSettingsPane::Content slackContent()
{
    MessengerSettingsPane::Content content;
    content.platform = MessengerPlatform::slack;
    // The order matters: save below reads the typed values by position, 0 for the bot token and 1
    // for the app token.
    content.tokens = {{u"Bot Token (xoxb-)"_s, u"Bot"_s,
                       [](const MessengerBridge& r) { return r.slackBotTokenSet(); }, u"SLACK_BOT_TOKEN"_s},
                      {u"App-Level Token (xapp-)"_s, u"App"_s,
                       [](const MessengerBridge& r) { return r.slackAppTokenSet(); }, u"SLACK_APP_TOKEN"_s}};
    content.calloutSymbol = u"wand.and.stars"_s;
    content.calloutLine = u"매니페스트로 앱 생성 → 토큰 검증 → 허용 대상 선택까지 ~2분."_s;
    content.hint =
        u"입력란을 비워두면 기존 값을 유지합니다. `secrets.env` 파일이 있으면 그 값이 우선됩니다."_s;
    content.clearLabel = u"Clear tokens"_s;
    content.connected = [](const MessengerBridge& r) { return r.slackConnected(); };
    content.disabled = [](const MessengerBridge& r) { return r.slackDisabled(); };
    // A position missing from the list yields an empty optional through value(), not an
    // out-of-range access. The completion callback is moved on to the bridge.
    content.save = [](MessengerBridge& r, const QList<std::optional<QString>>& typed,
                      std::function<void(bool)> saved) {
        return r.saveSlackTokens(typed.value(0), typed.value(1), {}, std::move(saved));
    };
    content.reconnect = [](MessengerBridge& r) { r.reconnectSlack(); };
    content.clear = [](MessengerBridge& r) { r.clearSlackTokens(); };
    content.setDisabled = [](MessengerBridge& r, bool disabled) { r.setSlackDisabled(disabled); };
    // Makes a new wizard on each call, owned by the given parent.
    content.makeWizard = [](MessengerBridge* r, QWidget* parent) -> QDialog* {
        return new SlackConnectWizardView(r, parent);
    };
    return content;
}

} // namespace

SlackSettingsView::SlackSettingsView(MessengerBridge* bridge, QWidget* parent)
    : MessengerSettingsPane(bridge, slackContent(), parent)
{}
