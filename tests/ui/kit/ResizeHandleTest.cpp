#include <ui/kit/HeightResizeHandle.h>
#include <ui/kit/SidebarResizeHandle.h>
#include <ui/kit/TrailingResizeHandle.h>

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drags `handle` by (dx, dy) with real mouse events and returns the size it set.
double drag(ResizeHandle& handle, double& size, QPoint by)
{
    handle.show();
    const QPoint start(4, 4);
    QTest::mousePress(&handle, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + by), QPointF(handle.mapToGlobal(start + by)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&handle, &move);
    QTest::mouseRelease(&handle, Qt::LeftButton, Qt::NoModifier, start + by);
    return size;
}

TEST(ResizeHandle, DraggingSetsTheSizeWithinItsRange)
{
    const struct {
        int kind; // 0 height, 1 leading width, 2 trailing width
        QPoint by;
        double expected;
    } cases[] = {
        // A height handle grows the pane below it when dragged up.
        {0, {0, -30}, 230},
        {0, {0, 50}, 150},
        {0, {0, -500}, 300},
        {0, {0, 500}, 100},
        {0, {40, 0}, 200},
        // A width handle grows the pane before it when dragged right.
        {1, {30, 0}, 230},
        {1, {-50, 0}, 150},
        {1, {500, 0}, 300},
        {1, {0, 40}, 200},
        // A trailing width handle grows the pane after it when dragged left.
        {2, {-30, 0}, 230},
        {2, {50, 0}, 150},
        {2, {-500, 0}, 300},
        {2, {500, 0}, 100},
        {2, {0, 40}, 200},
    };
    for (const auto& c : cases) {
        double size = 200;
        const auto get = [&] { return size; };
        const auto set = [&](double v) { size = v; };
        if (c.kind == 0) {
            HeightResizeHandle handle(get, set, 100, 300);
            handle.resize(100, 8);
            EXPECT_EQ(drag(handle, size, c.by), c.expected) << c.by.x() << "," << c.by.y();
        } else if (c.kind == 1) {
            SidebarResizeHandle handle(get, set, 100, 300);
            handle.resize(8, 100);
            EXPECT_EQ(drag(handle, size, c.by), c.expected) << c.by.x() << "," << c.by.y();
        } else {
            TrailingResizeHandle handle(get, set, 100, 300);
            handle.resize(8, 100);
            EXPECT_EQ(drag(handle, size, c.by), c.expected) << c.by.x() << "," << c.by.y();
        }
    }
}

} // namespace
