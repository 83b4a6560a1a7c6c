/*
 * Puts items straight into a menu or, past the limit, splits them into submenus that fill
 * themselves by the same rule when shown, so a level costs only its range titles until it is
 * opened.
 */
#include "MenuRanges.h"

#include "MenuText.h"

#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

constexpr char rangeMark[] = "vorn.menuRange";

void fillSpan(QMenu* menu, qsizetype from, qsizetype to, const MenuRanges::Name& name,
              const MenuRanges::Add& add)
{
    const qsizetype count = to - from;
    if (count <= MenuRanges::perMenu) {
        for (qsizetype i = from; i < to; ++i)
            add(menu, i);
        return;
    }
    // The span grows by powers of perMenu until at most 200 ranges cover the list: 40,000 items
    // give 200 ranges of 200, while 40,001 give two, the second holding one item.
    qsizetype span = MenuRanges::perMenu;
    while (count > span * MenuRanges::perMenu)
        span *= MenuRanges::perMenu;
    for (qsizetype first = from; first < to; first += span) {
        const qsizetype last = std::min(first + span, to);
        auto* range = new QMenu(MenuText::literal(name(first) + u" – "_s + name(last - 1)), menu);
        range->setProperty(rangeMark, true);
        menu->addMenu(range);
        QObject::connect(range, &QMenu::aboutToShow, range, [range, first, last, name, add] {
            // aboutToShow comes at every opening; the check keeps a filled range from getting its
            // items twice.
            if (range->isEmpty())
                fillSpan(range, first, last, name, add);
        });
    }
}

} // namespace

namespace MenuRanges {

void fill(QMenu* menu, qsizetype count, const Name& name, const Add& add)
{
    fillSpan(menu, 0, count, name, add);
}

QList<QMenu*> ranges(const QMenu* menu)
{
    QList<QMenu*> found;
    for (QMenu* child : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (child->property(rangeMark).toBool())
            found.append(child);
    return found;
}

} // namespace MenuRanges
