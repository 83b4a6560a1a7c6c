/*
 * Drives the bundled Mermaid page in real web views and checks what comes back from it: the
 * reported height, the render counter and the source it shows. The source goes into the page and a
 * height returns some time later, so the tests wait on a condition instead of reading at once.
 * evaluate is the way into the page, and renderCount and shownSource are built on it. Other tests
 * take one piece alone: the URL policy, the height rules, the network lock, the wheel and the
 * markdown hook.
 */
#include "support/HttpExchange.h"
#include "support/LoopbackHttpServer.h"
#include "support/Wait.h"

#include <ui/markdown/LockedWebView.h>
#include <ui/markdown/MarkdownText.h>
#include <ui/markdown/MermaidCoordinator.h>
#include <ui/markdown/MermaidDiagram.h>
#include <ui/markdown/MermaidWebView.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs `script` in the diagram's page and waits for its result.
QVariant evaluate(LockedWebView* view, const QString& script)
{
    // The page answers asynchronously, so the callback fills these locals while the wait below
    // keeps events running. A script that yields nothing leaves an invalid QVariant, which the
    // callers convert to 0 or an empty string.
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    TestWait::until([&] { return done; });
    return result;
}

// Reads 0 while the page has not defined its counter, since an undefined value converts to 0; a
// test can therefore poll it from the start.
int renderCount(MermaidDiagram& diagram)
{
    return evaluate(diagram.webView(), u"window.__renderCount"_s).toInt();
}

QString shownSource(MermaidDiagram& diagram)
{
    return evaluate(diagram.webView(), u"document.getElementById('src').textContent"_s).toString();
}

TEST(MermaidWebView, NavigatesOnlyToItsOwnFilesAndTheBlankPage)
{
    using Policy = MermaidWebView::NavigationPolicy;
    // A missing URL and one without a scheme are both refused. QUrl lower-cases the scheme as it
    // parses, so FILE: counts as file:. Of the about: addresses here, about:blank passes and
    // about:srcdoc does not.
    const struct {
        std::optional<QUrl> url;
        Policy policy;
    } cases[] = {
        {std::nullopt, Policy::cancel},
        {QUrl(u"index.html"_s), Policy::cancel},
        {QUrl(u"file:///tmp/x.html"_s), Policy::allow},
        {QUrl(u"FILE:///tmp/x.html"_s), Policy::allow},
        {QUrl(u"qrc:/drovik_drovik.bundle/mermaid/index.html"_s), Policy::allow},
        {QUrl(u"about:blank"_s), Policy::allow},
        {QUrl(u"about:srcdoc"_s), Policy::cancel},
        {QUrl(u"https://example.com/"_s), Policy::cancel},
        {QUrl(u"http://127.0.0.1/"_s), Policy::cancel},
        {QUrl(u"javascript:alert(1)"_s), Policy::cancel},
        {QUrl(u"data:text/html,<b>x</b>"_s), Policy::cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MermaidWebView::navigationPolicy(c.url), c.policy)
            << (c.url ? c.url->toString().toStdString() : "none");
}

TEST(MermaidWebView, PageAndScriptAreBundled)
{
    // Asserted first because the next line dereferences the optional URL of the script.
    ASSERT_TRUE(MermaidWebView::isBundled());
    EXPECT_TRUE(MermaidWebView::bundledMermaidURL()->toString().endsWith(u"/mermaid/mermaid.min.js"_s));
    ASSERT_TRUE(MermaidWebView::pageURL().has_value());
}

TEST(MermaidCoordinator, HeightReportsAreClampedAndSmallChangesIgnored)
{
    qreal height = 28;
    // The coordinator gets a getter and a setter, so a plain local takes the place of the widget's
    // height.
    MermaidCoordinator coordinator({[&] { return height; }, [&](qreal h) { height = h; }});
    // Heights below 1 become 1, as 0.3 and -5 show. From 100, a report of 100.4 is dropped and
    // 100.6 is taken. A string, an empty value, a boolean, NaN or another message name leaves the
    // height alone.
    const struct {
        QString name;
        QVariant body;
        qreal before;
        qreal after;
    } cases[] = {
        {u"height"_s, 0.3, 28, 1},           {u"height"_s, -5, 28, 1},     {u"height"_s, 100.4, 100, 100},
        {u"height"_s, 100.6, 100, 100.6},    {u"height"_s, 240, 100, 240}, {u"height"_s, u"300"_s, 100, 100},
        {u"height"_s, QVariant(), 100, 100}, {u"other"_s, 300, 100, 100},  {u"height"_s, true, 100, 100},
        {u"height"_s, qQNaN(), 100, 100},
    };
    for (const auto& c : cases) {
        // Set before the message, because a new height is judged against the current one.
        height = c.before;
        coordinator.scriptMessage(c.name, c.body);
        EXPECT_EQ(height, c.after) << c.name.toStdString() << " " << c.body.toString().toStdString();
    }
}

TEST(MermaidDiagram, RendersAndTakesTheHeightOfTheDrawing)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* diagram = new MermaidDiagram(u"graph TD\n  A[시작] --> B{확인}\n  B -->|예| C[끝]"_s, &window);
    layout->addWidget(diagram);
    window.resize(500, 300);
    window.show();
    // 28 is the height before the page has reported anything; other tests wait for it to change as
    // the sign of a drawing.
    EXPECT_EQ(diagram->height(), 28);
    ASSERT_TRUE(TestWait::until([&] { return diagram->height() > 100; }));
    // The maximum follows the reported height, rounded up, so the layout cannot stretch the
    // diagram to fill the 300 high window.
    EXPECT_EQ(diagram->maximumHeight(), int(std::ceil(diagram->height())));
    EXPECT_EQ(renderCount(*diagram), 1);
    const QString svg =
        evaluate(diagram->webView(), u"document.querySelector('#out svg') ? 'svg' : ''"_s).toString();
    EXPECT_EQ(svg, u"svg"_s);

    // The same source again is not pushed; a new one is.
    diagram->setSource(diagram->source());
    // There is no event to wait for when nothing should happen, so a fixed pause gives an unwanted
    // render the time to show up in the counter.
    TestWait::spin(200);
    EXPECT_EQ(renderCount(*diagram), 1);
    const qreal tall = diagram->height();
    diagram->setSource(u"graph LR\n  A --> B"_s);
    // Two nodes side by side are lower than three stacked ones, so the shrinking height tells that
    // the new drawing has arrived.
    ASSERT_TRUE(TestWait::until([&] { return diagram->height() < tall; }));
    EXPECT_EQ(renderCount(*diagram), 2);
}

