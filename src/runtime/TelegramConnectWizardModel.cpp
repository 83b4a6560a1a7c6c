/*
 * Holds the state of a Telegram bot setup and moves it along: an action changes the fields and
 * emits changed(), and the view reads the result through the getters. The typed token is checked
 * with getMe, getUpdates is then read to learn the user's own id from a private message, and
 * finish() gives the bridge the id first and the token second. Answers arrive in callbacks, so an
 * action returns before its outcome is known. goNext() and goBack() only move the step; asking
 * canAdvance() first is up to the caller.
 */
#include "TelegramConnectWizardModel.h"

#include "runtime/MessengerBridge.h"

#include <messenger/MessengerProblem.h>
#include <messenger/telegram/TelegramBotAdapter.h>
#include <messenger/telegram/TelegramUpdate.h>
#include <messenger/telegram/TelegramUser.h>

#include <QPointer>

using namespace Qt::StringLiterals;

std::optional<TelegramConnectWizardModel::Step> TelegramConnectWizardModel::stepFromRaw(int raw)
{
    // The bounds are those of Step, createBot = 0 to done = 3. A step added to the enum must widen
    // them, or goNext() cannot reach it.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<Step>(raw);
}

QString TelegramConnectWizardModel::guidanceText()
{
    return u"최근 메시지를 찾지 못했습니다. 봇에게 메시지를 먼저 보냈는지 확인하세요.\n"
           u"이미 Vorn이 이 봇으로 연결돼 있으면(롱폴 중) ID 캡처가 충돌할 수 있으니,\n"
           u"먼저 토큰을 지우거나 연결을 끊고 다시 시도하세요."_s;
}

