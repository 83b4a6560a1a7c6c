#pragma once
// The answers of the Slack Web API methods vorn calls, decoded strictly: "ok" is required in each, a key
// of the wrong JSON type fails the whole answer, keys not listed are ignored.

#include <QByteArray>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

namespace SlackResp {

template <typename T> using Decoded = std::expected<T, QString>;

struct AuthTestResp {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> team;
    std::optional<QString> teamId;
    std::optional<QString> url;
    std::optional<QString> userId;
    static Decoded<AuthTestResp> decode(const QByteArray& body);
    bool operator==(const AuthTestResp&) const = default;
};

struct ConnectionsOpenResp {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> url;
    static Decoded<ConnectionsOpenResp> decode(const QByteArray& body);
    bool operator==(const ConnectionsOpenResp&) const = default;
};

struct Channel {
    QString id;
    bool operator==(const Channel&) const = default;
};

struct ConversationsOpenResp {
    bool ok = false;
    std::optional<QString> error;
    std::optional<Channel> channel;
    static Decoded<ConversationsOpenResp> decode(const QByteArray& body);
    bool operator==(const ConversationsOpenResp&) const = default;
};

struct Member {
    QString id;
    std::optional<QString> name;
    std::optional<QString> realName;
    std::optional<bool> deleted;
    std::optional<bool> isBot;
    bool operator==(const Member&) const = default;
};

struct Meta {
    std::optional<QString> nextCursor;
    bool operator==(const Meta&) const = default;
};

struct UsersListResp {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QList<Member>> members;
    std::optional<Meta> responseMetadata;
    static Decoded<UsersListResp> decode(const QByteArray& body);
    bool operator==(const UsersListResp&) const = default;
};

// users.info: the name Slack shows for one person, the display name first.
struct UsersInfoResp {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> displayName; // user.profile.display_name
    std::optional<QString> realName;    // user.profile.real_name, else user.real_name
    std::optional<QString> name;        // user.name
    static Decoded<UsersInfoResp> decode(const QByteArray& body);
    bool operator==(const UsersInfoResp&) const = default;
    // The first of those that is not blank.
    std::optional<QString> shownName() const;
};

// The Socket Mode adapter's own reads: the socket address, a bare acceptance, a new thread's root.
struct OpenResp {
    bool ok = false;
    std::optional<QString> url;
    std::optional<QString> error;
    static Decoded<OpenResp> decode(const QByteArray& body);
    bool operator==(const OpenResp&) const = default;
};

struct Ok {
    bool ok = false;
    std::optional<QString> error;
    static Decoded<Ok> decode(const QByteArray& body);
    bool operator==(const Ok&) const = default;
};

struct R {
    bool ok = false;
    std::optional<QString> ts;
    std::optional<QString> channel;
    std::optional<QString> error;
    static Decoded<R> decode(const QByteArray& body);
    bool operator==(const R&) const = default;
};

} // namespace SlackResp
