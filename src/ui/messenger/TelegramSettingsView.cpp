/*
 * Describes the Telegram pane to the shared messenger settings pane: its texts, its one token
 * field and the bridge calls behind each control. telegramContent() builds that description as a
 * value, and the constructor passes it straight to the base class. The lambdas capture nothing and
 * get the bridge as an argument, so the description holds no pointer that could outlive the
 * bridge.
 */
#include "TelegramSettingsView.h"

#include "TelegramConnectWizardView.h"

#include <runtime/MessengerBridge.h>

using namespace Qt::StringLiterals;

namespace {

MessengerSettingsPane::Content telegramContent()
{
    MessengerSettingsPane::Content content;
    content.platform = MessengerPlatform::telegram;
    content.tokens = {{u"Bot Token ("_s + TelegramConnectWizardView::tokenShapeExample + u")"_s, u"Bot"_s,
                       [](const MessengerBridge& r) { return r.telegramBotTokenSet(); },
                       u"TELEGRAM_BOT_TOKEN"_s}};
    content.calloutSymbol = u"paperplane.circle.fill"_s;
    content.calloutLine = u"@BotFather로 봇 생성 → 토큰 검증 → 본인 식별까지 ~2분."_s;
    content.hint = u"@BotFather가 발급한 HTTP API 토큰입니다. 입력란을 비워두면 기존 값을 유지합니다. "
                   u"`secrets.env` 파일이 "
                   u"있으면 그 값이 우선됩니다."_s;
    content.clearLabel = u"Clear token"_s;
    content.connected = [](const MessengerBridge& r) { return r.telegramConnected(); };
    content.disabled = [](const MessengerBridge& r) { return r.telegramDisabled(); };
    content.save = [](MessengerBridge& r, const QList<std::optional<QString>>& typed,
                      std::function<void(bool)> saved) {
        // Telegram has one token, so only index 0 is read. QList::value() gives an empty optional
        // when the list is shorter, where operator[] would be out of range.
        return r.saveTelegramToken(typed.value(0), {}, std::move(saved));
    };
    content.reconnect = [](MessengerBridge& r) { r.reconnectTelegram(); };
    content.clear = [](MessengerBridge& r) { r.clearTelegramToken(); };
    content.setDisabled = [](MessengerBridge& r, bool disabled) { r.setTelegramDisabled(disabled); };
    content.makeWizard = [](MessengerBridge* r, QWidget* parent) -> QDialog* {
        return new TelegramConnectWizardView(r, parent);
    };
    return content;
}

} // namespace

TelegramSettingsView::TelegramSettingsView(MessengerBridge* bridge, QWidget* parent)
    : MessengerSettingsPane(bridge, telegramContent(), parent)
{}
