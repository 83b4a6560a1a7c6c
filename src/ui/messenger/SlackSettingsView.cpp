#include "SlackSettingsView.h"

#include "SlackConnectWizardView.h"

#include <runtime/Runtime.h>

using namespace Qt::StringLiterals;

namespace {

MessengerSettingsPane::Spec slackSpec()
{
    MessengerSettingsPane::Spec spec;
    spec.platform = MessengerPlatform::slack;
    spec.tokens = {
        {u"Bot Token (xoxb-)"_s, u"Bot"_s, [](const Runtime& r) { return r.slackBotTokenSet(); }},
        {u"App-Level Token (xapp-)"_s, u"App"_s, [](const Runtime& r) { return r.slackAppTokenSet(); }}};
    spec.calloutSymbol = u"wand.and.stars"_s;
    spec.calloutLine = u"매니페스트로 앱 생성 → 토큰 검증 → 허용 대상 선택까지 ~2분."_s;
    spec.hint = u"입력란을 비워두면 기존 값을 유지합니다. `secrets.env` 파일이 있으면 그 값이 우선됩니다."_s;
    spec.clearLabel = u"Clear tokens"_s;
    spec.connected = [](const Runtime& r) { return r.slackConnected(); };
    spec.disabled = [](const Runtime& r) { return r.slackDisabled(); };
    spec.save = [](Runtime& r, const QList<std::optional<QString>>& typed) {
        r.saveSlackTokens(typed.value(0), typed.value(1));
    };
    spec.reconnect = [](Runtime& r) { r.reconnectSlack(); };
    spec.clear = [](Runtime& r) { r.clearSlackTokens(); };
    spec.setDisabled = [](Runtime& r, bool disabled) { r.setSlackDisabled(disabled); };
    spec.makeWizard = [](Runtime* r, QWidget* parent) -> QDialog* {
        return new SlackConnectWizardView(r, parent);
    };
    return spec;
}

} // namespace

SlackSettingsView::SlackSettingsView(Runtime* runtime, QWidget* parent)
    : MessengerSettingsPane(runtime, slackSpec(), parent)
{}
