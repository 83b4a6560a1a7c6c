#include "TabOrder.h"

#include <QWidget>

namespace TabOrder {

void placeAfter(QWidget* after, QWidget* part)
{
    if (!after || !part)
        return;
    for (QWidget* stop : part->findChildren<QWidget*>()) {
        if (!(stop->focusPolicy() & Qt::TabFocus))
            continue;
        QWidget::setTabOrder(after, stop);
        after = stop;
    }
}

} // namespace TabOrder
