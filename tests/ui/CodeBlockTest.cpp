/*
 * Tests CodeHighlighter's theme loading, colouring, plain fallback, language-name mapping and
 * cache, then CodeBlockModel's language title and its "Copied" state. That state is driven by
 * manual clock and timers, so exact times can be checked.
 */
#include "ui/CodeBlockModel.h"
#include "ui/CodeHighlighter.h"
#include "ui/MarkdownRenderer.h"
#include "ui/SystemFonts.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Only runs that set a foreground are counted, and each distinct colour is counted once.
QSet<QRgb> colours(const AttributedString &text)
{
    QSet<QRgb> found;
    for (const AttributedString::Run &run : text.runs()) {
        if (run.format.hasProperty(QTextFormat::ForegroundBrush))
            found.insert(run.format.foreground().color().rgba());
    }
    return found;
}
} // namespace

TEST(CodeHighlighterTest, ThemesLoadWithTheirBackgrounds)
{
    // shared() looks a theme up by name and gives nullptr for one it does not know; the two themes
    // are told apart by their backgrounds.
    const CodeHighlighter *dark = CodeHighlighter::shared(MarkdownRenderer::codeTheme(true), 13);
    const CodeHighlighter *light = CodeHighlighter::shared(MarkdownRenderer::codeTheme(false), 13);
    ASSERT_NE(dark, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(dark->background(), QColor(40, 44, 52));
    EXPECT_EQ(light->background(), QColor(250, 250, 250));
    EXPECT_EQ(CodeHighlighter::shared(QStringLiteral("no-such-theme"), 13), nullptr);
}

TEST(CodeHighlighterTest, ColoursKnownLanguagesInTheTheme)
{
    const QString code = QStringLiteral("#include <vector>\n// note\nint main() { return \"x\"[0]; }");
    for (bool dark : {false, true}) {
        const CodeHighlighter *highlighter = CodeHighlighter::shared(MarkdownRenderer::codeTheme(dark), 13);
        // The text must come back unchanged with at least three distinct colours, and every run
        // must use the monospaced family at the size asked for.
        const AttributedString coloured = CodeHighlighter::highlightCodeBlock(code, QStringLiteral("c++"), highlighter, 13);
        EXPECT_EQ(coloured.string(), code);
        EXPECT_GE(colours(coloured).size(), 3);
        for (const AttributedString::Run &run : coloured.runs()) {
            EXPECT_EQ(run.format.font().family(), SystemFonts::monospaced(13).family());
            EXPECT_EQ(run.format.font().pixelSize(), 13);
        }
    }
}

TEST(CodeHighlighterTest, UnknownOrMissingLanguageFallsBackToPlainMonospacedText)
{
    const CodeHighlighter *highlighter = CodeHighlighter::shared(MarkdownRenderer::codeTheme(false), 14);
    // An unknown name, an empty one and one shaped like a path all give a single run with no
    // colour, in the monospaced font at size 14.
    for (const QString &language : {QStringLiteral("klingon"), QString(), QStringLiteral("../../etc/passwd")}) {
        const AttributedString plain = CodeHighlighter::highlightCodeBlock(QStringLiteral("a = 1"), language, highlighter, 14);
        ASSERT_EQ(plain.runs().size(), 1) << qPrintable(language);
        EXPECT_EQ(plain.string(), QStringLiteral("a = 1"));
        EXPECT_EQ(plain.runs()[0].format.font().pixelSize(), 14);
        EXPECT_EQ(plain.runs()[0].format.font().family(), SystemFonts::monospaced(14).family());
        EXPECT_FALSE(plain.runs()[0].format.hasProperty(QTextFormat::ForegroundBrush));
    }
    // With no highlighter at all, the result is still one plain run.
    const AttributedString noHighlighter = CodeHighlighter::highlightCodeBlock(QStringLiteral("x"), QStringLiteral("cpp"), nullptr, 13);
    EXPECT_EQ(noHighlighter.runs().size(), 1);
}

TEST(CodeHighlighterTest, LanguageNamesAndAliases)
{
    // languageFile() maps names and aliases, in any letter case ("C++"), to a definition file
    // name; unknown and empty names give an empty string.
    const std::pair<const char *, const char *> cases[] = {
        {"cpp", "cpp.lang"},   {"C++", "cpp.lang"},          {"python", "python.lang"}, {"py", "python.lang"},
        {"rust", "rust.lang"}, {"ts", "javascript.lang"},     {"sh", "sh.lang"},         {"zsh", "sh.lang"},
        {"json", "json.lang"}, {"klingon", ""},               {"", ""},
    };
    for (const auto &[language, file] : cases)
        EXPECT_EQ(CodeHighlighter::languageFile(QString::fromUtf8(language)), QString::fromUtf8(file)) << language;
}

TEST(CodeHighlighterTest, UnchangedCodeIsColouredOnce)
{
    const CodeHighlighter *highlighter = CodeHighlighter::shared(MarkdownRenderer::codeTheme(false), 13);
    // The counter is compared with its value after clearing, because the highlighter is shared and
    // other tests may already have counted.
    highlighter->clearCache();
    const int before = highlighter->coloursComputed();
    const QString code = QStringLiteral("def f():\n    return 1");
    const std::optional<AttributedString> first = highlighter->highlight(code, QStringLiteral("python"));
    // The same code and language a second time comes from the cache, so only one computation is
    // counted; the added newline makes new code.
    const std::optional<AttributedString> second = highlighter->highlight(code, QStringLiteral("python"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(highlighter->coloursComputed(), before + 1);
    highlighter->highlight(code + QStringLiteral("\n"), QStringLiteral("python"));
    EXPECT_EQ(highlighter->coloursComputed(), before + 2);
}

TEST(CodeBlockModelTest, HeaderShowsTheLanguageCapitalised)
{
    // The first letter of each word, after a space or a hyphen, is upper case and the rest lower
    // case: "CPP" gives "Cpp" and "objective-c" gives "Objective-C".
    const std::pair<const char *, const char *> cases[] = {
        {"python", "Python"}, {"CPP", "Cpp"}, {"objective-c", "Objective-C"}, {"c++", "C++"}, {"", ""},
        {"shell session", "Shell Session"},
        // Characters that would draw as boxes or break the line are dropped.
        {"py\x01th\x7fon", "Python"}, {"c\u200b++\u2028", "C++"}, {"\t\x1b", ""}, {"\u202eshell", "Shell"},
    };
    CodeBlockModel model;
    for (const auto &[language, title] : cases) {
        model.setLanguage(QString::fromUtf8(language));
        EXPECT_EQ(model.languageTitle(), QString::fromUtf8(title)) << language;
    }
}

TEST(CodeBlockModelTest, CopyPutsExactlyTheCodeOnTheClipboardAndConfirmsForTwoSeconds)
{
    // The fenced block holds two leading spaces and a trailing blank line, yet the clipboard is
    // expected to hold only "let a = 1;".
    const QList<ParserResult> blocks =
        MarkdownRenderer::parseMarkdownContent(QStringLiteral("```js\n  let a = 1;\n\n```\n"), 13, QColor(), false);
    ASSERT_EQ(blocks.size(), 1);
    CodeBlockModel model;
    model.setCode(blocks[0].code);
    // The clipboard is set first so that a copy which did nothing would show.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    QSignalSpy copied(&model, &CodeBlockModel::isCopiedChanged);
    model.copyCodeToPasteboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("let a = 1;"));
    EXPECT_TRUE(model.isCopied());

    // Time moves only when advanced, so the two-second edge is exact: at 1.99 s the state is still
    // on, and at 2.01 s it is off.
    timers.advance(1.99);
    EXPECT_TRUE(model.isCopied());
    timers.advance(0.02);
    EXPECT_FALSE(model.isCopied());
    // One change turns it on and one turns it off.
    EXPECT_EQ(copied.count(), 2);

    // A copy while "Copied" shows starts the two seconds again.
    model.copyCodeToPasteboard();
    timers.advance(1.5);
    // A second copy at 1.5 s restarts the two seconds without a change signal: it is still on at
    // 3.0 s, off at 3.51 s, and the count grows by 2, not 3.
    model.copyCodeToPasteboard();
    timers.advance(1.5);
    EXPECT_TRUE(model.isCopied());
    timers.advance(0.51);
    EXPECT_FALSE(model.isCopied());
    EXPECT_EQ(copied.count(), 4);
}
