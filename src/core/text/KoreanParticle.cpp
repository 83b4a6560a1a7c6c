#include "KoreanParticle.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace KoreanParticle {

namespace {

// How the word's last sound ends.
enum class Ending { vowel, rieul, consonant, unknown };

bool isVowelLetter(QChar c)
{
    return QStringView(u"aeiouy").contains(c.toLower());
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A number is read from its end: its last digit (일, 이, 삼 …) or, after zeros, the unit they make.
Ending numberEnding(QStringView digits)
{
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(digits.size() - 1 - zeros) == u'0')
        ++zeros;
    if (zeros == digits.size())
        return Ending::consonant; // 영
    if (zeros == 0) {
        switch (digits.last().unicode()) {
        case u'1': // 일
        case u'7': // 칠
        case u'8': // 팔
            return Ending::rieul;
        case u'3': // 삼
        case u'6': // 육
            return Ending::consonant;
        default: // 이, 사, 오, 구
            return Ending::vowel;
        }
    }
    // 십, 백, 천, 만, 십만 … 억 … 조
    return zeros == 12 ? Ending::vowel : Ending::consonant;
}

// A single letter or an acronym is read by its letters' names (엘, 알, 엠, 엔); a word as it is commonly
// spoken: a final l is ㄹ (파일), m, n and ng close it (메인), and b, k, p, t after one short vowel too (웹,
// 깃); a silent e or an r leaves a vowel (코드, 서버).
Ending latinEnding(QStringView letters)
{
    const bool acronym = letters.size() == 1 || std::all_of(letters.begin(), letters.end(),
                                                            [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (acronym) {
        switch (letters.last().toUpper().unicode()) {
        case u'L':
        case u'R':
            return Ending::rieul;
        case u'M':
        case u'N':
            return Ending::consonant;
        default:
            return Ending::vowel;
        }
    }
    const QString word = letters.toString().toLower();
    if (word.endsWith(u'l') || word.endsWith(u"le"))
        return Ending::rieul;
    if (word.endsWith(u'm') || word.endsWith(u'n') || word.endsWith(u"ng"))
        return Ending::consonant;
    if (word.endsWith(u"ck"))
        return Ending::consonant;
    const QChar last = word.back();
    if (QStringView(u"bkpt").contains(last) && word.size() >= 2 && isVowelLetter(word.at(word.size() - 2)) &&
        (word.size() == 2 || !isVowelLetter(word.at(word.size() - 3))))
        return Ending::consonant;
    return Ending::vowel;
}

Ending endingOf(const QString& word)
{
    // Closing quotes and brackets, a folder's trailing slash and spaces are not read.
    static const QString unread = u" \t\n’”\"')]}」』〉》>`/"_s;
    qsizetype end = word.size();
    while (end > 0 && unread.contains(word.at(end - 1)))
        --end;
    if (end == 0)
        return Ending::unknown;
    const QChar last = word.at(end - 1);
    const char16_t code = last.unicode();
    if (code >= 0xAC00 && code <= 0xD7A3) {
        const int final = (code - 0xAC00) % 28;
        return final == 0 ? Ending::vowel : final == 8 ? Ending::rieul : Ending::consonant;
    }
    // A lone jamo: a vowel, or a consonant read by its name (리을 ends in ㄹ).
    if (code >= 0x3131 && code <= 0x314E)
        return code == 0x3139 ? Ending::rieul : Ending::consonant;
    if (code >= 0x314F && code <= 0x3163)
        return Ending::vowel;
    if (last.isDigit() && code < 0x80) {
        qsizetype start = end;
        while (start > 0 && word.at(start - 1) >= u'0' && word.at(start - 1) <= u'9')
            --start;
        return numberEnding(QStringView(word).sliced(start, end - start));
    }
    if (isAsciiLetter(last)) {
        qsizetype start = end;
        while (start > 0 && isAsciiLetter(word.at(start - 1)))
            --start;
        return latinEnding(QStringView(word).sliced(start, end - start));
    }
    return Ending::unknown;
}

} // namespace

QString after(const QString& word, Particle particle)
{
    const Ending ending = endingOf(word);
    const bool open = ending == Ending::vowel;
    switch (particle) {
    case Particle::ro:
        if (ending == Ending::unknown)
            return u"(으)로"_s;
        return open || ending == Ending::rieul ? u"로"_s : u"으로"_s;
    case Particle::reul:
        return ending == Ending::unknown ? u"을(를)"_s : open ? u"를"_s : u"을"_s;
    case Particle::ga:
        return ending == Ending::unknown ? u"이(가)"_s : open ? u"가"_s : u"이"_s;
    case Particle::neun:
        return ending == Ending::unknown ? u"은(는)"_s : open ? u"는"_s : u"은"_s;
    }
    return {};
}

QString join(const QString& word, Particle particle)
{
    return word + after(word, particle);
}

} // namespace KoreanParticle
