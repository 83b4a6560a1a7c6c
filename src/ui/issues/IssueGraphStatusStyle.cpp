#include "IssueGraphStatusStyle.h"

#include "ui/issues/IssueStatusStyle.h"
#include "ui/kit/SymbolIcon.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace IssueGraphStatusStyle {

QPixmap pixmap(const IssueStatus& status, int logicalSize, qreal devicePixelRatio)
{
    QString name = IssueStatusStyle::symbol(status);
    if (!SymbolIcon::has(name)) {
        static const QHash<QString, QString> standIns{{u"play.circle.fill"_s, u"forward.circle"_s},
                                                      {u"eye.circle.fill"_s, u"eye"_s},
                                                      {u"circle.dotted"_s, u"circle.dashed"_s}};
        name = standIns.value(name, u"circle"_s);
    }
    return SymbolIcon::pixmap(name, IssueStatusStyle::color(status), logicalSize, devicePixelRatio);
}

} // namespace IssueGraphStatusStyle
