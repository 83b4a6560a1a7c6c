#include "messenger/slack/SlackWebAPI.h"

#include "messenger/FormEncoding.h"
#include "messenger/LoopbackHost.h"
#include "messenger/slack/SlackResp.h"

#include <QCollator>
#include <algorithm>

namespace {

// One users.list listing: pages one after another, at most kMaxUserPages of them.
struct UserPaging {
    SlackWebAPI api;
    QString token;
    QPointer<QObject> context;
    SlackWebAPI::Completion<QList<SlackWebAPI::UserInfo>> done;
    QList<SlackWebAPI::UserInfo> users;
    int pageCount = 0;

    static void fetch(std::shared_ptr<UserPaging> self, const std::optional<QString>& cursor)
    {
        if (!self->context)
            return;
        SlackWebAPI::Form form{{QStringLiteral("limit"), QStringLiteral("1000")}};
        if (cursor && !cursor->isEmpty())
            form.insert(QStringLiteral("cursor"), *cursor);
        QObject* context = self->context;
        self->api.call<SlackResp::UsersListResp>(
            QStringLiteral("users.list"), self->token, form, context,
            [self](const SlackWebAPI::Result<SlackResp::UsersListResp>& page) { take(self, page); });
    }

    static void take(const std::shared_ptr<UserPaging>& self,
                     const SlackWebAPI::Result<SlackResp::UsersListResp>& page)
    {
        if (!page)
            return self->done(std::unexpected(page.error()));
        for (const SlackResp::Member& member : page->members.value_or(QList<SlackResp::Member>())) {
            if (member.deleted.value_or(false) || member.isBot.value_or(false) ||
                member.id == QLatin1String("USLACKBOT"))
                continue;
            self->users.append({member.id, member.name.value_or(member.id), member.realName});
        }
        const std::optional<QString> next =
            page->responseMetadata ? page->responseMetadata->nextCursor : std::nullopt;
        if (!next || next->isEmpty() || self->pageCount == SlackWebAPI::kMaxUserPages - 1) {
            SlackWebAPI::sortByDisplayKey(self->users);
            return self->done(self->users);
        }
        ++self->pageCount;
        fetch(self, next);
    }
};

} // namespace

SlackWebAPI::SlackWebAPI(QNetworkAccessManager* urlSession, QUrl endpoint)
    : m_urlSession(urlSession), m_endpoint(std::move(endpoint))
{}

QUrl SlackWebAPI::defaultEndpoint()
{
    const QUrl fallback(QStringLiteral("https://slack.com/api/"));
    const QString configured = qEnvironmentVariable(endpointEnvironmentVariable()).trimmed();
    if (configured.isEmpty())
        return fallback;
    const QUrl url(configured, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return fallback;
    if (url.scheme() == QLatin1String("https"))
        return url;
    if (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()))
        return url;
    return fallback;
}

void SlackWebAPI::sortByDisplayKey(QList<UserInfo>& users)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto key = [](const UserInfo& user) { return user.realName.value_or(user.name); };
    std::stable_sort(users.begin(), users.end(), [&](const UserInfo& a, const UserInfo& b) {
        return collator.compare(key(a), key(b)) < 0;
    });
}

SlackFailure SlackWebAPI::refusal(const std::optional<QString>& error)
{
    return SlackFailure::fromSlack(SlackError::makeApiError(error.value_or(QStringLiteral("unknown"))));
}

QPointer<QNetworkReply> SlackWebAPI::send(const QString& method, const QString& token, const Form& form,
                                          QObject* context,
                                          std::function<void(const Result<QByteArray>&)> done) const
{
    SlackHttp::Request request;
    request.url = SlackHttp::methodUrl(m_endpoint, method);
    request.token = token;
    request.contentType = "application/x-www-form-urlencoded; charset=utf-8";
    if (!form.isEmpty())
        request.body = FormEncoding::body(form);
    // A refusal with HTTP 429 is asked again after Slack's wait, so a busy workspace still lists its people.
    return SlackHttp::sendRetrying(m_urlSession, request, context,
                                   [done = std::move(done)](const SlackHttp::Result& answer) {
                                       if (!answer)
                                           return done(std::unexpected(answer.error()));
                                       if (!SlackHttp::isSuccess(answer->status))
                                           return done(std::unexpected(SlackHttp::statusFailure(*answer)));
                                       done(answer->body);
                                   });
}

void SlackWebAPI::authTest(const QString& botToken, QObject* context, Completion<AuthInfo> done) const
{
    call<SlackResp::AuthTestResp>(QStringLiteral("auth.test"), botToken, {}, context,
                                  [done = std::move(done)](const Result<SlackResp::AuthTestResp>& answer) {
                                      if (!answer)
                                          return done(std::unexpected(answer.error()));
                                      done(AuthInfo{answer->team.value_or(QStringLiteral("(unknown)")),
                                                    answer->teamId, answer->url.value_or(QString()),
                                                    answer->userId.value_or(QString())});
                                  });
}

void SlackWebAPI::openDM(const QString& botToken, const QString& userId, QObject* context,
                         Completion<QString> done) const
{
    call<SlackResp::ConversationsOpenResp>(
        QStringLiteral("conversations.open"), botToken, {{QStringLiteral("users"), userId}}, context,
        [done = std::move(done)](const Result<SlackResp::ConversationsOpenResp>& answer) {
            if (!answer)
                return done(std::unexpected(answer.error()));
            if (!answer->channel)
                return done(std::unexpected(refusal(QStringLiteral("conversations.open: no channel"))));
            done(answer->channel->id);
        });
}

void SlackWebAPI::listUsers(const QString& botToken, QObject* context, Completion<QList<UserInfo>> done) const
{
    auto paging = std::make_shared<UserPaging>(UserPaging{*this, botToken, context, std::move(done), {}, 0});
    UserPaging::fetch(paging, std::nullopt);
}