TelegramConnectWizardModel::TelegramConnectWizardModel(MessengerBridge* bridge, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_api(bridge->urlSession(), TelegramBotAPI::configuredEndpoint())
{}

void TelegramConnectWizardModel::setBotToken(const QString& token)
{
    m_botToken = token;
    // The verdict belonged to the old text, so canAdvance() is false at the botToken step until
    // the new token has been checked.
    m_botValidation = {};
    emit changed();
}

bool TelegramConnectWizardModel::canValidateBot() const
{
    // validateBot() does not repeat this test, so a caller that skips it could send a blank token
    // or start a second check.
    return !m_botToken.trimmed().isEmpty() && m_botValidation.kind != WizardValidation::checking;
}

QString TelegramConnectWizardModel::describe(const TelegramFailure& failure)
{
    // What went wrong and what to do in Korean, the service's own words after it.
    return MessengerProblem::telegram(failure);
}

void TelegramConnectWizardModel::validateBot()
{
    m_botValidation = {WizardValidation::checking, {}};
    emit changed();
    m_api.call<TelegramUser>(
        m_botToken.trimmed(), u"getMe"_s, {}, std::nullopt, this,
        [this](const std::expected<TelegramUser, TelegramFailure>& result) {
            if (result) {
                m_botInfo = TelegramBotAPI::BotInfo{result->id, result->username, result->firstName};
                // A bot with a username is shown as "@name", one without as "id 42".
                const QString handle =
                    result->username ? u"@"_s + *result->username : u"id "_s + QString::number(result->id);
                m_botValidation = WizardValidation::makeOk(u"봇 ‘"_s + handle + u"’ 확인됨"_s);
            } else {
                m_botInfo.reset();
                m_botValidation = WizardValidation::makeFailed(describe(result.error()));
            }
            emit changed();
        });
}

void TelegramConnectWizardModel::captureSelfId()
{
    m_capturing = true;
    m_captureError.reset();
    emit changed();
    // A timeout of 0 makes Telegram answer at once with what is pending instead of holding the
    // request open. No offset is sent, so the updates are not confirmed and stay pending for the
    // connection made later, which is why finish() announces the captured message to the bridge.
    const QMap<QString, QString> form{{u"timeout"_s, u"0"_s},
                                      {u"limit"_s, u"100"_s},
                                      {u"allowed_updates"_s, TelegramBotAPI::allowedUpdatesJSON()}};
    m_api.call<QList<TelegramUpdate>>(
        m_botToken.trimmed(), u"getUpdates"_s, form, 30.0, this,
        [this](const std::expected<QList<TelegramUpdate>, TelegramFailure>& result) {
            if (result) {
                if (const auto sender = TelegramBotAdapter::latestPrivateSender(*result)) {
                    m_capturedUserId = QString::number(sender->first);
                    m_capturedLabel = sender->second;
                    // Cleared first, so a second capture that finds a sender but no usable message
                    // does not keep the key of the earlier one.
                    m_capturedMessage.reset();
                    const std::optional<TelegramMessage> message =
                        TelegramBotAdapter::latestPrivateMessage(*result);
                    if (message && message->chat) {
                        const qint64 chatId = message->chat->id;
                        // Message 7 in chat 42 becomes the key {"42", "7", telegram}.
                        m_capturedMessage =
                            SlackThreadKey{QString::number(chatId), QString::number(message->messageId),
                                           MessengerPlatform::telegram};
                    }
                } else {
                    m_captureError = guidanceText();
                }
            } else {
                m_captureError = describe(result.error()) + u"\n\n"_s + guidanceText();
            }
            m_capturing = false;
            emit changed();
        });
}

void TelegramConnectWizardModel::finish()
{
    m_finishing = true;
    emit changed();
    // The wizard closes either way: what was not saved is told with the way back, which is the wizard.
    const QString again =
        u" 디스크 공간 같은 원인을 해결한 뒤 Telegram 연결 마법사를 처음부터 다시 진행하세요."_s;
    // Runs at the end of every path of finish(). The model and the bridge are held weakly, because
    // either may be gone by the time the bridge answers.
    const auto done = [model = QPointer(this), bridge = QPointer(m_bridge)](bool saved) {
        // A connection that was not made expects no message of the wizard's.
        if (!saved && bridge)
            bridge->expectTelegramWizardMessage(std::nullopt);
        if (!model)
            return;
        model->m_finishing = false;
        emit model->changed();
        if (saved)
            emit model->finished();
    };
    // The user is allowed before the token goes live, so a failed whitelist leaves the token unsaved too.
    // The wizard may close meanwhile: what it asked is finished all the same.
    const auto saveToken =
        [bridge = QPointer(m_bridge), token = m_botToken.trimmed(),
         failureText = u"Bot Token을 secrets.env에 저장하지 못해 Telegram 연결을 마치지 못했습니다"_s +
                       (m_capturedUserId ? u"(허용 목록에는 추가했습니다)."_s : u"."_s) + again,
         expects = m_capturedUserId.has_value(), message = m_capturedMessage, done](bool allowed) {
            if (!bridge || !allowed) {
                done(false);
                return;
            }
            // The message the id was read from reaches the new connection as one written before it: it is
            // answered as the last step says (how to start a session), not as a message that was not run.
            if (expects)
                bridge->expectTelegramWizardMessage(message);
            // The expectation is set before the save, as the old message can arrive as soon as the
            // token is live. A false return is taken as a save that did not start, so done(false)
            // is run here and withdraws the expectation.
            if (!bridge->saveTelegramToken(token, failureText, done))
                done(false);
        };
    // Without a captured id there is nobody to allow, so the token is saved directly.
    if (!m_capturedUserId)
        return saveToken(true);
    m_bridge->addWhitelistTelegramUser(
        *m_capturedUserId,
        u"허용 목록(whitelist.json)을 저장하지 못해 Telegram 연결을 마치지 못했습니다. 입력한 "
        u"Bot Token도 저장하지 않았습니다(이전 설정이 그대로 적용됩니다)."_s +
            again,
        saveToken);
}

bool TelegramConnectWizardModel::canAdvance() const
{
    switch (m_step) {
    case Step::createBot:
        return true;
    case Step::botToken:
        return m_botValidation.kind == WizardValidation::ok;
    case Step::identify:
        return m_capturedUserId.has_value();
    case Step::done:
        return false;
    }
    return false;
}

void TelegramConnectWizardModel::goNext()
{
    // At done, 3 + 1 = 4 gives no step and the wizard stays where it is; changed() is emitted all
    // the same.
    if (const auto next = stepFromRaw(static_cast<int>(m_step) + 1))
        m_step = *next;
    emit changed();
}

void TelegramConnectWizardModel::goBack()
{
    // At createBot, 0 - 1 = -1 gives no step, so the first page stays.
    if (const auto previous = stepFromRaw(static_cast<int>(m_step) - 1))
        m_step = *previous;
    emit changed();
}
