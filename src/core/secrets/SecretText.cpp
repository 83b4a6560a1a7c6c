#include "SecretText.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace SecretText {

namespace {

// The text with capture 1 of every match of `pattern` that `isSecret` takes replaced by the mask.
template <typename Test>
QString maskMatches(const QString& text, const QRegularExpression& pattern, Test isSecret)
{
    QString result;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isSecret(match.capturedView(1)))
            continue;
        result += QStringView(text).mid(from, match.capturedStart(1) - from);
        result += u"•••"_s;
        from = match.capturedEnd(1);
    }
    if (from == 0)
        return text;
    result += QStringView(text).mid(from);
    return result;
}

bool always(QStringView)
{
    return true;
}

bool hasDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// How generated keys look, and words, paths, numbers and ids of one case do not: long, with upper- and
// lower-case letters and digits.
bool looksGenerated(QStringView run)
{
    const auto has = [&](bool (QChar::*test)() const) {
        return std::any_of(run.begin(), run.end(), [&](QChar c) { return (c.*test)(); });
    };
    return has(&QChar::isUpper) && has(&QChar::isLower) && hasDigit(run);
}

// What stands after a name that says it is secret; prose after "auth:" is not.
bool looksLikeValue(QStringView value)
{
    return value.size() >= 16 || (value.size() >= 8 && hasDigit(value));
}

} // namespace

QString masked(const QString& text)
{
    // Tokens of known services, their prefix kept.
    static const QRegularExpression prefixed(
        uR"re(\b(?:sk-ant-|xox[a-z]-|xapp-|gh[pousr]_|github_pat_|glpat-)([A-Za-z0-9_-]+))re"_s);
    // A Telegram bot token: the bot's number, a colon, the secret.
    static const QRegularExpression botToken(uR"re(\b\d{5,}:([A-Za-z0-9_-]{30,}))re"_s);
    // The password of scheme://user:password@host.
    static const QRegularExpression userinfo(uR"re(\b[A-Za-z][A-Za-z0-9+.-]*://[^\s/:@]*:([^\s/@]+)@)re"_s);
    // A value given to a name that says it is secret: API_KEY=…, "token": "…", Authorization: Bearer ….
    static const QRegularExpression named(
        uR"re((?:token|secret|password|passwd|api[_-]?key|authorization|auth)["']?\s*[:=]\s*["']?(?:(?:bearer|basic)\s+)?([^\s"',;}]+))re"_s,
        QRegularExpression::CaseInsensitiveOption);
    // A JSON reader naming the bare word it stopped at: a value whose quotes were forgotten.
    static const QRegularExpression bareWord(uR"re(identifier\s+"([^"]+)")re"_s);
    // A whole run of token characters; a folder or file name of a path is not one.
    static const QRegularExpression run(
        uR"re((?<![/\\A-Za-z0-9_-])([A-Za-z0-9_-]{24,})(?![/\\A-Za-z0-9_-]))re"_s);

    QString result = maskMatches(text, prefixed, always);
    result = maskMatches(result, botToken, always);
    result = maskMatches(result, userinfo, always);
    result = maskMatches(result, named, looksLikeValue);
    result = maskMatches(result, bareWord, always);
    // The API's request ids ("req_…") look generated, but carry nothing secret and are what a failure is
    // reported with.
    return maskMatches(result, run,
                       [](QStringView r) { return looksGenerated(r) && !r.startsWith(u"req_"); });
}

} // namespace SecretText
