#include "SpeechTestSupport.h"

#include "conversation/speech/GraphemeText.h"

namespace {
struct ChunkCase
{
    const char *buffer;
    bool isFinal;
    const char *piece;
    qsizetype removed;
};

TEST(SpeechChunking, PiecesEndAtSentencesClausesOrSpaces)
{
    const ChunkCase cases[] = {
        {"Hello there! How are you doing today, my friend", false, "Hello there!", 12},
        // Several sentences go out as one piece.
        {"One. Two! Three? four", false, "One. Two! Three?", 16},
        // Leading whitespace is used up with the piece.
        {"  Hi there. And", false, "Hi there.", 11},
        // A clause needs 25 characters: 24 wait, 25 go.
        {"How are you doing today, my friend", false, "", 0},
        {"How are you doing todays, my friend", false, "How are you doing todays,", 25},
        {"Lists; notes: and so on", false, "", 0},
        // Without a mark: below 50 the text waits; at 50 it is cut at the
        // last space, the space staying behind.
        {"aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa", false, "", 0},
        {"aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaaa", false, "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa", 44},
        {" aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 51},
        // Emoji and accents written as two code points count once each: 30
        // such characters are not yet 50, however many code units they take.
        {"Great job \U0001F389\U0001F44D\U0001F3FD! More", false, "Great job \U0001F389\U0001F44D\U0001F3FD!", 13},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         false, "", 0},
        // Final: everything goes, however short.
        {" I hope ", true, "I hope", 8},
        {"   ", true, "", 0},
        {"", false, "", 0},
    };
    for (const ChunkCase &c : cases) {
        const auto [piece, removed] = SpeechSynthesisManager::extractChunk(QString::fromUtf8(c.buffer), c.isFinal);
        EXPECT_EQ(piece, QString::fromUtf8(c.piece)) << c.buffer;
        EXPECT_EQ(removed, c.removed) << c.buffer;
    }
}

TEST(SpeechChunking, CountsCharactersAsReadersSeeThem)
{
    // An emoji with a skin tone and an accent written as a combining mark
    // are one character each.
    const QString text = QStringLiteral("👋🏽 Cafe\u0301 time. More");
    EXPECT_EQ(GraphemeText::count(text), 17);
    const auto [piece, removed] = SpeechSynthesisManager::extractChunk(text, false);
    EXPECT_EQ(piece, QStringLiteral("👋🏽 Cafe\u0301 time."));
    EXPECT_EQ(removed, 12);
    EXPECT_EQ(GraphemeText::from(text, removed), QStringLiteral(" More"));
    EXPECT_EQ(GraphemeText::left(text, 2), QStringLiteral("👋🏽 "));
}

TEST(SpeechChunking, CleaningDropsMarksThatStandAlone)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Hello.", "Hello."}, {"Hello .", "Hello"}, {"Wait , .", "Wait"}, {",", ""},
        {"...", "..."},       {"  Hi!  ", "Hi!"},   {"", ""},             {"Why ?!", "Why ?!"},
    };
    for (const auto &[text, cleaned] : cases)
        EXPECT_EQ(SpeechSynthesisManager::cleanTextForSpeech(QString::fromUtf8(text)), QString::fromUtf8(cleaned)) << text;

    LogCapture log;
    // Eleven lone marks: the tenth removal ends the cleaning.
    EXPECT_EQ(SpeechSynthesisManager::cleanTextForSpeech(QStringLiteral("Go . . . . . . . . . . .")),
              QStringLiteral("Go ."));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "⚠️ cleanTextForSpeech достиг лимита итераций для текста: \"Go . . . . . . . . . . .\"")));
}
} // namespace
