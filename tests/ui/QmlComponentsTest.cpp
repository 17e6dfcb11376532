/*
 * Creates QML components from the app's UI module inside a real QQuickWindow and drives them
 * through properties, invoked methods, keys and mouse clicks. The tests then check layout, text
 * documents, popups and the clipboard. The fixture installs a message handler for each test, so
 * any non-debug message Qt logs while loading or running makes TearDown fail. load wraps a QML
 * body in imports, creates it, parents it to a fresh 480 × 480 window, and waits for exposure and
 * one swapped frame; nextFrame repeats that wait after a change. Tree-walking helpers find items
 * by class, by visible text, or by text-view class name.
 */
#include "HostileMarkdown.h"

#include "ui/SystemColors.h"

#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextLayout>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace {
QStringList &capturedWarnings()
{
    // A function-local static, so that the handler, a plain function pointer, can reach the list.
    // It is cleared in each SetUp.
    static QStringList warnings;
    return warnings;
}

void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug and info messages are dropped; every other type is kept and fails the test.
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings().append(message);
}

// Loads one component into a shown window, as a view would, and fails the
// test on any QML warning.
class QmlComponentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedWarnings().clear();
        // The previous handler is saved so TearDown can put it back.
        m_previous = qInstallMessageHandler(captureWarnings);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
    }

    void TearDown() override
    {
        // The window goes first, then the component's object. Destroying either can log, so the
        // handler is restored only afterwards and such messages still count.
        m_window.reset();
        m_object.reset();
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(capturedWarnings().isEmpty()) << qPrintable(capturedWarnings().join(u'\n'));
    }

    QQuickItem *load(const QString &body)
    {
        const QString source = QStringLiteral("import QtQuick\nimport Murrowvane.Ui\n%1\n").arg(body);
        QQmlComponent component(&m_engine);
        component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/test/Subject.qml")));
        // m_object owns the created object and deletes any object from an earlier load in the same
        // test. On a creation error it holds null.
        m_object.reset(component.create());
        auto *item = qobject_cast<QQuickItem *>(m_object.get());
        // On failure the component's errors are printed and null is returned; callers ASSERT on
        // it.
        EXPECT_NE(item, nullptr) << qPrintable(component.errorString());
        if (!item)
            return nullptr;
        // Each load makes a new window, destroying the one from an earlier load.
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(480, 480);
        item->setParentItem(m_window->contentItem());
        m_window->show();
        // Frames are only swapped once the window is exposed, so the frame wait comes after this.
        EXPECT_TRUE(waitUntil([this] { return m_window->isExposed(); }));
        nextFrame();
        return item;
    }

    // Waits for the window's next frame: layouts and polish have run.
    void nextFrame()
    {
        // The spy exists before update() is called, so a frame swapped right after the request is
        // not missed.
        QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
        m_window->update();
        EXPECT_TRUE(waitUntil([&] { return frames.count() > 0; }));
    }

    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_object;
    std::unique_ptr<QQuickWindow> m_window;
    QtMessageHandler m_previous = nullptr;
};

// The first item below `root` (itself included) of class `className`.
QQuickItem *itemOfClass(QQuickItem *root, const char *className)
{
    // Depth-first, parent before children, in childItems order. inherits also matches subclasses.
    if (root->inherits(className))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = itemOfClass(child, className))
            return found;
    }
    return nullptr;
}

// The first visible item below `root` showing exactly `text`.
QQuickItem *itemWithText(QQuickItem *root, const QString &text)
{
    // Invisible items are not matched, but their children are still searched. An item without a
    // text property reads as an empty string.
    if (root->isVisible() && root->property("text").toString() == text)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = itemWithText(child, text))
            return found;
    }
    return nullptr;
}

// The text blocks of a message view, without the code cards' text.
QList<QQuickItem *> textBlocksOf(QQuickItem *view)
{
    QList<QQuickItem *> texts;
    // The generic lambda is passed itself so it can recurse, since a lambda cannot name itself.
    const auto collect = [&](auto &&self, QQuickItem *item) -> void {
        // A prefix match also catches class names that extend this one, such as names Qt generates
        // for QML subtypes.
        if (QByteArray(item->metaObject()->className()).startsWith("AttributedTextView"))
            texts.append(item);
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    collect(collect, view);
    return texts;
}
} // namespace

