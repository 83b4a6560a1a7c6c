#include "messenger/slack/SlackEnvelope.h"

#include "messenger/slack/SlackJsonReader.h"

namespace {

SlackEvent readEvent(SlackJsonReader& reader)
{
    SlackEvent event;
    event.type = reader.optionalText(QStringLiteral("type"));
    event.user = reader.optionalText(QStringLiteral("user"));
    event.channel = reader.optionalText(QStringLiteral("channel"));
    event.channelType = reader.optionalText(QStringLiteral("channel_type"));
    event.text = reader.optionalText(QStringLiteral("text"));
    event.ts = reader.optionalText(QStringLiteral("ts"));
    event.threadTs = reader.optionalText(QStringLiteral("thread_ts"));
    event.botId = reader.optionalText(QStringLiteral("bot_id"));
    event.subtype = reader.optionalText(QStringLiteral("subtype"));
    return event;
}

} // namespace

std::optional<SlackEnvelope> SlackEnvelope::decode(const QByteArray& json)
{
    const auto object = SlackJsonReader::parseObject(json);
    if (!object)
        return std::nullopt;
    SlackJsonReader reader(*object);
    SlackEnvelope envelope;
    envelope.envelopeId = reader.optionalText(QStringLiteral("envelope_id"));
    envelope.type = reader.optionalText(QStringLiteral("type"));
    envelope.reason = reader.optionalText(QStringLiteral("reason"));
    if (const auto payload = reader.optionalObject(QStringLiteral("payload"))) {
        SlackJsonReader payloadReader(*payload);
        SlackPayload decoded;
        if (const auto event = payloadReader.optionalObject(QStringLiteral("event"))) {
            SlackJsonReader eventReader(*event);
            decoded.event = readEvent(eventReader);
            payloadReader.absorb(eventReader.fault());
        }
        envelope.payload = decoded;
        reader.absorb(payloadReader.fault());
    }
    if (reader.fault())
        return std::nullopt;
    return envelope;
}
