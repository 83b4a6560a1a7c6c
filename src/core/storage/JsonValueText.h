#pragma once
// How a JSON state-file reader says, in Korean, that a value is missing or of the wrong kind.

#include <QString>

namespace JsonValueText {

enum class Kind { text, integer, number, boolean, textList, date, dateList, uuid, object, list };

// "\"alias\" 값이 글자가 아닙니다"
QString notA(const QString& key, Kind kind);
// "\"alias\" 값이 없거나 글자가 아닙니다"
QString missingOrNotA(const QString& key, Kind kind);
// "객체({ … })가 아닙니다": a value that is not of the kind its place needs.
QString valueNotA(Kind kind);
// "\"rule\"의 " before what was wrong inside the object under `key`.
QString inside(const QString& key, const QString& problem);

} // namespace JsonValueText
