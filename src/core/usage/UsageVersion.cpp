/*
 * Turns the running application's version and build property into one label, checking each part
 * separately, so an unusable build costs only the parenthesis while an unusable version discards
 * both.
 */
#include "core/usage/UsageVersion.h"

#include <QCoreApplication>
#include <QVariant>

namespace UsageVersion {

bool isSafeToken(const QString& text)
{
    // Only a trimmed copy is checked, so label() must trim again before using the text.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 24)
        return false;
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') ||
                             (u >= u'A' && u <= u'Z') || u == u'.' || u == u'+' || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

QString label(const QString& shortVersion, const QString& build)
{
    if (!isSafeToken(shortVersion))
        return QStringLiteral("unknown");
    // Version "2.1" with build "57" gives "2.1 (57)"; build "5 7" has an inner space and leaves
    // "2.1".
    if (!isSafeToken(build))
        return shortVersion.trimmed();
    return shortVersion.trimmed() + QStringLiteral(" (") + build.trimmed() + QLatin1Char(')');
}

QString current()
{
    const QCoreApplication* app = QCoreApplication::instance();
    const QString build = app ? app->property(buildPropertyName()).toString() : QString();
    return label(QCoreApplication::applicationVersion(), build);
}

} // namespace UsageVersion
