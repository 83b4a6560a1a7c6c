#include <ui/kit/SymbolIcon.h>

#include <QColor>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The pictures of the graph's empty states and of the version window's paging.
TEST(SymbolIcon, EmptyStatesAndPagingHaveTheirPictures)
{
    for (const QString& symbol : {u"square.grid.2x2"_s, u"point.3.connected.trianglepath.dotted"_s,
                                  u"chevron.down.circle"_s, u"location.slash"_s}) {
        EXPECT_TRUE(SymbolIcon::has(symbol)) << symbol.toStdString();
        const QPixmap drawn = SymbolIcon::pixmap(symbol, Qt::red, 16, 2.0);
        ASSERT_FALSE(drawn.isNull()) << symbol.toStdString();
        const QImage image = drawn.toImage();
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y)
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << symbol.toStdString();
    }
    EXPECT_FALSE(SymbolIcon::has(u"no.such.symbol"_s));
}
