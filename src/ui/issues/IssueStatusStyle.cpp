#include "IssueStatusStyle.h"

#include "ui/kit/ViewStyle.h"

using namespace Qt::StringLiterals;
using Kind = IssueStatus::Kind;
using ViewStyle::TintRole;

namespace IssueStatusStyle {

QString word(const IssueStatus& status)
{
    switch (status.kind()) {
    case Kind::unset:
        return u"상태 없음"_s;
    case Kind::other:
        return status.word();
    default:
        return status.canonicalWord();
    }
}

QString cellWord(const IssueStatus& status)
{
    return status.kind() == Kind::unset ? QString() : word(status);
}

QString symbol(const IssueStatus& status)
{
    switch (status.kind()) {
    case Kind::todo:
        return u"circle"_s;
    case Kind::doing:
        return u"play.circle.fill"_s;
    case Kind::blocked:
        return u"exclamationmark.octagon.fill"_s;
    case Kind::review:
        return u"eye.circle.fill"_s;
    case Kind::done:
        return u"checkmark.circle.fill"_s;
    case Kind::cancelled:
        return u"xmark.circle"_s;
    case Kind::unset:
        return u"questionmark.circle"_s;
    case Kind::other:
        return u"circle.dotted"_s;
    }
    return u"circle"_s;
}

QColor color(const IssueStatus& status)
{
    switch (status.kind()) {
    case Kind::doing:
        return ViewStyle::tint(TintRole::accent);
    case Kind::blocked:
        return ViewStyle::tint(TintRole::orange);
    case Kind::review:
        return ViewStyle::tint(TintRole::purple);
    case Kind::done:
        return ViewStyle::tint(TintRole::green);
    case Kind::other:
        return ViewStyle::tint(TintRole::teal);
    default:
        return ViewStyle::tint(TintRole::secondary);
    }
}

} // namespace IssueStatusStyle
