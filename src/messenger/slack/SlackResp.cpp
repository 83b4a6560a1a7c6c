/*
 * Turns the bodies of Slack's answers into typed records. Each decode hands a small lambda to
 * decodeWith, which parses the body, reads "ok" and "error", runs the lambda for the remaining
 * fields and then checks the reader for a fault. Nested objects get a reader of their own, whose
 * fault the outer one absorbs, so a bad field inside them loses the whole record too. An answer
 * with "ok" false still decodes; callers must look at `ok` themselves.
 */
#include "messenger/slack/SlackResp.h"

#include "messenger/slack/SlackJsonReader.h"

namespace SlackResp {

namespace {

// Parses the body and runs `read` over the top-level object; the first fault fails the answer.
template <typename T, typename Read> Decoded<T> decodeWith(const QByteArray& body, Read read)
{
    const auto object = SlackJsonReader::parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    SlackJsonReader reader(*object);
    // T must be default-constructible and have `ok` and `error` members.
    T record;
    record.ok = reader.requiredBool(QStringLiteral("ok"));
    record.error = reader.optionalText(QStringLiteral("error"));
    read(reader, record);
    // One check after all the reads is enough, because the reader keeps its first fault; a partly
    // filled record is dropped here.
    if (reader.fault())
        return std::unexpected(*reader.fault());
    return record;
}

// Only the id is required. A fault stays in the reader passed in, so the caller has to absorb it
// after this returns.
Member readMember(SlackJsonReader& reader)
{
    Member member;
    member.id = reader.requiredText(QStringLiteral("id"));
    member.name = reader.optionalText(QStringLiteral("name"));
    member.realName = reader.optionalText(QStringLiteral("real_name"));
    member.deleted = reader.optionalBool(QStringLiteral("deleted"));
    member.isBot = reader.optionalBool(QStringLiteral("is_bot"));
    return member;
}

} // namespace

Decoded<AuthTestResp> AuthTestResp::decode(const QByteArray& body)
{
    return decodeWith<AuthTestResp>(body, [](SlackJsonReader& reader, AuthTestResp& record) {
        // These stay optional because a refusal carries only "ok" and "error" and must still
        // decode, so that its error text reaches the caller.
        record.team = reader.optionalText(QStringLiteral("team"));
        record.teamId = reader.optionalText(QStringLiteral("team_id"));
        record.url = reader.optionalText(QStringLiteral("url"));
        record.userId = reader.optionalText(QStringLiteral("user_id"));
    });
}

Decoded<ConnectionsOpenResp> ConnectionsOpenResp::decode(const QByteArray& body)
{
    return decodeWith<ConnectionsOpenResp>(body, [](SlackJsonReader& reader, ConnectionsOpenResp& record) {
        record.url = reader.optionalText(QStringLiteral("url"));
    });
}

Decoded<ConversationsOpenResp> ConversationsOpenResp::decode(const QByteArray& body)
{
    return decodeWith<ConversationsOpenResp>(
        body, [](SlackJsonReader& reader, ConversationsOpenResp& record) {
            const QString key = QStringLiteral("channel");
            // An answer without a channel decodes with the field empty, but a channel object
            // without an id fails with "channel.id" named as missing.
            if (const auto channel = reader.optionalObject(key)) {
                SlackJsonReader nested(*channel, reader.pathOf(key));
                record.channel = Channel{nested.requiredText(QStringLiteral("id"))};
                reader.absorb(nested.fault());
            }
        });
}

Decoded<UsersListResp> UsersListResp::decode(const QByteArray& body)
{
    return decodeWith<UsersListResp>(body, [](SlackJsonReader& reader, UsersListResp& record) {
        const QString membersKey = QStringLiteral("members");
        // An absent array leaves `members` unset, while an empty one gives an empty list.
        if (const auto members = reader.optionalArray(membersKey)) {
            QList<Member> list;
            // Stops at the first fault, since the list will be thrown away anyway. A missing id in
            // the third entry is reported as "members[2].id".
            for (qsizetype i = 0; i < members->size() && !reader.fault(); ++i) {
                const QString path = reader.pathOf(membersKey) + QStringLiteral("[%1]").arg(i);
                if (!members->at(i).isObject()) {
                    // The reader's getters look up keys, not array elements, so this fault is
                    // worded by hand to match theirs.
                    reader.absorb(QStringLiteral("Key \"%1\" is not an object").arg(path));
                    break;
                }
                SlackJsonReader nested(members->at(i).toObject(), path);
                list.append(readMember(nested));
                reader.absorb(nested.fault());
            }
            record.members = list;
        }
        const QString metaKey = QStringLiteral("response_metadata");
        if (const auto meta = reader.optionalObject(metaKey)) {
            SlackJsonReader nested(*meta, reader.pathOf(metaKey));
            record.responseMetadata = Meta{nested.optionalText(QStringLiteral("next_cursor"))};
            reader.absorb(nested.fault());
        }
    });
}

Decoded<UsersInfoResp> UsersInfoResp::decode(const QByteArray& body)
{
    return decodeWith<UsersInfoResp>(body, [](SlackJsonReader& reader, UsersInfoResp& record) {
        const QString userKey = QStringLiteral("user");
        const auto user = reader.optionalObject(userKey);
        if (!user)
            return;
        SlackJsonReader nested(*user, reader.pathOf(userKey));
        record.name = nested.optionalText(QStringLiteral("name"));
        record.realName = nested.optionalText(QStringLiteral("real_name"));
        const QString profileKey = QStringLiteral("profile");
        // The profile's real name replaces the one read above only when it is not blank: "Carol"
        // on the user and " " in the profile keep "Carol".
        if (const auto profile = nested.optionalObject(profileKey)) {
            SlackJsonReader inner(*profile, nested.pathOf(profileKey));
            record.displayName = inner.optionalText(QStringLiteral("display_name"));
            if (const auto real = inner.optionalText(QStringLiteral("real_name"));
                real && !real->trimmed().isEmpty())
                record.realName = real;
            nested.absorb(inner.fault());
        }
        // Faults move outwards one level at a time, from inner to nested to reader. Absorbing
        // `nested` before it has taken over the inner fault would lose that fault.
        reader.absorb(nested.fault());
    });
}

std::optional<QString> UsersInfoResp::shownName() const
{
    // The order of the list is the order of preference. An empty display name with the real name "
    // Carol " gives "Carol".
    for (const std::optional<QString>& candidate : {displayName, realName, name})
        if (candidate && !candidate->trimmed().isEmpty())
            return candidate->trimmed();
    return std::nullopt;
}

Decoded<OpenResp> OpenResp::decode(const QByteArray& body)
{
    return decodeWith<OpenResp>(body, [](SlackJsonReader& reader, OpenResp& record) {
        // The address is kept as plain text; requestSocketUrl checks that it is a usable URL.
        record.url = reader.optionalText(QStringLiteral("url"));
    });
}

Decoded<Ok> Ok::decode(const QByteArray& body)
{
    // Nothing beyond "ok" and "error" is read, so this suits any answer where only acceptance
    // matters.
    return decodeWith<Ok>(body, [](SlackJsonReader&, Ok&) {});
}

Decoded<R> R::decode(const QByteArray& body)
{
    return decodeWith<R>(body, [](SlackJsonReader& reader, R& record) {
        // Either may be missing even when `ok` is true, so openThread tests all three before it
        // builds a thread key.
        record.ts = reader.optionalText(QStringLiteral("ts"));
        record.channel = reader.optionalText(QStringLiteral("channel"));
    });
}

} // namespace SlackResp
