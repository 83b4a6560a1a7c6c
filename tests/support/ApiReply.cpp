/*
 * Builds scripted replies as plain values. Each factory starts from a default ApiReply and sets
 * just the fields its case needs, so the rest keeps the defaults of the struct.
 */
#include "ApiReply.h"

namespace {

ApiReply::Block block(ApiReply::Block::Kind kind, const QString& text)
{
    ApiReply::Block out;
    out.kind = kind;
    out.text = text;
    return out;
}

} // namespace

ApiReply ApiReply::text(const QString& text)
{
    ApiReply reply;
    reply.blocks.push_back(block(ApiReply::Block::Kind::Text, text));
    return reply;
}

ApiReply ApiReply::thinking(const QString& thought, const QString& text)
{
    ApiReply reply;
    ApiReply::Block thinking = block(ApiReply::Block::Kind::Thinking, thought);
    thinking.signature = QStringLiteral("c3RhbmQtaW4gc2lnbmF0dXJl");
    reply.blocks.push_back(thinking);
    reply.blocks.push_back(block(ApiReply::Block::Kind::Text, text));
    return reply;
}

ApiReply ApiReply::toolCall(const QString& toolName, const QJsonObject& input, const QString& leadText)
{
    ApiReply reply;
    // An empty lead text adds no block at all, which makes the tool call the first and sole block.
    if (!leadText.isEmpty())
        reply.blocks.push_back(block(ApiReply::Block::Kind::Text, leadText));
    ApiReply::Block call = block(ApiReply::Block::Kind::ToolUse, QString());
    call.toolName = toolName;
    call.toolInput = input;
    reply.blocks.push_back(call);
    // Real tool inputs arrive in several pieces; so do ours.
    reply.deltaChars = 24;
    return reply;
}

ApiReply ApiReply::error(int status, const QString& type, const QString& message)
{
    // No blocks are added. The non-zero status is what makes this an error: with 0 it would count
    // as an ordinary message without content.
    ApiReply reply;
    reply.errorStatus = status;
    reply.errorType = type;
    reply.errorMessage = message;
    return reply;
}

ApiReply ApiReply::slowText(const QString& text, int deltaChars, int delayMs)
{
    // Qualified because the parameter `text` hides the method of that name.
    ApiReply reply = ApiReply::text(text);
    reply.deltaChars = deltaChars;
    reply.eventDelayMs = delayMs;
    return reply;
}
