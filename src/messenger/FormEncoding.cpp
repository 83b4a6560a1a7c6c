#include "messenger/FormEncoding.h"

namespace FormEncoding {

namespace {

bool passesUnencoded(char32_t codePoint)
{
    if (codePoint == U'-' || codePoint == U'.' || codePoint == U'_' || codePoint == U'~')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray percentEncoded(const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(codePoint))
            codePoint = U'\uFFFD'; // a lone surrogate reads as U+FFFD rather than breaking the body
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (passesUnencoded(codePoint)) {
            out.append(bytes);
            continue;
        }
        for (const char byte : bytes) {
            const auto value = static_cast<unsigned char>(byte);
            out.append('%');
            out.append(hex[value >> 4]);
            out.append(hex[value & 0xF]);
        }
    }
    return out;
}

QByteArray body(const QMap<QString, QString>& form)
{
    QByteArray out;
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        if (!out.isEmpty())
            out.append('&');
        out.append(percentEncoded(it.key()));
        out.append('=');
        out.append(percentEncoded(it.value()));
    }
    return out;
}

} // namespace FormEncoding