TEST_F(QmlComponentsTest, MarkdownContentViewGrowsWithItsBlocks)
{
    QQuickItem *view = load(QStringLiteral(R"qml(MarkdownContentView {
        width: 400
        content: "# Title\n\nSome *text* and a [link](https://example.com).\n\n- one\n- two\n\n```python\nprint(1)\n```\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |"
    })qml"));
    ASSERT_NE(view, nullptr);
    // Six blocks: heading, paragraph, list, code, rule and table.
    EXPECT_EQ(view->property("blocks").value<QObject *>()->property("count").toInt(), 6);
    const qreal height = view->height();
    EXPECT_GT(height, 150);
    // Appending a paragraph must make the view taller, and empty content must shrink it to zero
    // rather than keep its last size.
    view->setProperty("content", view->property("content").toString() + QStringLiteral("\n\nOne more paragraph."));
    EXPECT_TRUE(waitUntil([&] { return view->height() > height; }));
    view->setProperty("content", QString());
    EXPECT_TRUE(waitUntil([&] { return view->height() == 0; }));
}

TEST_F(QmlComponentsTest, CodeBlockViewLoads)
{
    QQuickItem *card = load(QStringLiteral(R"qml(CodeBlockView {
        width: 300; language: "python"; code: "print('a very long line that does not fit into the card at all')"
    })qml"));
    ASSERT_NE(card, nullptr);
    EXPECT_GT(card->height(), 40);
    EXPECT_EQ(card->width(), 300);
    // Invoked directly, without a click. isCopied is read at once, so the copy must set it
    // synchronously.
    QMetaObject::invokeMethod(card, "copyCodeToPasteboard");
    EXPECT_TRUE(card->property("isCopied").toBool());
}

// However long the language's name, the copy button stays in the card
// and answers a click; the name is cut short instead.
TEST_F(QmlComponentsTest, CodeBlockCopyButtonOutlastsALongLanguageName)
{
    // The second name is 16 characters repeated 30 times, 480 in all, far wider than a 300-wide
    // card.
    for (const QString &language : {QStringLiteral("python"), QStringLiteral("verylonglanguage").repeated(30)}) {
        QQuickItem *card = load(QStringLiteral(R"qml(CodeBlockView { width: 300; code: "x = 1" })qml"));
        ASSERT_NE(card, nullptr);
        // The language is set after creation, so the header must lay itself out again when the
        // name changes.
        card->setProperty("language", language);
        nextFrame();
        QQuickItem *copy = itemWithText(card, QStringLiteral("Copy"));
        ASSERT_NE(copy, nullptr);
        const QRectF copyRect = copy->mapRectToItem(card, copy->boundingRect());
        EXPECT_GE(copyRect.left(), 0) << language.size();
        EXPECT_LE(copyRect.right(), card->width()) << language.size();
        // The label shows the name with its first letter upper-cased, e.g. "python" becomes
        // "Python".
        QQuickItem *label = itemWithText(card, language.left(1).toUpper() + language.mid(1));
        ASSERT_NE(label, nullptr) << language.size();
        EXPECT_LE(label->mapRectToItem(card, label->boundingRect()).right(), copyRect.left()) << language.size();

        // The click lands at the button's centre in window coordinates, so the button must take
        // clicks where it is drawn.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, card->mapToScene(copyRect.center()).toPoint());
        EXPECT_TRUE(waitUntil([&] { return card->property("isCopied").toBool(); })) << language.size();
    }
}

