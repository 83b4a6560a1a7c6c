#pragma once
// The short Korean forms of token counts and run times in the background-work views.

#include <QString>

namespace BackgroundWorkFormat {

// "—", plain below 10,000, else in units of 만 ("1.2만", "12만").
QString tokens(qint64 n);
// "—", "999ms", "1.5초", "1분 30초", "2시간 1분".
QString duration(qint64 ms);

} // namespace BackgroundWorkFormat
