// What rendering a streamed Markdown reply costs: the whole message is
// rendered again on every chunk, so one render of a typical reply must stay
// far below a frame.

#include "ui/CodeHighlighter.h"
#include "ui/MarkdownContentModel.h"
#include "ui/MarkdownRenderer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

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
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
