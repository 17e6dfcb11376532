/*
 * Checks SpeechText::speakable, which turns Markdown into the text the synthesizer reads. The
 * first test runs a table of complete and still-growing inputs. The second cuts a few long replies
 * at every position and requires each partial reading to be a prefix of the reading of the
 * complete reply.
 */
#include "conversation/speech/SpeechText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// One row of the table: the Markdown given, whether the reply has finished arriving, and the exact
// text expected back.
struct TextCase
{
    const char *markdown;
    bool isComplete;
    const char *spoken;
};

TEST(SpeechText, MarkdownIsReadAsProse)
{
    // Removed markers leave a space or nothing, and removed block lines keep their newlines. So
    // the fenced block of four lines reads as four newlines, and _emphasis_ reads as " emphasis ".
    // Incomplete rows drop a trailing fragment that could still become a link, address, code span,
    // list marker or fence, as "ht" could start an address.
    const TextCase cases[] = {
        {"Hello **world**!", true, "Hello world!"},
        {"# Title\nSome _emphasis_ here.", true, "Title\nSome  emphasis  here."},
        {"- one\n* two\n1. three\n3) four", true, "one\ntwo\nthree\nfour"},
        {"> quoted *text*", true, "quoted text"},
        {"See [the docs](https://example.com/a_(b)) now.", true, "See the docs now."},
        {"Visit https://example.com/page. Or www.example.org!", true, "Visit . Or !"},
        {"Text\n```cpp\nint x = 1; // done.\n```\nAfter.", true, "Text\n\n\n\nAfter."},
        {"~~~\ncode\n~~~\nok", true, "\n\n\nok"},
        // Code spans are read when they are plain words, not when they are code.
        {"Run `npm install` or ``x = f(y);`` now", true, "Run npm install or  now"},
        {"Unclosed `tick here", true, "Unclosed tick here"},
        {"| a | b |\n|---|---|\n| 1 | 2 |", true, "  a   b  \n\n  1   2  "},
        {"***\nAfter the rule\n===", true, "\nAfter the rule\n"},
        {"Nice \U0001F600\U0001F44D\U0001F3FD work \u2122!", true, "Nice  work !"},
        {"<b>Bold</b> and <br> break", true, "Bold and  break"},
        {"12.5 kg, C# and snake_case ~approx", true, "12.5 kg, C# and snake case approx"},
        {"你好，世界。Привет!", true, "你好，世界。Привет!"},
        {"", true, ""},
        // While a reply grows, only what its next characters cannot change
        // is read.
        {"Hello there.", false, "Hello there."},
        {"Read [the docs](https://exa", false, "Read the "},
        {"Go to https://exa", false, "Go to "},
        {"A word ht", false, "A word "},
        {"Run `npm", false, "Run "},
        {"Steps:\n1", false, "Steps:\n"},
        {"Steps:\n- ", false, "Steps:\n"},
        {"Steps:\n```py", false, "Steps:\n"},
        {"Text\n```\ncode line", false, "Text\n\n"},
    };
    // The input Markdown is streamed into any failure message, so a failing row can be found in
    // the table.
    for (const TextCase &c : cases) {
        EXPECT_EQ(SpeechText::speakable(QString::fromUtf8(c.markdown), c.isComplete), QString::fromUtf8(c.spoken))
            << c.markdown;
    }
}

// Speech takes the new tail of each update by position, so every reading of
// a growing reply must be the start of the reading of the whole.
TEST(SpeechText, EveryReadingOfAGrowingReplyStartsTheWholeReading)
{
    const char *replies[] = {
        "Sure! Here is **how** to do it:\n\n1. Open the [settings](https://example.com/settings?tab=a_b).\n"
        "2. Run `npm install`, then `x = y[0];`.\n\n```bash\nnpm run build. && echo done\n```\n\n"
        "> Note: see https://docs.example.com/page. It's *really* simple 😀👍🏽!\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"
        "<b>Bold</b> ~~old~~ snake_case C#. Done.",
        "# Heading\n- item one\n- item `two`\n***\n[link][ref] and ![image](pic.png) end",
        "Numbers 1.5 and 12) and (parentheses) [brackets] done",
    };
    for (const char *reply : replies) {
        const QString text = QString::fromUtf8(reply);
        const QString whole = SpeechText::speakable(text, true);
        // Length runs from 0 up to the full size inclusive, so both the empty prefix and the whole
        // text read as incomplete are checked.
        for (qsizetype length = 0; length <= text.size(); ++length) {
            // A cut before a low surrogate would end the prefix with a lone high surrogate, as
            // inside the emoji of the first reply.
            if (length > 0 && length < text.size() && text[length].isLowSurrogate())
                continue; // updates never split a character
            // Each prefix is read as incomplete while whole was read as complete. ASSERT ends the
            // test at the first mismatch, printing the prefix, its reading and the whole reading.
            const QString part = SpeechText::speakable(text.left(length), false);
            ASSERT_TRUE(whole.startsWith(part)) << text.left(length).toStdString() << "\nreads " << part.toStdString()
                                                << "\nwhole " << whole.toStdString();
        }
    }
}
} // namespace
