/*
 * Builds Korean error phrases from a quoted key, a kind's noun and a fixed ending; inside()
 * prefixes an already built phrase with the key of the enclosing object.
 */
#include "core/storage/JsonValueText.h"

namespace JsonValueText {

namespace {

// The kind with its subject particle.
QString kindWithParticle(Kind kind)
{
    // The particle is stored with each noun because it depends on the final sound: 가 after a vowel
    // (글자가), 이 after a consonant (목록이).
    switch (kind) {
    case Kind::text:
        return QStringLiteral("글자가");
    case Kind::integer:
        return QStringLiteral("정수가");
    case Kind::number:
        return QStringLiteral("숫자가");
    case Kind::boolean:
        return QStringLiteral("참/거짓(true/false)이");
    case Kind::textList:
        return QStringLiteral("글자 목록이");
    case Kind::date:
        return QStringLiteral("날짜(예: 2025-03-01T09:00:00Z)가");
    case Kind::dateList:
        return QStringLiteral("날짜 목록이");
    case Kind::uuid:
        return QStringLiteral("UUID가");
    case Kind::object:
        return QStringLiteral("객체({ … })가");
    case Kind::list:
        return QStringLiteral("목록([ … ])이");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString quoted(const QString& key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}

} // namespace

QString notA(const QString& key, Kind kind)
{
    return quoted(key) + QStringLiteral(" 값이 ") + kindWithParticle(kind) + QStringLiteral(" 아닙니다");
}

QString missingOrNotA(const QString& key, Kind kind)
{
    return quoted(key) + QStringLiteral(" 값이 없거나 ") + kindWithParticle(kind) +
           QStringLiteral(" 아닙니다");
}

QString valueNotA(Kind kind)
{
    return kindWithParticle(kind) + QStringLiteral(" 아닙니다");
}

QString inside(const QString& key, const QString& problem)
{
    // Phrases nest: inside("rule", notA("id", Kind::text)) gives "rule"의 "id" 값이 글자가 아닙니다.
    return quoted(key) + QStringLiteral("의 ") + problem;
}

} // namespace JsonValueText