// A language's name is cut short only when the card cannot hold it beside
// the copy button; a card of the usual width shows any usual name whole.
TEST_F(QmlComponentsTest, CodeBlockLabelIsCutOnlyWhenTheCardIsTooNarrow)
{
    struct Case
    {
        QString language;
        int width;
        bool cut;
    };
    QList<Case> cases;
    for (const char *language : {"go", "ruby", "bash", "json", "yaml", "rust", "java", "html", "example", "python",
                                 "javascript"})
        cases.append({QString::fromLatin1(language), 320, false});
    // A 29-character name at 150 wide must be cut.
    cases.append({QStringLiteral("averyveryverylonglanguagename"), 150, true});

    for (const Case &c : cases) {
        QQuickItem *card = load(QStringLiteral(R"qml(CodeBlockView { code: "x = 1" })qml"));
        ASSERT_NE(card, nullptr);
        card->setWidth(c.width);
        card->setProperty("language", c.language);
        nextFrame();
        const QString title = c.language.left(1).toUpper() + c.language.mid(1);
        QQuickItem *label = itemWithText(card, title);
        ASSERT_NE(label, nullptr) << qPrintable(title);
        EXPECT_EQ(label->property("truncated").toBool(), c.cut) << qPrintable(title);
        QQuickItem *copy = itemWithText(card, QStringLiteral("Copy"));
        ASSERT_NE(copy, nullptr);
        const QRectF copyRect = copy->mapRectToItem(card, copy->boundingRect());
        // Whatever the label does, the copy button's own text is never cut and stays inside the
        // card.
        EXPECT_FALSE(copy->property("truncated").toBool()) << qPrintable(title);
        EXPECT_LE(copyRect.right(), card->width()) << qPrintable(title);
        EXPECT_LE(label->mapRectToItem(card, label->boundingRect()).right(), copyRect.left()) << qPrintable(title);
    }
}

TEST_F(QmlComponentsTest, TaggerViewEditsTheCallersList)
{
    // The tagger only reports edits through tagsEdited. The caller writes them into topics, and
    // the binding then feeds the new list back to tags.
    QQuickItem *root = load(QStringLiteral(R"qml(Item {
        width: 300; height: 200
        property var topics: ["rock", "Classical Music"]
        TaggerView {
            width: 300; placeholder: "Add custom topics"
            tags: parent.topics
            onTagsEdited: tags => parent.topics = tags
        }
    })qml"));
    ASSERT_NE(root, nullptr);
    const auto topics = [&] { return root->property("topics").toStringList(); };
    QQuickItem *field = itemOfClass(root, "QQuickTextField");
    ASSERT_NE(field, nullptr);

    // Typed into the field and sent with Return: added to the caller's list.
    field->forceActiveFocus();
    // A leading space and mixed case are typed; the stored tag "hip hop" shows that input is
    // trimmed and lower-cased.
    for (const char key : std::string_view(" Hip Hop"))
        QTest::keyClick(m_window.get(), key);
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    // Checked right after Return, so adding the tag must be synchronous; clearing the field is
    // waited for.
    EXPECT_EQ(topics(), (QStringList{"rock", "Classical Music", "hip hop"}));
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString().isEmpty(); }));

    // A click on a chip removes its tag; the chip shows the tag lower-cased.
    // (Clicked once a frame shows the chips where the layout put them.)
    nextFrame();
    QQuickItem *chip = itemWithText(root, QStringLiteral("classical music"));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier,
                      chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    // Waiting for the list to shrink, then comparing, checks that only the clicked tag went and
    // the order held.
    EXPECT_TRUE(waitUntil([&] { return topics().size() < 3; }));
    EXPECT_EQ(topics(), (QStringList{"rock", "hip hop"}));
}

TEST_F(QmlComponentsTest, DateFieldOpensACalendar)
{
    QQuickItem *field = load(QStringLiteral("DateField { width: 220; date: new Date(2000, 5, 15) }"));
    ASSERT_NE(field, nullptr);
    // Only the year is checked, which leaves the rest of the shown format free.
    EXPECT_TRUE(field->property("text").toString().contains(QStringLiteral("2000")));
    QMetaObject::invokeMethod(field, "openPopover");
    EXPECT_TRUE(waitUntil([&] { return field->property("showPopover").toBool(); }));
    // Escape closes it.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !field->property("showPopover").toBool(); }));
}