TEST(MermaidDiagram, OnlyTheNewestSourceSetBeforeThePageIsReadyIsPushed)
{
    MermaidDiagram diagram(u"graph TD\n  A --> B"_s);
    diagram.setSource(u"graph TD\n  X --> Y"_s);
    diagram.resize(400, 200);
    diagram.show();
    // Events have not been processed since the page was created, so both sources were set before
    // it could be ready. This assertion guards that premise.
    ASSERT_FALSE(diagram.coordinator()->ready());
    ASSERT_TRUE(TestWait::until([&] { return diagram.coordinator()->ready(); }));
    ASSERT_TRUE(TestWait::until([&] { return diagram.height() > 28; }));
    // A count of 1 rules out that the first source was drawn and then replaced; the text check
    // alone would miss that.
    EXPECT_EQ(renderCount(diagram), 1);
    EXPECT_EQ(shownSource(diagram), u"graph TD\n  X --> Y"_s);
}

TEST(MermaidDiagram, ABrokenDiagramShowsItsErrorAndStaysSmall)
{
    MermaidDiagram diagram(u"graph TD\n  A -->"_s);
    diagram.resize(400, 200);
    diagram.show();
    ASSERT_TRUE(TestWait::until([&] { return diagram.coordinator()->ready(); }));
    // The counter also rises for a source that fails to parse, here an arrow without a target.
    ASSERT_TRUE(TestWait::until([&] { return renderCount(diagram) == 1; }));
    // The result is not checked, because the error may leave the height at 28; the wait just gives
    // a height report time to arrive.
    TestWait::until([&] { return diagram.height() != 28; }, 5000);
    EXPECT_FALSE(
        evaluate(diagram.webView(), u"document.getElementById('error') ? 'e' : ''"_s).toString().isEmpty());
    EXPECT_LT(diagram.height(), 200);
}

