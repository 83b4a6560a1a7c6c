#include "IssueGraphStatusStyle.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QApplication>
#include <QPalette>

using namespace Qt::StringLiterals;
using ViewStyle::TintRole;

namespace {

bool dark()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

namespace IssueGraphStatusStyle {

QColor purple()
{
    return dark() ? QColor(0xbf, 0x5a, 0xf2) : QColor(0x89, 0x44, 0xab);
}

QColor teal()
{
    return dark() ? QColor(0x6a, 0xc4, 0xdc) : QColor(0x2e, 0x8c, 0x9e);
}

QString word(const IssueStatus& status)
{
    switch (status.kind()) {
    case IssueStatus::Kind::unset:
        return u"상태 없음"_s;
    case IssueStatus::Kind::other:
        return status.word();
    default:
        return status.canonicalWord();
    }
}

QString symbol(const IssueStatus& status)
{
    switch (status.kind()) {
    case IssueStatus::Kind::todo:
        return u"circle"_s;
    case IssueStatus::Kind::doing:
        return u"play.circle.fill"_s;
    case IssueStatus::Kind::blocked:
        return u"exclamationmark.octagon.fill"_s;
    case IssueStatus::Kind::review:
        return u"eye.circle.fill"_s;
    case IssueStatus::Kind::done:
        return u"checkmark.circle.fill"_s;
    case IssueStatus::Kind::cancelled:
        return u"xmark.circle"_s;
    case IssueStatus::Kind::unset:
        return u"questionmark.circle"_s;
    case IssueStatus::Kind::other:
        return u"circle.dotted"_s;
    }
    return u"circle"_s;
}

QColor color(const IssueStatus& status)
{
    switch (status.kind()) {
    case IssueStatus::Kind::doing:
        return ViewStyle::tint(TintRole::accent);
    case IssueStatus::Kind::blocked:
        return ViewStyle::tint(TintRole::orange);
    case IssueStatus::Kind::review:
        return purple();
    case IssueStatus::Kind::done:
        return ViewStyle::tint(TintRole::green);
    case IssueStatus::Kind::other:
        return teal();
    default:
        return ViewStyle::tint(TintRole::secondary);
    }
}

QPixmap pixmap(const IssueStatus& status, int logicalSize, qreal devicePixelRatio)
{
    QString name = symbol(status);
    if (!SymbolIcon::has(name)) {
        static const QHash<QString, QString> standIns{{u"play.circle.fill"_s, u"forward.circle"_s},
                                                      {u"eye.circle.fill"_s, u"eye"_s},
                                                      {u"circle.dotted"_s, u"circle.dashed"_s}};
        name = standIns.value(name, u"circle"_s);
    }
    return SymbolIcon::pixmap(name, color(status), logicalSize, devicePixelRatio);
}

} // namespace IssueGraphStatusStyle