TEST_F(QmlComponentsTest, DateFieldCalendarFitsTheWindow)
{
    // A 600 × 500 window, as the login window with the profile form: a
    // calendar opened below a low field would be cut off after a week.
    struct Case
    {
        const char *name;
        int fieldY;
        bool opensBelow;
    };
    // At y 330 the field ends at 360, leaving 140 rows below it in a 500-row window, less than the
    // 250 the calendar needs, so it must open above. At 465 only 5 rows are left below.
    const Case cases[] = {
        {"high in the window", 40, true},
        {"where the profile form has it", 330, false},
        {"at the bottom", 465, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem *root = load(QStringLiteral("Item { width: 600; height: 500\n"
                                               "    DateField { x: 100; y: %1; width: 400; height: 30;"
                                               " date: new Date(2000, 5, 15) } }")
                                    .arg(c.fieldY));
        ASSERT_NE(root, nullptr);
        // load made the window 480 × 500 smaller; it is widened to the 600 × 500 these cases
        // assume before the calendar opens.
        m_window->resize(600, 500);
        // The DateField is the root's only child.
        QQuickItem *field = root->childItems().value(0);
        ASSERT_NE(field, nullptr);
        QObject *popup = field->findChild<QObject *>(QStringLiteral("calendarPopover"));
        ASSERT_NE(popup, nullptr);
        QMetaObject::invokeMethod(field, "openPopover");
        ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
        // Events run for 50 ms after opened turns true, before the popup's geometry is read.
        processEventsFor(50ms);

        // The popup's x and y are taken as relative to the field and mapped into the scene, to
        // compare with the window's 600 × 500.
        const QRectF shown = field->mapRectToScene(QRectF(popup->property("x").toReal(), popup->property("y").toReal(),
                                                          popup->property("width").toReal(),
                                                          popup->property("height").toReal()));
        const QRectF fieldRect = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), 500);
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), 600);
        // All of the calendar, its six weeks included: not squeezed.
        EXPECT_GT(shown.height(), 250);
        // Half a pixel of slack for rounding when comparing with the calendar's full implicit
        // height.
        EXPECT_GE(shown.height() + 0.5, popup->property("implicitHeight").toReal());
        // Beside the field, not over it.
        EXPECT_FALSE(shown.intersects(fieldRect));
        // Checked both ways: a case marked false must open above, not merely fit somewhere.
        EXPECT_EQ(shown.top() >= fieldRect.bottom(), c.opensBelow);
    }
}

TEST_F(QmlComponentsTest, ActionButtonColoursFollowTheStyle)
{
    QQuickItem *row = load(QStringLiteral(R"qml(Row {
        property alias destructive: a
        property alias warning: b
        property alias neutral: c
        ActionButton { id: a; title: "Reset"; style: ActionButtonStyle.Destructive }
        ActionButton { id: b; title: "Careful"; style: ActionButtonStyle.Warning }
        ActionButton { id: c; title: "Fine"; style: ActionButtonStyle.Neutral }
    })qml"));
    ASSERT_NE(row, nullptr);
    // The expected colours come from the same appearance flag the buttons use, so the test holds
    // in light and dark.
    const bool dark = SystemColors::isDarkAppearance();
    const auto colourOf = [&](const char *name) {
        // Each alias on the row yields one button object, whose styleColor is compared.
        return row->property(name).value<QObject *>()->property("styleColor").value<QColor>();
    };
    EXPECT_EQ(colourOf("destructive"), SystemColors::redColor(dark));
    EXPECT_EQ(colourOf("warning"), SystemColors::orangeColor(dark));
    EXPECT_EQ(colourOf("neutral"), SystemColors::secondaryLabelColor(dark));
}

TEST_F(QmlComponentsTest, ActivityIndicatorTurns)
{
    QQuickItem *indicator = load(QStringLiteral("ActivityIndicator { width: 32; height: 32; color: \"red\"; lineWidth: 3; speed: 1 }"));
    ASSERT_NE(indicator, nullptr);
    // The ring as drawn: its red pixels.
    const auto ring = [&] {
        // The indicator sits at the window's origin, so its 32 × 32 square is the top-left corner.
        const QImage frame = m_window->grabWindow().copy(0, 0, 32, 32).convertToFormat(QImage::Format_RGB32);
        QList<QPoint> red;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                // Red keeps green near zero, so green below 160 picks the ring's pixels,
                // antialiased edges included, against the window's background.
                if (qGreen(frame.pixel(x, y)) < 160)
                    red.append({x, y});
            }
        }
        return red;
    };
    QList<QPoint> first;
    // More than 40 pixels means a ring was drawn, not a stray dot.
    ASSERT_TRUE(waitUntil([&] { return (first = ring()).size() > 40; })) << "no ring drawn";
    // A while later the open part of the ring stands elsewhere, and the ring
    // is as large as it was: turned, not redrawn.
    QList<QPoint> later;
    ASSERT_TRUE(waitUntil([&] { return (later = ring()) != first; }));
    // Within 20% in pixel count: 100 pixels first allow 80 to 120 later.
    EXPECT_NEAR(double(later.size()), double(first.size()), first.size() * 0.2);
}