TEST(MermaidDiagram, AnAppearanceChangeRendersAgainOnlyOnceThePageIsReady)
{
    MermaidDiagram diagram(u"graph TD\n  A --> B"_s);
    diagram.resize(400, 200);
    diagram.show();
    QPalette dark = diagram.webView()->palette();
    dark.setColor(QPalette::Window, Qt::black);
    // This change comes before the page is ready and must not add a render: the first drawing
    // below still brings the count to 1.
    diagram.webView()->setPalette(dark);
    ASSERT_TRUE(TestWait::until([&] { return diagram.height() > 28; }));
    EXPECT_EQ(renderCount(diagram), 1);
    QPalette light = diagram.webView()->palette();
    light.setColor(QPalette::Window, Qt::white);
    diagram.webView()->setPalette(light);
    ASSERT_TRUE(TestWait::until([&] { return renderCount(diagram) == 2; }));
}

// A stand-in web server proves the locked profile sends nothing out, while an ordinary page does.
TEST(MermaidWebView, NoRequestLeavesTheLockedProfile)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    int requests = 0;
    server.setHandler([&](HttpExchange* exchange) {
        ++requests;
        exchange->respond(200, "text/html", "<html><body>hi</body></html>");
    });
    const QUrl target(server.baseUrl() + u"/page"_s);

    QWebEnginePage locked(MermaidWebView::lockedProfile());
    bool lockedDone = false;
    // loadFinished also fires for a load that failed, so it marks the end of the attempt and the
    // request counter gives the verdict.
    QObject::connect(&locked, &QWebEnginePage::loadFinished, [&] { lockedDone = true; });
    locked.load(target);
    ASSERT_TRUE(TestWait::until([&] { return lockedDone; }));
    EXPECT_EQ(requests, 0);

    LockedWebView view;
    bool viewDone = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] { viewDone = true; });
    view.load(target);
    ASSERT_TRUE(TestWait::until([&] { return viewDone; }));
    EXPECT_EQ(requests, 0);

    // The control case: it shows that the server can be reached, without which the zeros above
    // would prove nothing. The profile is declared before the page because a page must be
    // destroyed before its profile, and locals go in reverse order.
    QWebEngineProfile open;
    QWebEnginePage ordinary(&open);
    ordinary.load(target);
    ASSERT_TRUE(TestWait::until([&] { return requests > 0; }));
}

TEST(LockedWebView, TheWheelScrollsTheDocumentAroundTheDiagram)
{
    QScrollArea area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* diagram = new MermaidDiagram(u"graph TD\n  A --> B\n  B --> C\n  C --> D"_s, content);
    layout->addWidget(diagram);
    // Makes the content much taller than the 300 high area, so the scroll bar has somewhere to go.
    layout->addSpacing(3000);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(400, 300);
    area.show();
    // The focus proxy is the web engine's inner widget that receives input; it may not exist yet
    // right after show, hence the wait.
    ASSERT_TRUE(TestWait::until([&] { return diagram->height() > 28 && diagram->webView()->focusProxy(); }));
    QWidget* surface = diagram->webView()->focusProxy();
    const int before = area.verticalScrollBar()->value();
    const QPointF at(10, 10);
    QWheelEvent wheel(at, surface->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As from the window system: only such wheel events travel up to the parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(surface, &wheel);
    EXPECT_GT(area.verticalScrollBar()->value(), before);
}

TEST(MermaidDiagram, MarkdownViewsDrawMermaidBlocksOnceInstalled)
{
    MermaidDiagram::installInMarkdownViews();
    MarkdownText text;
    text.setRenderMermaid(true);
    text.setText(u"Before\n\n```mermaid\ngraph TD\n  A --> B\n```\n\nAfter"_s);
    // Checked without waiting: the diagram widget exists as soon as the text is set, whether or
    // not its page has loaded.
    EXPECT_EQ(text.findChildren<MermaidDiagram*>().size(), 1);
    MarkdownText plain;
    plain.setText(u"```mermaid\ngraph TD\n  A --> B\n```"_s);
    EXPECT_TRUE(plain.findChildren<MermaidDiagram*>().isEmpty());
    // The factory is static and would outlive this test, so it is emptied again. The checks above
    // use EXPECT, which lets a failing run still reach this line.
    MarkdownText::setDiagramFactory({});
}

} // namespace
