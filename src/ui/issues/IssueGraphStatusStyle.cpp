#include "IssueGraphStatusStyle.h"

#include "ui/issues/IssueStatusStyle.h"
#include "ui/kit/SymbolIcon.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace IssueGraphStatusStyle {

QPixmap pixmap(const IssueStatus& status, int logicalSize, qreal devicePixelRatio)
{
    // Every card of a frame asks for its symbol; drawing the vector image each time cost more than the
    // rest of the card. Few statuses and sizes occur, so the drawn ones are kept.
    static QHash<QString, QPixmap> drawn;
    const QString key = IssueStatusStyle::symbol(status) + u'\x1f' + QString::number(logicalSize) + u'\x1f' +
                        QString::number(qRound(devicePixelRatio * 100)) + u'\x1f' +
                        IssueStatusStyle::color(status).name(QColor::HexArgb);
    if (const auto hit = drawn.constFind(key); hit != drawn.constEnd())
        return *hit;
    if (drawn.size() > 256)
        drawn.clear();
    QString name = IssueStatusStyle::symbol(status);
    if (!SymbolIcon::has(name)) {
        static const QHash<QString, QString> standIns{{u"play.circle.fill"_s, u"forward.circle"_s},
                                                      {u"eye.circle.fill"_s, u"eye"_s},
                                                      {u"circle.dotted"_s, u"circle.dashed"_s}};
        name = standIns.value(name, u"circle"_s);
    }
    const QPixmap out =
        SymbolIcon::pixmap(name, IssueStatusStyle::color(status), logicalSize, devicePixelRatio);
    drawn.insert(key, out);
    return out;
}

} // namespace IssueGraphStatusStyle