TEST_F(QmlComponentsTest, SymbolIconAndFlowLayout)
{
    QQuickItem *flow = load(QStringLiteral(R"qml(FlowLayout {
        width: 100; spacing: 10
        SymbolIcon { name: "calendar"; implicitWidth: 60; implicitHeight: 20 }
        Rectangle { implicitWidth: 30; implicitHeight: 20 }
        Rectangle { implicitWidth: 20; implicitHeight: 20 }
    })qml"));
    ASSERT_NE(flow, nullptr);
    // Width 100 and spacing 10: the icon takes x 0–60 and the 30-wide rectangle starts at 70,
    // ending at 100. The 20-wide one would start at 110, so it wraps to y 20 + 10 = 30. The total
    // height is 30 + 20 = 50.
    EXPECT_EQ(flow->implicitHeight(), 50);
    const QList<QQuickItem *> children = flow->childItems();
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[1]->position(), QPointF(70, 0));
    EXPECT_EQ(children[2]->position(), QPointF(0, 30));
    // The icon reports valid for the symbol name given.
    EXPECT_TRUE(children[0]->property("valid").toBool());
}

TEST_F(QmlComponentsTest, TextBlocksKeepLinksOnlyForSafeAddresses)
{
    QQuickItem *view = load(QStringLiteral(R"qml(MarkdownContentView {
        width: 400
        content: "[safe](https://example.com/page)\n\n[unsafe](javascript:alert(1))"
    })qml"));
    ASSERT_NE(view, nullptr);
    const QList<QQuickItem *> texts = textBlocksOf(view);
    ASSERT_EQ(texts.size(), 2);
    const auto linkAt = [](QQuickItem *text) {
        QString link;
        // The point (4, 4) falls on the first character of each one-line block. The javascript
        // address yields no link, while its text still shows.
        QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, 4), Q_ARG(qreal, 4));
        return link;
    };
    EXPECT_EQ(linkAt(texts[0]), QStringLiteral("https://example.com/page"));
    EXPECT_EQ(linkAt(texts[1]), QString());
    // Text blocks are read-only but selectable with the mouse.
    EXPECT_TRUE(texts[0]->property("selectByMouse").toBool());
    EXPECT_TRUE(texts[0]->property("readOnly").toBool());
}

TEST_F(QmlComponentsTest, CopyingACutTableFromTheViewCopiesAllOfIt)
{
    QQuickItem *view = load(QStringLiteral("MarkdownContentView { width: 460 }"));
    ASSERT_NE(view, nullptr);
    view->setProperty("content", HostileMarkdown::wideTable(20, 120));
    ASSERT_TRUE(waitUntil([&] { return !textBlocksOf(view).isEmpty(); }));
    const QList<QQuickItem *> texts = textBlocksOf(view);
    ASSERT_EQ(texts.size(), 1);
    QQuickItem *text = texts[0];
    // The view shows a cut table with a note on what it left out.
    EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("4 more columns and 20 more rows not shown")));

    // Cleared first so that text left over from an earlier copy cannot pass the checks.
    QGuiApplication::clipboard()->clear();
    text->forceActiveFocus();
    QMetaObject::invokeMethod(text, "selectAll");
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // The full table comes out as a header line plus 120 rows, 121 lines, with cells joined by
    // tabs.
    ASSERT_EQ(lines.size(), 121);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("h0\th1\t")));
    EXPECT_TRUE(lines[120].endsWith(QStringLiteral("\t") + HostileMarkdown::tableCell(119, 19)));

    // Part of the table copies as shown.
    QMetaObject::invokeMethod(text, "select", Q_ARG(int, 0), Q_ARG(int, 5));
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("h0\th1"));
}

