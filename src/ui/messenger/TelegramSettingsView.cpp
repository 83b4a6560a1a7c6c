#include "TelegramSettingsView.h"

#include "TelegramConnectWizardView.h"

#include <runtime/Runtime.h>

using namespace Qt::StringLiterals;

namespace {

MessengerSettingsPane::Spec telegramSpec()
{
    MessengerSettingsPane::Spec spec;
    spec.platform = MessengerPlatform::telegram;
    spec.tokens = {{u"Bot Token ("_s + TelegramConnectWizardView::tokenShapeExample + u")"_s, u"Bot"_s,
                    [](const Runtime& r) { return r.telegramBotTokenSet(); }}};
    spec.calloutSymbol = u"paperplane.circle.fill"_s;
    spec.calloutLine = u"@BotFather로 봇 생성 → 토큰 검증 → 본인 식별까지 ~2분."_s;
    spec.hint = u"@BotFather가 발급한 HTTP API 토큰입니다. 입력란을 비워두면 기존 값을 유지합니다. "
                u"`secrets.env` 파일이 "
                u"있으면 그 값이 우선됩니다."_s;
    spec.clearLabel = u"Clear token"_s;
    spec.connected = [](const Runtime& r) { return r.telegramConnected(); };
    spec.disabled = [](const Runtime& r) { return r.telegramDisabled(); };
    spec.save = [](Runtime& r, const QList<std::optional<QString>>& typed) {
        r.saveTelegramToken(typed.value(0));
    };
    spec.reconnect = [](Runtime& r) { r.reconnectTelegram(); };
    spec.clear = [](Runtime& r) { r.clearTelegramToken(); };
    spec.setDisabled = [](Runtime& r, bool disabled) { r.setTelegramDisabled(disabled); };
    spec.makeWizard = [](Runtime* r, QWidget* parent) -> QDialog* {
        return new TelegramConnectWizardView(r, parent);
    };
    return spec;
}

} // namespace

TelegramSettingsView::TelegramSettingsView(Runtime* runtime, QWidget* parent)
    : MessengerSettingsPane(runtime, telegramSpec(), parent)
{}
