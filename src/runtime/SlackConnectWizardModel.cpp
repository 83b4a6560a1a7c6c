/*
 * Holds the state of a step-by-step Slack setup: the mode, two tokens, their check results and the
 * users to allow. Tokens are checked against Slack's web API, and nothing goes to the bridge until
 * finish(), which saves the allowed users first and then the tokens. Listing users needs a bot
 * token whose check succeeded. Changes of state are announced through the one signal changed(), so
 * a view reads everything again each time; finished() follows only a successful save.
 */
#include "SlackConnectWizardModel.h"

#include <core/text/HorizontalSpace.h>

#include "runtime/MessengerBridge.h"

#include <messenger/MessengerProblem.h>
#include <messenger/slack/SlackResp.h>

#include <QPointer>

using namespace Qt::StringLiterals;

// `bridge` must not be null: its URL session is taken here for the web API calls.
SlackConnectWizardModel::SlackConnectWizardModel(MessengerBridge* bridge, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_api(bridge->urlSession())
{}

void SlackConnectWizardModel::setMode(Mode mode)
{
    m_mode = mode;
    emit changed();
}

void SlackConnectWizardModel::setBotToken(const QString& token)
{
    m_botToken = token;
    // The earlier verdict belonged to the previous text, so canAdvance() holds the bot token step
    // until validateBot() succeeds again.
    m_botValidation = {};
    emit changed();
}

void SlackConnectWizardModel::setAppToken(const QString& token)
{
    m_appToken = token;
    m_appValidation = {};
    emit changed();
}

void SlackConnectWizardModel::setUserSelected(const QString& userId, bool selected)
{
    if (selected)
        m_selectedUserIds.insert(userId);
    else
        m_selectedUserIds.remove(userId);
    emit changed();
}

bool SlackConnectWizardModel::canValidateBot() const
{
    // Blank text does not count as a token, and a check under way rules out starting a second one.
    return !m_botToken.trimmed().isEmpty() && m_botValidation.kind != WizardValidation::checking;
}

bool SlackConnectWizardModel::canValidateApp() const
{
    return !m_appToken.trimmed().isEmpty() && m_appValidation.kind != WizardValidation::checking;
}

void SlackConnectWizardModel::validateBot()
{
    // Set before the request goes out, so canValidateBot() is already false when views react to
    // changed().
    m_botValidation = {WizardValidation::checking, {}};
    emit changed();
    m_api.authTest(
        m_botToken.trimmed(), this, [this](const SlackWebAPI::Result<SlackWebAPI::AuthInfo>& result) {
            if (result) {
                m_authInfo = *result;
                m_botValidation =
                    WizardValidation::makeOk(u"‘"_s + result->team + u"’ 워크스페이스에 연결됨"_s);
            } else {
                m_authInfo.reset();
                m_botValidation = WizardValidation::makeFailed(MessengerProblem::slack(result.error()));
            }
            emit changed();
        });
}

void SlackConnectWizardModel::validateApp()
{
    // The app token gets its own check because apps.connections.open accepts an app-level token,
    // not the bot token authTest takes.
    m_appValidation = {WizardValidation::checking, {}};
    emit changed();
    // The answer's socket address is not used: no connection is opened by a check.
    m_api.call<SlackResp::ConnectionsOpenResp>(
        u"apps.connections.open"_s, m_appToken.trimmed(), {}, this,
        [this](const SlackWebAPI::Result<SlackResp::ConnectionsOpenResp>& result) {
            m_appValidation = result ? WizardValidation::makeOk(u"App-Level Token 유효"_s)
                                     : WizardValidation::makeFailed(MessengerProblem::slack(result.error()));
            emit changed();
        });
}

void SlackConnectWizardModel::loadLists()
{
    if (m_botValidation.kind != WizardValidation::ok)
        return;
    m_loadingLists = true;
    m_listError.reset();
    emit changed();
    auto* context = new QObject(this);
    m_loadContext = context;
    m_api.listUsers(m_botToken.trimmed(), context,
                    [this, context](const SlackWebAPI::Result<QList<SlackWebAPI::UserInfo>>& result) {
                        // On failure the users from an earlier load stay in place beside the
                        // error.
                        if (result)
                            m_users = *result;
                        else
                            m_listError = MessengerProblem::slack(result.error());
                        m_loadingLists = false;
                        // Deferred because this callback is still running on behalf of the
                        // context.
                        context->deleteLater();
                        emit changed();
                    });
}

void SlackConnectWizardModel::cancelLoad()
{
    if (!m_loadContext)
        return;
    // Each load has its own context, so deleting it calls off that load and leaves the token
    // checks, tied to the model, alone. The callback's clean-up is then done here, or the loading
    // flag would stay set.
    delete m_loadContext.data();
    m_listError = u"Operation canceled"_s;
    m_loadingLists = false;
    emit changed();
}

void SlackConnectWizardModel::finish()
{
    m_finishing = true;
    emit changed();
    // What a failed save left undone is told with the way back: the wizard stays on its last step. The
    // users are allowed before the tokens go live, so a failed whitelist leaves the tokens unsaved too.
    const QString again = u" 디스크 공간 같은 원인을 해결한 뒤 \"완료\"를 다시 누르세요."_s;
    // Tells whether any usable id remains after trimming: a selection of " U1 " and " " adds just
    // U1, while " " alone leaves this false and the whitelist unsaved. Ids already allowed are
    // kept, since the new ones join a copy of the current list.
    bool allowing = false;
    Whitelist updated = m_bridge->whitelist();
    for (const QString& raw : std::as_const(m_selectedUserIds)) {
        const QString id = HorizontalSpace::trimmedBlanksAndTabs(raw).toString();
        if (id.isEmpty())
            continue;
        allowing = true;
        updated.allowedSlackUserIds.insert(id);
    }
    // A save that failed was reported by the controller; the wizard stays on its last step to try again.
    const auto done = [model = QPointer(this)](bool saved) {
        if (!model)
            return;
        model->m_finishing = false;
        emit model->changed();
        if (saved)
            emit model->finished();
    };
    // The wizard may close meanwhile: what it asked is finished all the same.
    const auto saveTokens =
        [bridge = QPointer(m_bridge), botToken = m_botToken.trimmed(), appToken = m_appToken.trimmed(),
         failureText =
             u"Bot Token과 App Token을 secrets.env에 저장하지 못해 Slack 연결을 마치지 못했습니다"_s +
             (allowing ? u"(허용 목록에는 추가했습니다)."_s : u"."_s) + again,
         done](bool allowed) {
            // Without the bridge, after a failed whitelist save, or when saveSlackTokens returns
            // false, the attempt ends here, so m_finishing is cleared and the wizard can try
            // again.
            if (!bridge || !allowed || !bridge->saveSlackTokens(botToken, appToken, failureText, done))
                done(false);
        };
    if (!allowing)
        return saveTokens(true);
    m_bridge->setWhitelist(updated,
                           u"허용 목록(whitelist.json)을 저장하지 못해 Slack 연결을 마치지 못했습니다. "
                           u"입력한 Bot Token과 App Token도 저장하지 않았습니다(이전 설정이 그대로 "
                           u"적용됩니다)."_s +
                               again,
                           saveTokens);
}

bool SlackConnectWizardModel::canAdvance() const
{
    switch (m_step) {
    case Step::createApp:
        return m_mode.has_value();
    case Step::botToken:
        return m_botValidation.kind == WizardValidation::ok;
    case Step::appToken:
        return m_appValidation.kind == WizardValidation::ok;
    case Step::whitelist:
        return !m_selectedUserIds.isEmpty();
    case Step::done:
        return true;
    }
    return false;
}

void SlackConnectWizardModel::goNext()
{
    if (m_step == Step::done)
        return;
    // Counts on the Step values being consecutive with `done` last; whether the step may be left
    // is canAdvance()'s answer, not tested here.
    m_step = static_cast<Step>(static_cast<int>(m_step) + 1);
    emit changed();
}

void SlackConnectWizardModel::goBack()
{
    if (m_step == Step::createApp)
        return;
    m_step = static_cast<Step>(static_cast<int>(m_step) - 1);
    emit changed();
}