// A table wider than the message scrolls sideways to its last column, its
// rows unwrapped; the paragraph before it wraps at the message's width and
// does not scroll.
TEST_F(QmlComponentsTest, AWideTableScrollsSidewaysInsteadOfWrapping)
{
    QQuickItem *view = load(QStringLiteral("MarkdownContentView { width: 300 }"));
    ASSERT_NE(view, nullptr);
    view->setProperty("content", QStringLiteral("A paragraph long enough to wrap at the width of this narrow message.\n\n")
                                     + HostileMarkdown::wideTable(16, 3));
    ASSERT_TRUE(waitUntil([&] { return textBlocksOf(view).size() == 2; }));
    nextFrame();
    const auto documentOf = [](QQuickItem *text) {
        return text->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    };
    // Each text sits in a flickable's content item.
    const auto areaOf = [](QQuickItem *text) { return text->parentItem()->parentItem(); };
    QQuickItem *paragraph = textBlocksOf(view)[0];
    // The paragraph's first block wraps into more than one line at 300 wide.
    EXPECT_GT(documentOf(paragraph)->firstBlock().layout()->lineCount(), 1);
    ASSERT_TRUE(areaOf(paragraph)->inherits("QQuickFlickable"));
    // The paragraph's flickable does not scroll; only the table's does.
    EXPECT_FALSE(areaOf(paragraph)->property("interactive").toBool());

    QQuickItem *table = textBlocksOf(view)[1];
    QQuickItem *area = areaOf(table);
    ASSERT_TRUE(area->inherits("QQuickFlickable"));
    EXPECT_EQ(area->width(), 300);
    EXPECT_EQ(table->width(), 300);
    EXPECT_TRUE(area->property("interactive").toBool());
    QTextDocument *document = documentOf(table);
    for (QTextBlock row = document->firstBlock(); row.isValid(); row = row.next())
        EXPECT_EQ(row.layout()->lineCount(), 1) << qPrintable(row.text());

    // Scrolled to its end, the last cell is in sight.
    area->setProperty("contentX", area->property("contentWidth").toReal() - area->width());
    nextFrame();
    const QTextBlock lastRow = document->lastBlock();
    // cursorToX at length - 1 stops before the block separator. Adding the layout's x gives the
    // end of the last cell in the text item's coordinates.
    const qreal lastCellEnd =
        lastRow.layout()->lineAt(0).cursorToX(lastRow.length() - 1) + lastRow.layout()->position().x();
    // Mapped into the flickable, that end must fall within its 0 to 300 visible width.
    const QPointF end = table->mapToItem(area, QPointF(lastCellEnd, 0));
    EXPECT_GT(end.x(), 0);
    EXPECT_LE(end.x(), area->width());
}

TEST_F(QmlComponentsTest, StreamingReplacesOnlyTheRowsThatChanged)
{
    QQuickItem *view = load(QStringLiteral("MarkdownContentView { width: 400 }"));
    ASSERT_NE(view, nullptr);
    // The first paragraph and the code card are finished; only the trailing paragraph keeps
    // changing.
    const QString start = QStringLiteral("A first paragraph that is done.\n\n```cpp\nint a;\n```\n\n");
    view->setProperty("content", start + QStringLiteral("Still typ"));
    ASSERT_TRUE(waitUntil([&] { return textBlocksOf(view).size() == 2; }));
    QList<QQuickItem *> before = textBlocksOf(view);
    ASSERT_EQ(before.size(), 2);
    // QPointer turns null if the first text item is deleted, so a recreated item fails the
    // identity check below.
    QPointer<QQuickItem> first = before[0];
    auto *firstDocument = first->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    // Any rewrite of the finished paragraph's document would show up as a contentsChanged signal.
    QSignalSpy rewritten(firstDocument, &QTextDocument::contentsChanged);

    for (const char *chunk : {"Still typing", "Still typing the", "Still typing the last paragraph."}) {
        view->setProperty("content", start + QString::fromUtf8(chunk));
        // Each chunk must be shown before the next is sent, so every step is rendered in turn.
        ASSERT_TRUE(waitUntil([&] {
            const QList<QQuickItem *> texts = textBlocksOf(view);
            return texts.size() == 2 && texts[1]->property("text").toString() == QString::fromUtf8(chunk);
        }));
    }
    const QList<QQuickItem *> after = textBlocksOf(view);
    ASSERT_EQ(after.size(), 2);
    // The unchanged block keeps the same item, and its document is never touched.
    EXPECT_EQ(after[0], first.data());
    EXPECT_EQ(rewritten.count(), 0);
    EXPECT_EQ(after[1]->property("text").toString(), QStringLiteral("Still typing the last paragraph."));
}

