// What rendering a streamed Markdown reply costs: the whole message is
// rendered again on every chunk, so one render of a typical reply must stay
// far below a frame. Hostile replies (deep nesting, huge tables) are
// measured against cmark-gfm's own parse of the same text.

#include "ui/CodeHighlighter.h"
#include "ui/MarkdownContentModel.h"
#include "ui/MarkdownDocument.h"
#include "ui/MarkdownRenderer.h"
#include "ui/MarkdownVisitor.h"

#include "tests/ui/HostileMarkdown.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {
const QString cppBlock = QStringLiteral(R"(```cpp
#include <algorithm>
#include <string>
#include <vector>

// Keeps the n highest scores, best first.
std::vector<int> topScores(std::vector<int> scores, std::size_t n)
{
    std::sort(scores.begin(), scores.end(), std::greater<>());
    if (scores.size() > n)
        scores.resize(n);
    return scores;
}

int main()
{
    const std::vector<int> scores{42, 7, 19, 88, 3, 61};
    for (int score : topScores(scores, 3))
        std::printf("%d\n", score);
    return 0;
}
```
)");

const QString pythonBlock = QStringLiteral(R"(```python
from dataclasses import dataclass


@dataclass
class Player:
    name: str
    score: int


def top_scores(players, n=3):
    """Return the n best players, best first."""
    return sorted(players, key=lambda p: p.score, reverse=True)[:n]


if __name__ == "__main__":
    team = [Player("Ann", 42), Player("Bob", 7), Player("Cy", 88)]
    for player in top_scores(team):
        print(f"{player.name}: {player.score}")
```
)");

// About 4 KB: prose, a list, a table and two code blocks.
QString typicalReply()
{
    QString text = QStringLiteral(
        "## Keeping the best scores\n\n"
        "Here is how to keep the **highest scores** of a game in *C++* and in *Python*. Both versions sort "
        "the values in descending order and keep the first `n`; see [the reference](https://en.cppreference.com) "
        "for the details of `std::sort`.\n\n"
        "1. Collect the scores in a container.\n"
        "2. Sort them with a comparator that puts larger values first.\n"
        "3. Keep the first `n` entries:\n"
        "   - in C++ with `resize`\n"
        "   - in Python with a slice\n\n");
    text += cppBlock;
    text += QStringLiteral(
        "\nThe Python version reads almost the same, thanks to `sorted()` and its `key` argument:\n\n");
    text += pythonBlock;
    text += QStringLiteral(
        "\n| Language | Sort call | Stable | Complexity |\n"
        "|----------|-----------|:------:|-----------:|\n"
        "| C++ | `std::sort` | no | O(n log n) |\n"
        "| C++ | `std::stable_sort` | yes | O(n log n) |\n"
        "| Python | `sorted()` | yes | O(n log n) |\n"
        "| Python | `list.sort()` | yes | O(n log n) |\n\n"
        "> Tip: when two players have the same score, a *stable* sort keeps them in the order in which they "
        "were added, which is usually what people expect.\n\n"
        "---\n\n");
    while (text.size() < 4096) {
        text += QStringLiteral("If the list is very long and `n` is small, `std::partial_sort` or `heapq.nlargest` "
                               "avoid sorting everything. ");
    }
    return text;
}

QString largeReply()
{
    QString text;
    while (text.size() < 20 * 1024)
        text += typicalReply();
    return text;
}

void renderOnce(const QString &content)
{
    benchmark::DoNotOptimize(MarkdownRenderer::parseMarkdownContent(content, 13, QColor(), false));
}

void clearCodeCache()
{
    if (const CodeHighlighter *highlighter = CodeHighlighter::shared(MarkdownRenderer::codeTheme(false), 13))
        highlighter->clearCache();
}

// One render of the 4 KB reply whose code blocks are already coloured: what
// every chunk after a code block closed costs.
void BM_TypicalReply_Render(benchmark::State &state)
{
    const QString reply = typicalReply();
    renderOnce(reply);
    for (auto _ : state)
        renderOnce(reply);
    state.SetLabel(QStringLiteral("%1 bytes").arg(reply.toUtf8().size()).toStdString());
}
BENCHMARK(BM_TypicalReply_Render)->Unit(benchmark::kMicrosecond);

// The same render with nothing cached: the first time a reply is shown.
void BM_TypicalReply_RenderUncached(benchmark::State &state)
{
    const QString reply = typicalReply();
    for (auto _ : state) {
        clearCodeCache();
        renderOnce(reply);
    }
}
BENCHMARK(BM_TypicalReply_RenderUncached)->Unit(benchmark::kMicrosecond);

// A reply streaming in over 40 chunks: 40 renders of ever longer text,
// starting with an empty cache. Reported per whole reply.
void BM_TypicalReply_Streamed40Chunks(benchmark::State &state)
{
    const QString reply = typicalReply();
    for (auto _ : state) {
        clearCodeCache();
        for (int chunk = 1; chunk <= 40; ++chunk)
            renderOnce(reply.left(reply.size() * chunk / 40));
    }
}
BENCHMARK(BM_TypicalReply_Streamed40Chunks)->Unit(benchmark::kMillisecond);

// The same stream through the view's model, plus what the view does for
// each row that changed: build its text document and lay it out.
void BM_TypicalReply_Streamed40ChunksWithLayout(benchmark::State &state)
{
    const QString reply = typicalReply();
    for (auto _ : state) {
        clearCodeCache();
        MarkdownContentModel model;
        QStringList shown;
        for (int chunk = 1; chunk <= 40; ++chunk) {
            model.setContent(reply.left(reply.size() * chunk / 40));
            QStringList ids;
            for (const ParserResult &block : model.blocks()) {
                ids.append(block.id);
                if (shown.contains(block.id))
                    continue;
                QTextDocument document;
                document.setDocumentMargin(0);
                (block.kind == ParserResult::Kind::Text ? block.text : block.attributedCode).writeTo(&document);
                document.setTextWidth(520);
                benchmark::DoNotOptimize(document.size());
            }
            shown = ids;
        }
    }
}
BENCHMARK(BM_TypicalReply_Streamed40ChunksWithLayout)->Unit(benchmark::kMillisecond);

// A 20 KB reply, rendered whole.
void BM_LargeReply_Render(benchmark::State &state)
{
    const QString reply = largeReply();
    for (auto _ : state) {
        clearCodeCache();
        renderOnce(reply);
    }
    state.SetLabel(QStringLiteral("%1 bytes").arg(reply.toUtf8().size()).toStdString());
}
BENCHMARK(BM_LargeReply_Render)->Unit(benchmark::kMillisecond);

// Colouring 200 lines of C++ without the cache.
void BM_Highlight200LinesUncached(benchmark::State &state)
{
    QString code;
    for (int line = 0; line < 20; ++line)
        code += QStringLiteral("    std::sort(values.begin(), values.end()); // %1\n    int x%1 = \"text\"[0];\n").arg(line);
    code = code.repeated(5);
    const CodeHighlighter *highlighter = CodeHighlighter::shared(MarkdownRenderer::codeTheme(false), 13);
    for (auto _ : state) {
        highlighter->clearCache();
        benchmark::DoNotOptimize(highlighter->highlight(code, QStringLiteral("cpp")));
    }
}
BENCHMARK(BM_Highlight200LinesUncached)->Unit(benchmark::kMillisecond);

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A message view in a window, as a conversation panel holds one.
class MessageViewHarness
{
public:
    MessageViewHarness()
    {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Murrowvane.Ui\nMarkdownContentView { width: 520 }",
                          QUrl(QStringLiteral("qrc:/bench/MessageView.qml")));
        m_view.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_view)
            qFatal("%s", qPrintable(component.errorString()));
        m_view->setParentItem(m_window.contentItem());
        m_window.resize(560, 800);
    }

    // Shows the message and draws one frame; returns the seconds taken.
    double show(const QString &markdown)
    {
        const auto start = std::chrono::steady_clock::now();
        m_view->setProperty("content", markdown);
        benchmark::DoNotOptimize(m_window.grabWindow());
        const double seconds = secondsSince(start);
        m_view->setProperty("content", QString());
        return seconds;
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

// Made in main, so that it goes before the application does.
MessageViewHarness *messageView = nullptr;

// One hostile reply: cmark-gfm's parse alone, the block split of that parse,
// the layout of every text block at the view's width, and the message view
// showing it (its own parse and split included). The iteration time is the
// split; the counters give each step in milliseconds and as a multiple of
// the parse.
void hostile(benchmark::State &state, const QString &markdown)
{
    const MarkdownVisitor visitor(13, QColor(), false, nullptr);
    double parse = 0, split = 0, layout = 0, shown = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const MarkdownDocument document(markdown);
        parse += secondsSince(start);

        start = std::chrono::steady_clock::now();
        const QList<ParserResult> blocks = MarkdownRenderer::splitMarkdownDocument(document, visitor);
        const double splitSeconds = secondsSince(start);
        split += splitSeconds;
        state.SetIterationTime(splitSeconds);

        start = std::chrono::steady_clock::now();
        for (const ParserResult &block : blocks) {
            if (block.kind != ParserResult::Kind::Text)
                continue;
            QTextDocument text;
            text.setDocumentMargin(0);
            block.text.writeTo(&text);
            text.setTextWidth(520);
            benchmark::DoNotOptimize(text.size());
        }
        layout += secondsSince(start);

        shown += messageView->show(markdown);
    }
    const double iterations = double(state.iterations());
    state.counters["parse_ms"] = parse / iterations * 1e3;
    state.counters["split_x_parse"] = split / parse;
    state.counters["layout_ms"] = layout / iterations * 1e3;
    state.counters["layout_x_parse"] = layout / parse;
    state.counters["view_ms"] = shown / iterations * 1e3;
    state.counters["view_x_parse"] = shown / parse;
    state.SetLabel(QStringLiteral("%1 bytes").arg(markdown.toUtf8().size()).toStdString());
}

void BM_Hostile_NestedQuotes(benchmark::State &state)
{
    hostile(state, HostileMarkdown::nestedQuotes(int(state.range(0))));
}
BENCHMARK(BM_Hostile_NestedQuotes)->Arg(100)->Arg(300)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Hostile_NestedList(benchmark::State &state)
{
    hostile(state, HostileMarkdown::nestedList(int(state.range(0))));
}
BENCHMARK(BM_Hostile_NestedList)->Arg(800)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Hostile_WideTable(benchmark::State &state)
{
    hostile(state, HostileMarkdown::wideTable(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_Hostile_WideTable)->Args({200, 300})->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The message view draws with the software scene graph: the same on every machine.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MessageViewHarness view;
    messageView = &view;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