// The sheet pieces work from this module alone: every view that presents a
// sheet or asks a question uses them.
TEST_F(QmlComponentsTest, ModalSheetKeepsABusyViewAndAlertButtonsAct)
{
    QQuickItem *root = load(QStringLiteral(R"qml(Item {
        width: 480; height: 480
        property alias sheet: sheet
        property alias alert: alert
        property string chosen
        ModalSheet {
            id: sheet
            content: Component { Rectangle { property bool busy: false; implicitWidth: 200; implicitHeight: 120; color: TextStyle.body > 0 ? SheetPalette.accent : "red" } }
        }
        AlertDialog {
            id: alert
            title: "Delete?"
            buttons: [{title: "Cancel", role: "cancel"}, {title: "Delete", role: "destructive", action: () => chosen = "delete"}]
        }
    })qml"));
    ASSERT_NE(root, nullptr);
    auto *sheet = root->property("sheet").value<QObject *>();
    QMetaObject::invokeMethod(sheet, "present");
    const auto shownView = [&] { return sheet->property("view").value<QQuickItem *>(); };
    // The sheet's view takes its content's implicit 200 × 120.
    ASSERT_TRUE(waitUntil([&] { return shownView() && shownView()->size() == QSizeF(200, 120); }));
    auto *view = shownView();

    // A busy view outlives the closing; it goes once it is done.
    view->setProperty("busy", true);
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    // After closing, the hidden sheet still holds the same view while it is busy.
    EXPECT_EQ(shownView(), view);
    view->setProperty("busy", false);
    EXPECT_TRUE(waitUntil([&] { return shownView() == nullptr; }));

    auto *alert = root->property("alert").value<QObject *>();
    QMetaObject::invokeMethod(alert, "open");
    QList<QQuickItem *> buttons;
    // Alert buttons are recognised by having both a destructive and a title property.
    const auto collect = [&](auto &&self, QQuickItem *item) -> void {
        if (item->property("destructive").isValid() && item->property("title").isValid())
            buttons.append(item);
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    ASSERT_TRUE(waitUntil([&] {
        buttons.clear();
        collect(collect, alert->property("contentItem").value<QQuickItem *>());
        return alert->property("visible").toBool() && buttons.size() == 2;
    }));
    EXPECT_FALSE(buttons[0]->property("destructive").toBool());
    EXPECT_TRUE(buttons[1]->property("destructive").toBool());
    QMetaObject::invokeMethod(buttons[1], "activate");
    // Checked right after activate, so the button's action runs synchronously; closing is waited
    // for.
    EXPECT_EQ(root->property("chosen").toString(), QStringLiteral("delete"));
    EXPECT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));

    // Return answers a question only with the button it names as default.
    root->window()->requestActivate();
    // Keys only reach the alert once the window is active.
    ASSERT_TRUE(waitUntil([&] { return root->window()->isActive(); }));
    root->setProperty("chosen", QString());
    // With -1 there is no default, so Return must leave the alert open and do nothing. With 1, the
    // second button, Delete, runs its action and closes the alert.
    for (const int defaultButton : {-1, 1}) {
        alert->setProperty("defaultButton", defaultButton);
        QMetaObject::invokeMethod(alert, "open");
        ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
        QTest::keyClick(root->window(), Qt::Key_Return);
        // The pause gives a wrongly handled Return time to act, so the -1 case cannot pass merely
        // because nothing has run yet.
        processEventsFor(50ms);
        EXPECT_EQ(root->property("chosen").toString(), defaultButton < 0 ? QString() : QStringLiteral("delete"));
        if (defaultButton < 0)
            EXPECT_TRUE(alert->property("visible").toBool());
        else
            EXPECT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
    }
}
